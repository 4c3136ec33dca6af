import type { CancelCommand } from '../ipc/wire';
import { HomeRuns } from './homeRuns';
import type { ScanKind } from './scanId';
import { ScanSession, type EventTable } from './session';

/**
 * A store that one run of a scan at a time fills through its events: the run
 * is started with `launch` (or on the home folder with `runAtHome`) and ends
 * with its done event, its command's value or a failure; `dispose` cancels a
 * run still scanning and stops listening.
 */
export abstract class ScanStore {
  scanning = $state(false);
  error = $state<string | null>(null);

  #run: ScanSession;
  #home = new HomeRuns();

  constructor(kind: ScanKind, cancel: CancelCommand) {
    this.#run = new ScanSession(kind, cancel);
  }

  /**
   * Disposes of the previous run, then starts a new one: `reset` empties the
   * store's own fields (`scanning` and `error` are set here), every event of
   * `table` is listened to, and `call` starts the command. Yields the
   * command's value while the run is still the current one; a failure of a
   * current run becomes `error` and ends it.
   */
  protected async launch<T>(
    table: EventTable,
    reset: () => void,
    call: (scanId: string) => Promise<T>,
  ): Promise<{ value: T } | null> {
    await this.dispose();
    const outcome = await this.#run.launch(
      table,
      () => {
        this.scanning = true;
        this.error = null;
        this.beginRun();
        reset();
      },
      call,
    );
    if (!outcome || !this.#run.isCurrent(outcome.id)) return null;
    if (outcome.ok) return { value: outcome.value };
    this.error = outcome.error;
    this.scanning = false;
    return null;
  }

  /** What every run of a kind of store clears first, before the store's own `reset`. */
  protected beginRun(): void {}

  /**
   * Asks for the home folder and runs `start` on it, unless another run or a
   * dispose came first; a failure to get it becomes `error` when `report`.
   */
  runAtHome(start: (home: string) => unknown, report = true): Promise<void> {
    return this.#home.run(start, report ? (text) => (this.error = text) : undefined);
  }

  async dispose(): Promise<void> {
    this.#home.stop();
    if (this.scanning) await this.#run.cancel();
    this.#run.stopListening();
    this.scanning = false;
  }
}
