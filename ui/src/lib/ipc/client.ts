// The one place the page talks to the window. Every failure leaves here as a
// plain string, the form in which the core reports its errors, so callers can
// show it unchanged.

export type Unlisten = () => void;

/**
 * A listener of events. The window hands events over in runs and sends the
 * next run once the page has applied this one and drawn a frame; a listener
 * that goes on with its work later returns the promise of it, which the run
 * waits for too. Such work must never wait for a command's answer, which
 * comes after the run.
 */
export type EventHandler<T> = (payload: T) => unknown;

interface Bridge {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, handler: EventHandler<unknown>): Promise<Unlisten>;
}

const NO_WINDOW = 'Orvane window bridge is not available';

function bridge(): Bridge | undefined {
  return typeof window === 'undefined'
    ? undefined
    : (window as unknown as { __orvane?: Bridge }).__orvane;
}

/** The text of a failure: an Error's message, anything else converted to text. */
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

export async function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  const b = bridge();
  if (!b) throw `${NO_WINDOW}: ${cmd}`;
  try {
    return (await b.invoke(cmd, args)) as T;
  } catch (failure) {
    throw errorText(failure);
  }
}

export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const b = bridge();
  if (!b) throw `${NO_WINDOW}: ${event}`;
  try {
    return await b.listen(event, handler as EventHandler<unknown>);
  } catch (failure) {
    throw errorText(failure);
  }
}
