// The one place the page talks to the window. Every failure leaves here as a
// plain string, the form in which the core reports its errors, so callers can
// show it unchanged.
import { isPaced, type Paced } from './frames.svelte';
import type { NoArgs, WireCommand, WireEvent } from './wire';

export type Unlisten = () => void;

/**
 * A listener of events. The window hands events over in runs and sends the
 * next run once the page has applied this one and drawn a frame; a listener
 * that goes on with its work between frames hands back that work, made by a
 * frame batch or as sliced steps, and the run waits for it too. Nothing else
 * may be handed back: the answer of a command sent meanwhile comes after the
 * run, so work that waited on it would hold the run for good.
 */
export type EventHandler<P> = (payload: P) => void | Paced;

interface Bridge {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => unknown): Promise<Unlisten>;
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

/** A command's arguments, which may be left out when it takes none (or only optional ones). */
type ArgsParam<A> = NoArgs extends A ? [args?: NoInfer<A>] : [args: NoInfer<A>];

export async function invoke<A, R>(command: WireCommand<A, R>, ...[args]: ArgsParam<A>): Promise<R> {
  const b = bridge();
  if (!b) throw `${NO_WINDOW}: ${command.name}`;
  try {
    return (await b.invoke(command.name, args ?? {})) as R;
  } catch (failure) {
    throw errorText(failure);
  }
}

export async function listen<P>(event: WireEvent<P>, handler: EventHandler<NoInfer<P>>): Promise<Unlisten> {
  const b = bridge();
  if (!b) throw `${NO_WINDOW}: ${event.name}`;
  try {
    return await b.listen(event.name, (payload) => handedBack(event, handler(payload as P)));
  } catch (failure) {
    throw errorText(failure);
  }
}

/**
 * What a listener's call hands to the window's run: paced work, or nothing.
 * A promise of any other making is refused here, at the listener's return,
 * so that the run is not held by it.
 */
function handedBack(event: WireEvent<unknown>, work: unknown): Paced | undefined {
  if (isPaced(work)) return work;
  if (isThenable(work)) throw new TypeError(`${event.name}: a listener handed back work that is not paced by frames`);
  return undefined;
}

function isThenable(value: unknown): boolean {
  return (typeof value === 'object' || typeof value === 'function') && value !== null && typeof (value as { then?: unknown }).then === 'function';
}
