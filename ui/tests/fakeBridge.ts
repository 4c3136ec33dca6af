// A scripted stand-in for the window's bridge: commands stay pending until the
// test answers them (unless a responder is set), subscriptions complete only
// after a macrotask, and every step is logged in the order it happened.

type Handler = (payload: unknown) => unknown;

export interface PendingCall {
  cmd: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export interface FakeBridge {
  log: string[];
  calls: PendingCall[];
  respond(cmd: string, answer: (args: Record<string, unknown>) => unknown): void;
  /** Calls the listeners as one run does; yields what they returned (the work they go on with). */
  emit(event: string, payload: unknown): unknown[];
  listenerCount(event: string): number;
  callsOf(cmd: string): PendingCall[];
  uninstall(): void;
}

export function installFakeBridge(): FakeBridge {
  const log: string[] = [];
  const calls: PendingCall[] = [];
  const handlers = new Map<string, Set<Handler>>();
  const responders = new Map<string, (args: Record<string, unknown>) => unknown>();

  const bridge = {
    invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
      log.push(`invoke ${cmd}`);
      return new Promise((resolve, reject) => {
        calls.push({ cmd, args, resolve, reject });
        const answer = responders.get(cmd);
        if (answer) {
          try {
            resolve(answer(args));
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
    respond: (cmd, answer) => responders.set(cmd, answer),
    emit(event, payload) {
      return [...(handlers.get(event) ?? [])].map((h) => h(payload));
    },
    listenerCount: (event) => handlers.get(event)?.size ?? 0,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd),
    uninstall() {
      delete (window as unknown as Record<string, unknown>).__orvane;
    },
  };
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
