import { freshness } from '../format/format';
import { invoke } from '../ipc/client';
import { commands, events, type ProjectItem } from '../ipc/wire';
import { ArrivingList } from '../list/arriving.svelte';
import { ListStore, type RemovalSummary } from '../list/listStore.svelte';
import { on } from '../scan/session';

/** Last activity known and at least 180 days ago. */
export function isStale(project: ProjectItem, now?: number): boolean {
  if (project.last_modified == null) return false;
  const f = freshness(project.last_modified, now);
  return f === 'stale' || f === 'cold';
}

export class ProjectsStore extends ListStore {
  scanned = $state(0);
  count = $state(0);
  reclaimable = $state(0);

  #list = new ArrivingList<ProjectItem>(
    (p) => p.reclaimable,
    (batch) => this.selected.list(batch.map((p) => [p.path, p.reclaimable] as const)),
  );

  /** The projects in arrival order. */
  get projects(): ProjectItem[] {
    return this.#list.items;
  }

  /** The projects by reclaimable bytes, largest first; equal ones in arrival order. */
  get sorted(): ProjectItem[] {
    return this.#list.sorted;
  }

  // Ages are taken against the clock whenever the list changes; no timer refreshes them.
  stale = $derived.by(() => {
    const now = Date.now() / 1000;
    return this.projects.filter((p) => isStale(p, now));
  });
  staleCount = $derived(this.stale.length);
  staleReclaimable = $derived(this.stale.reduce((sum, p) => sum + p.reclaimable, 0));

  constructor() {
    super('projects', commands.cancelProjects);
  }

  selectStale(): void {
    const now = Date.now() / 1000;
    this.selected.replace(this.projects.filter((p) => isStale(p, now)).map((p) => p.path));
  }

  /**
   * Moves the artefact folders of the selected projects to the Trash. A project
   * leaves the list only when all its folders went; otherwise it keeps the
   * rest and their size. Yields null when nothing was sent or the call failed.
   */
  remove(): Promise<RemovalSummary | null> {
    const chosen = this.projects.filter((p) => this.selected.contains(p.path));
    // A folder listed twice is sent once, in its first place, with its last size.
    const sizes = new Map<string, number>();
    for (const project of chosen) for (const c of project.categories) sizes.set(c.path, c.size);
    return this.removeVia(commands.trashPaths, [...sizes.keys()], 'projects.unknownError', ({ done, errors }) => {
      let freed = 0;
      for (const path of done) freed += sizes.get(path) ?? 0;
      this.#list.flush();
      const cleaned = new Set<string>();
      const chosenPaths = new Set(chosen.map((p) => p.path));
      const projects = this.#list.items.flatMap((project) => {
        if (!chosenPaths.has(project.path) || project.categories.length === 0) return [project];
        const left = project.categories.filter((c) => !done.has(c.path));
        if (left.length === 0) {
          cleaned.add(project.path);
          return [];
        }
        const reclaimable = left.reduce((sum, c) => sum + c.size, 0);
        return [{ ...project, categories: left, reclaimable }];
      });
      this.selected.unlist(cleaned);
      this.#list.replace(projects);
      // Partly cleaned projects stay selected with their smaller size.
      this.selected.list(projects.map((p) => [p.path, p.reclaimable] as const));
      this.reclaimable = projects.reduce((sum, p) => sum + p.reclaimable, 0);
      return { removed: cleaned.size, freed, errors };
    });
  }

  async start(root: string, force: boolean): Promise<void> {
    await this.launch(
      [
        on(events.projectItem, (p) => {
          this.#list.push(p);
        }),
        on(events.projectTick, (p) => {
          this.scanned = p.scanned;
          this.count = p.projects;
          this.reclaimable = p.reclaimable;
        }),
        on(events.projectDone, (p) =>
          this.#list.afterListed(() => {
            this.count = p.projects;
            this.reclaimable = p.reclaimable;
            this.scanning = false;
          }),
        ),
      ],
      () => {
        this.scanned = 0;
        this.count = 0;
        this.reclaimable = 0;
        this.#list.clear();
      },
      (scanId) => invoke(commands.scanProjects, { scanId, root, force }),
    );
  }
}
