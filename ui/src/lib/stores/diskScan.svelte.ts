import { invoke } from '../ipc/client';
import { FrameBatch, type Paced } from '../ipc/frames.svelte';
import { commands, events, type ListedEntry } from '../ipc/wire';
import { ScanStore } from '../scan/scanStore.svelte';
import { on } from '../scan/session';
import { EMPTY_LISTING, makeListing, type ChildSize, type Listing } from './listing.svelte';

/** One folder's listing and subfolder sizes; the disk tree keeps one per open folder. */
export class DiskScanStore extends ScanStore {
  files = $state(0);
  bytes = $state(0);
  currentDir = $state('');

  #listing = $state.raw<Listing>(EMPTY_LISTING);
  // The core sends the sizes of all subfolders in a burst: they are applied once per frame.
  #children = new FrameBatch<ChildSize>((batch) => this.#listing.resize(batch));
  // A large listing is indexed and sorted in slices between frames; the events that
  // come after it meanwhile wait here, in order, and the window sends no more until
  // they are applied.
  #making: Paced | null = null;
  #held: (() => void | Paced)[] = [];
  // Counts the listings and runs begun, so that a listing still being made for an
  // earlier one is dropped.
  #generation = 0;

  constructor() {
    super('scan', commands.cancelScan);
  }

  /** The folder's entries with their sizes and orders; empty until the listing has arrived. */
  get listing(): Listing {
    return this.#listing;
  }

  #listed(entries: ListedEntry[]): void | Paced {
    this.#children.drop();
    this.#held = [];
    const generation = ++this.#generation;
    // Made at once, the listing is in place before `makeListing` returns, and nothing waits.
    const making = makeListing(entries, () => generation === this.#generation, (listing) => {
      this.#making = null;
      this.#listing = listing;
      for (const apply of this.#held.splice(0)) apply();
    });
    this.#making = making ?? null;
    return making;
  }

  // Applies an event now, or after the listing being made.
  #after(apply: () => void | Paced): void | Paced {
    if (this.#making === null) return apply();
    this.#held.push(apply);
    return this.#making;
  }

  async start(path: string): Promise<void> {
    await this.launch(
      [
        on(events.scanListed, (p) => this.#listed(Array.isArray(p.entries) ? p.entries : [])),
        on(events.scanChild, (p) => this.#after(() => this.#children.push({ path: p.path, size: p.size }))),
        on(events.scanTick, (p) => this.#after(() => {
          this.files = p.files;
          this.bytes = p.bytes;
          this.currentDir = p.current_dir;
        })),
        on(events.scanDone, (p) => this.#after(() => {
          this.#children.flush();
          this.files = p.files;
          this.bytes = p.bytes;
          this.scanning = false;
          this.currentDir = '';
        })),
      ],
      () => {
        this.files = 0;
        this.bytes = 0;
        this.currentDir = '';
        this.#listed([]);
      },
      (scanId) => invoke(commands.startScan, { scanId, path }),
    );
  }
}
