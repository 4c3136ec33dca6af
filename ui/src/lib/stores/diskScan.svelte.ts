import { invoke } from '../ipc/client';
import { current, FrameBatch } from '../list/frames.svelte';
import { ArrivalOrder, resortReplaced } from '../list/sorted';
import { ScanSession } from './session';
import type { ListedEntry } from './types';

interface ChildSize {
  path: string;
  size: number;
}

/** One folder's listing and subfolder sizes; the disk tree keeps one per open folder. */
export class DiskScanStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  files = $state(0);
  bytes = $state(0);
  currentDir = $state('');

  // Plain lists, replaced whole once per batch of child events: a folder may hold
  // a hundred thousand entries, and the core sends all their sizes in a burst.
  #listing = $state.raw<readonly ListedEntry[]>([]);
  #entries = $state.raw<ListedEntry[]>([]);
  #sorted = $state.raw<ListedEntry[]>([]);
  #total = $state(0);
  // Position of each listed path.
  #index = new Map<string, number>();
  #order = new ArrivalOrder<ListedEntry>();
  #bySize = this.#order.descending((entry) => entry.size);
  #children = new FrameBatch<ChildSize>((batch) => this.#resize(batch));

  #run = new ScanSession('scan');

  /** The entries in listing order; a directory's size is 0 until its child event. */
  get entries(): ListedEntry[] {
    current(this.#children);
    return this.#entries;
  }

  /** The entries by size, largest first; equal sizes in listing order. */
  get sorted(): ListedEntry[] {
    current(this.#children);
    return this.#sorted;
  }

  /** The folder's size as far as it is measured. */
  get total(): number {
    current(this.#children);
    return this.#total;
  }

  /** The entries as first listed, whose order never changes during a run. */
  get listing(): readonly ListedEntry[] {
    return this.#listing;
  }

  /** An entry's place in the listing, for keys that must survive re-sorting. */
  position(entry: ListedEntry): number {
    return this.#order.of(entry);
  }

  #list(entries: ListedEntry[]): void {
    this.#children.drop();
    this.#order = new ArrivalOrder<ListedEntry>();
    this.#bySize = this.#order.descending((entry) => entry.size);
    for (const entry of entries) this.#order.number(entry);
    this.#index = new Map(entries.map((e, i) => [e.path, i]));
    this.#listing = entries;
    this.#entries = entries;
    this.#sorted = [...entries].sort(this.#bySize);
    this.#total = entries.reduce((sum, e) => sum + e.size, 0);
  }

  #resize(batch: ChildSize[]): void {
    const before = this.#entries;
    const entries = before.slice();
    const changed = new Set<number>();
    let total = this.#total;
    for (const { path, size } of batch) {
      const i = this.#index.get(path);
      if (i === undefined) continue;
      const old = entries[i];
      total += size - old.size;
      entries[i] = this.#order.carry(old, { ...old, size });
      changed.add(i);
    }
    if (changed.size === 0) return;
    const replaced = new Map<ListedEntry, ListedEntry>();
    for (const i of changed) replaced.set(before[i], entries[i]);
    this.#entries = entries;
    this.#sorted = resortReplaced(this.#sorted, replaced, this.#bySize);
    this.#total = total;
  }

  async start(path: string): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['scan:listed', (p) => {
          this.#list(Array.isArray(p.entries) ? p.entries : []);
        }],
        ['scan:child', (p) => {
          this.#children.push({ path: p.path, size: p.size });
        }],
        ['scan:tick', (p) => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.currentDir = p.current_dir;
        }],
        ['scan:done', (p) => {
          this.#children.flush();
          this.files = p.files;
          this.bytes = p.bytes;
          this.scanning = false;
          this.currentDir = '';
        }],
      ],
      () => {
        this.scanning = true;
        this.error = null;
        this.files = 0;
        this.bytes = 0;
        this.currentDir = '';
        this.#list([]);
      },
      (scanId) => invoke('start_scan', { scanId, path }),
    );
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_scan');
    this.#run.stopListening();
    this.scanning = false;
  }
}
