import { errorText, invoke, listen, type EventHandler, type Unlisten } from '../ipc/client';
import type { CancelCommand, ScanPayload, WireEvent } from '../ipc/wire';
import { newScanId, type ScanKind } from './scanId';

export type Outcome<T> = { id: string; ok: true; value: T } | { id: string; ok: false; error: string } | null;

/** One event of a run and what applying it does; made by `on`. */
export interface RunListener {
  /** Subscribes, passing on only the payloads whose identifier `current` accepts. */
  listen(current: (scanId: string) => boolean): Promise<Unlisten>;
}

/** The events a run listens to, subscribed in this order. */
export type EventTable = readonly RunListener[];

/**
 * A row of an event table. The handler may hand back paced work it goes on
 * with between frames; the window hands over no further events until it has settled.
 */
export function on<P extends ScanPayload>(event: WireEvent<P>, apply: EventHandler<NoInfer<P>>): RunListener {
  return { listen: (current) => listen(event, (payload) => (current(payload?.scan_id) ? apply(payload) : undefined)) };
}

/**
 * The identifier and subscriptions of a scan store's current run. Handlers
 * only ever see payloads of the run that subscribed them, and only while that
 * run is still the current one.
 */
export class ScanSession {
  #id = '';
  #stops: Unlisten[] = [];
  // Bumped by every launch and every stop, so a launch that is still waiting on
  // its subscriptions can tell it was overtaken and must not start its command.
  #epoch = 0;

  constructor(
    private readonly kind: ScanKind,
    private readonly cancelCommand: CancelCommand,
  ) {}

  isCurrent(id: string): boolean {
    return id !== '' && id === this.#id;
  }

  /**
   * One run: makes a new identifier current, calls `reset`, subscribes to every
   * event in table order (each subscription complete before the next, so no
   * event of the run can be missed), and only then calls `call`. Yields null
   * when another run or a stop overtook this one before `call` was made (its
   * subscriptions are then dropped); otherwise the call's outcome with the
   * run's identifier. A failed subscription is the run's failure.
   */
  async launch<T>(table: EventTable, reset: () => void, call: (id: string) => Promise<T>): Promise<Outcome<T>> {
    const epoch = ++this.#epoch;
    const id = newScanId(this.kind);
    this.#id = id;
    reset();
    const mine: Unlisten[] = [];
    const overtaken = () => epoch !== this.#epoch;
    try {
      for (const listener of table) {
        const stop = await listener.listen((scanId) => scanId === id && this.#id === id);
        mine.push(stop);
        if (overtaken()) {
          mine.forEach(quietly);
          return null;
        }
        this.#stops.push(stop);
      }
    } catch (failure) {
      mine.forEach(quietly);
      if (overtaken()) return null;
      this.#stops = [];
      return { id, ok: false, error: errorText(failure) };
    }
    try {
      return { id, ok: true, value: await call(id) };
    } catch (failure) {
      return { id, ok: false, error: errorText(failure) };
    }
  }

  /** Sends the kind's cancel command for the current identifier; failures are ignored. */
  async cancel(): Promise<void> {
    if (!this.#id) return;
    try {
      await invoke(this.cancelCommand, { scanId: this.#id });
    } catch {
      // The core forgets finished runs; cancelling one is harmless and silent.
    }
  }

  stopListening(): void {
    this.#epoch++;
    this.#stops.splice(0).forEach(quietly);
  }

  forget(): void {
    this.#id = '';
  }
}

function quietly(stop: Unlisten): void {
  try {
    stop();
  } catch {
    // A subscription that cannot be ended is gone with its run anyway.
  }
}
