// A scripted stand-in for the window's bridge: commands stay pending until the
// test answers them (unless a responder is set), subscriptions complete only
// after a macrotask, and every step is logged in the order it happened.
// Commands and events are the wire's own, so what a test answers or sends is
// checked against what the core answers and sends.
import type { ScanIdArgs, ScanPayload, WireCommand, WireEvent } from '../src/lib/ipc/wire';

type Handler = (payload: unknown) => unknown;

type AnyCommand = WireCommand<unknown, unknown>;
// A command's types, taken from the command alone: an answer is checked against them, never widens them.
type ArgsOf<C> = C extends WireCommand<infer A, unknown> ? A : never;
type ResultOf<C> = C extends WireCommand<unknown, infer R> ? R : never;

export interface PendingCall<A = Record<string, unknown>, R = unknown> {
  cmd: string;
  args: A;
  resolve: (value: R) => void;
  reject: (reason: unknown) => void;
}

export interface FakeBridge {
  log: string[];
  calls: PendingCall[];
  respond<C extends AnyCommand>(command: C, answer: (args: ArgsOf<C>) => ResultOf<C> | Promise<ResultOf<C>>): void;
  /** Answers with what the window never answers, for the page's guards against it. */
  respondOffWire<A>(command: WireCommand<A, unknown>, answer: (args: A) => unknown): void;
  /** Calls the listeners as one run does; yields what they handed back (the work they go on with). */
  emit<P>(event: WireEvent<P>, payload: NoInfer<P>): unknown[];
  listenerCount(event: WireEvent<unknown>): number;
  callsOf<A, R>(command: WireCommand<A, R>): PendingCall<A, R>[];
  uninstall(): void;
}

/** The log's line for a call of `command`. */
export const invoked = (command: WireCommand<unknown, unknown>) => `invoke ${command.name}`;
/** The log's line for a subscription to `event`. */
export const listening = (event: WireEvent<unknown>) => `listening ${event.name}`;

export function installFakeBridge(): FakeBridge {
  const log: string[] = [];
  const calls: PendingCall[] = [];
  const handlers = new Map<string, Set<Handler>>();
  const responders = new Map<string, (args: never) => unknown>();

  const bridge = {
    invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
      log.push(`invoke ${cmd}`);
      return new Promise((resolve, reject) => {
        calls.push({ cmd, args, resolve, reject });
        const answer = responders.get(cmd);
        if (answer) {
          try {
            resolve(answer(args as never));
          } catch (e) {
            reject(e);
          }
        }
      });
    },
    listen(event: string, handler: Handler): Promise<() => void> {
      return new Promise((resolve) =>
        setTimeout(() => {
          let set = handlers.get(event);
          if (!set) handlers.set(event, (set = new Set()));
          // Wrap so that one handler subscribed twice counts twice.
          const h: Handler = (p) => handler(p);
          set.add(h);
          log.push(`listening ${event}`);
          resolve(() => {
            set.delete(h);
            log.push(`unlisten ${event}`);
          });
        }, 0),
      );
    },
  };

  Object.defineProperty(window, '__orvane', { value: bridge, configurable: true, writable: false });

  return {
    log,
    calls,
    respond: (command, answer) => responders.set(command.name, answer),
    respondOffWire: (command, answer) => responders.set(command.name, answer),
    emit(event, payload) {
      return [...(handlers.get(event.name) ?? [])].map((h) => h(payload));
    },
    listenerCount: (event) => handlers.get(event.name)?.size ?? 0,
    callsOf: <A, R>(command: WireCommand<A, R>) => calls.filter((c) => c.cmd === command.name) as unknown as PendingCall<A, R>[],
    uninstall() {
      delete (window as unknown as Record<string, unknown>).__orvane;
    },
  };
}

/** An event of a run and its payload, the run's identifier left out; made by `sent`. */
export interface Sent {
  emit(fake: FakeBridge, scanId: string): unknown[];
}

/** An event with its payload, to be sent in a run given later. */
export function sent<P extends ScanPayload>(event: WireEvent<P>, payload: NoInfer<Omit<P, 'scan_id'>>): Sent {
  return { emit: (fake, scanId) => fake.emit(event, { ...payload, scan_id: scanId } as P) };
}

/** A done event as the core sends it at the end of a run that was not cancelled. */
export function ended<P extends ScanPayload & { canceled: boolean }>(event: WireEvent<P>, payload: NoInfer<Omit<P, 'scan_id' | 'canceled'>>): Sent {
  return { emit: (fake, scanId) => fake.emit(event, { ...payload, scan_id: scanId, canceled: false } as P) };
}

/** Sends the events of the run `scanId` in order; yields what the listeners handed back. */
export function sendAll(fake: FakeBridge, scanId: string, events: readonly Sent[]): unknown[] {
  return events.flatMap((e) => e.emit(fake, scanId));
}

/**
 * Ends the run of the last call of `command` as the core ends an event-driven
 * run: its events, its done event, then the command's answer.
 */
export async function finishRun(fake: FakeBridge, command: WireCommand<ScanIdArgs, null>, events: readonly Sent[], done: Sent): Promise<void> {
  await until(() => fake.callsOf(command).length > 0, command.name);
  const call = fake.callsOf(command).at(-1)!;
  // As the window answers: after the run, once the work its listeners handed back has settled.
  await Promise.all(sendAll(fake, call.args.scanId, [...events, done]));
  call.resolve(null);
}

/** Lets pending timers and promise chains run until `ready` holds. */
export async function until(ready: () => boolean, what = 'condition'): Promise<void> {
  for (let i = 0; i < 200; i++) {
    if (ready()) return;
    await new Promise((r) => setTimeout(r, 0));
  }
  throw new Error(`timed out waiting for ${what}`);
}

export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
}
