import { t } from '../i18n/locale.svelte';
import { invoke } from '../ipc/client';
import type { RemovalCommand } from '../ipc/wire';
import { ScanStore } from '../scan/scanStore.svelte';
import { ListedSelection } from './listedSelection.svelte';

/** What a removal of the screens reports back; `permanent` only from the cleanup store. */
export interface RemovalSummary {
  removed: number;
  freed: number;
  errors: { path: string; error: string }[];
  permanent?: boolean;
}

export interface RemovalOutcome {
  /** Paths the core reports as removed; only paths that were sent count. */
  done: Set<string>;
  errors: { path: string; error: string }[];
}

/**
 * A scan store whose list the user selects from and removes from: the
 * selection with its count and size, one removal at a time, and the summary
 * of the last removal of the current run.
 */
export abstract class ListStore extends ScanStore {
  /** The listed items' paths and sizes, and which are selected, in the order of selection. */
  readonly selected = new ListedSelection();
  removing = $state(false);
  lastResult = $state.raw<RemovalSummary | null>(null);

  // A removal that ends after a new run began must not put its result into that run.
  #generation = 0;

  get selectedCount(): number {
    return this.selected.size;
  }

  get selectedSize(): number {
    return this.selected.bytes;
  }

  isSelected(key: string): boolean {
    return this.selected.has(key);
  }

  toggle(key: string): void {
    this.selected.toggle(key);
  }

  clearSelection(): void {
    this.selected.clear();
  }

  protected override beginRun(): void {
    this.#generation++;
    this.lastResult = null;
    this.selected.reset();
  }

  /**
   * Sends one removal of exactly `paths`, unless one runs already or there is
   * nothing to send, and lets `apply` take the answer into the list. Yields
   * the summary `apply` makes, or null when nothing was sent or the call
   * itself failed: then nothing is known to be removed, and nothing is reported.
   */
  protected async removeVia(
    command: RemovalCommand,
    paths: string[],
    unknownErrorKey: string,
    apply: (outcome: RemovalOutcome) => RemovalSummary,
  ): Promise<RemovalSummary | null> {
    if (this.removing || paths.length === 0) return null;
    const generation = this.#generation;
    this.removing = true;
    try {
      const summary = apply(await sendRemoval(command, paths, t(unknownErrorKey)));
      if (generation === this.#generation) this.lastResult = summary;
      return summary;
    } catch {
      return null;
    } finally {
      this.removing = false;
    }
  }
}

/**
 * Sends one removal command with exactly `paths` and sorts its answer into
 * removed paths and failures. An answer that is not a result list rejects,
 * as a failure of the call does.
 */
async function sendRemoval(command: RemovalCommand, paths: string[], unknownError: string): Promise<RemovalOutcome> {
  const answer = await invoke(command, { paths });
  if (!Array.isArray(answer)) throw `${command.name}: unexpected answer`;
  const sent = new Set(paths);
  const done = new Set<string>();
  const errors: RemovalOutcome['errors'] = [];
  for (const result of answer) {
    if (!result || typeof result.path !== 'string' || !sent.has(result.path)) continue;
    if (result.ok === true) done.add(result.path);
    else errors.push({ path: result.path, error: result.error || unknownError });
  }
  return { done, errors };
}
