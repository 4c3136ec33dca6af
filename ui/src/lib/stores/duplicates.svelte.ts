import { invoke } from '../ipc/client';
import { commands, events, type DuplicateGroup } from '../ipc/wire';
import { ArrivingList } from '../list/arriving.svelte';
import { ListStore, type RemovalSummary } from '../list/listStore.svelte';
import { on } from '../scan/session';

export class DuplicatesStore extends ListStore {
  scanned = $state(0);
  reclaimable = $state(0);

  // A listed file's size is its group's.
  #list = new ArrivingList<DuplicateGroup>(
    (group) => group.size * group.count,
    (batch) => this.selected.list(batch.flatMap((group) => group.paths.map((p) => [p.path, group.size] as const))),
  );

  constructor() {
    super('dup', commands.cancelDuplicates);
  }

  /** The groups in arrival order. */
  get groups(): DuplicateGroup[] {
    return this.#list.items;
  }

  /** The groups by size × count, largest first; equal ones in arrival order. */
  get sortedGroups(): DuplicateGroup[] {
    return this.#list.sorted;
  }

  keepFirstSelectOthers(group: DuplicateGroup): void {
    this.selected.set(group.paths.slice(0, 1).map((p) => p.path), false);
    this.selected.set(group.paths.slice(1).map((p) => p.path), true);
  }

  selectAllExtras(): void {
    // Built as the selection's own set with its size in the same pass: with tens of thousands of
    // copies, a list of paths to copy and a size lookup per path cost as much again. A file has
    // one content, so it is in one group, and its group's size is the size it adds.
    const extras = new Set<string>();
    let bytes = 0;
    for (const group of this.groups) {
      for (let i = 1; i < group.paths.length; i++) extras.add(group.paths[i].path);
      bytes += group.size * Math.max(0, group.paths.length - 1);
    }
    this.selected.adopt(extras, bytes);
  }

  /** How many groups would have no file left if the selection went: every one of their files is selected. */
  groupsWithoutCopy(): number {
    const wiped = (group: DuplicateGroup) => group.paths.length > 0 && group.paths.every((p) => this.selected.contains(p.path));
    return this.groups.filter(wiped).length;
  }

  /**
   * Moves exactly the selected files to the Trash. Groups lose the moved files
   * and vanish below two; files that failed stay in their groups and selected.
   * Yields null when nothing was sent or the call itself failed.
   */
  remove(): Promise<RemovalSummary | null> {
    return this.removeVia(commands.trashFiles, [...this.selected], 'duplicates.unknownError', ({ done, errors }) => {
      this.#list.flush();
      let freed = 0;
      const groups: DuplicateGroup[] = [];
      // The moved files leave the list, and so do the last files of the groups that vanish.
      const gone = new Set(done);
      for (const group of this.#list.items) {
        const left = group.paths.filter((p) => !done.has(p.path));
        freed += group.size * (group.paths.length - left.length);
        if (left.length < 2) for (const p of left) gone.add(p.path);
        else groups.push(left.length === group.paths.length ? group : { ...group, paths: left, count: left.length });
      }
      this.selected.unlist(gone);
      this.#list.replace(groups);
      this.reclaimable = groups.reduce((sum, group) => sum + (group.count - 1) * group.size, 0);
      return { removed: done.size, freed, errors };
    });
  }

  async start(root: string, minBytes: number): Promise<void> {
    await this.launch(
      [
        on(events.dupGroup, (p) => {
          this.#list.push({ hash: p.hash, size: p.size, count: p.count, paths: p.paths });
        }),
        on(events.dupTick, (p) => {
          this.scanned = p.scanned;
          this.reclaimable = p.reclaimable;
        }),
        on(events.dupDone, (p) =>
          this.#list.afterListed(() => {
            this.reclaimable = p.reclaimable;
            this.scanning = false;
          }),
        ),
      ],
      () => {
        this.scanned = 0;
        this.reclaimable = 0;
        this.#list.clear();
      },
      (scanId) => invoke(commands.scanDuplicates, { scanId, root, minBytes }),
    );
  }
}
