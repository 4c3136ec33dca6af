import { invoke } from '../ipc/client';
import { commands, type ReclaimHistory } from '../ipc/wire';

export type ReclaimKind = 'cleanup' | 'large-files' | 'duplicates' | 'projects' | 'docker' | 'xcode';

/** The page-wide record of space won back, as the core last reported it. */
class ReclaimHistoryStore {
  #history = $state.raw<ReclaimHistory | null>(null);

  get total(): number {
    return this.#history?.total_bytes ?? 0;
  }

  async init(): Promise<void> {
    try {
      this.#history = await invoke(commands.getReclaimHistory);
    } catch {
      // Without a history the overview simply shows no reclaimed line.
    }
  }

  async record(kind: ReclaimKind, count: number, bytes: number): Promise<void> {
    if (count <= 0 && bytes <= 0) return;
    try {
      this.#history = await invoke(commands.recordReclaim, { kind, count, bytes });
    } catch {
      // The removal itself succeeded; a lost history line is not worth a message.
    }
  }
}

export const reclaimHistory = new ReclaimHistoryStore();
