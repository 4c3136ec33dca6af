import { invoke } from '../ipc/client';
import { freshness } from '../format/format';
import { t } from '../i18n/locale.svelte';
import { ArrivingList } from '../list/arriving.svelte';
import { Selection } from '../list/selection.svelte';
import { sendRemoval } from './removal';
import { ScanSession } from './session';
import type { ProjectItem, RemovalSummary } from './types';

/** Last activity known and at least 180 days ago. */
export function isStale(project: ProjectItem, now?: number): boolean {
  if (project.last_modified == null) return false;
  const f = freshness(project.last_modified, now);
  return f === 'stale' || f === 'cold';
}

export class ProjectsStore {
  scanning = $state(false);
  error = $state<string | null>(null);
  scanned = $state(0);
  count = $state(0);
  reclaimable = $state(0);
  removing = $state(false);
  lastResult = $state.raw<RemovalSummary | null>(null);

  #sizes = new Map<string, number>();
  #list = new ArrivingList<ProjectItem>(
    (p) => p.reclaimable,
    (batch) => {
      for (const p of batch) this.#sizes.set(p.path, p.reclaimable);
    },
  );

  /** Project paths. */
  selected = new Selection((path) => this.#sizes.get(path) ?? 0);

  /** The projects in arrival order. */
  get projects(): ProjectItem[] {
    return this.#list.items;
  }

  /** The projects by reclaimable bytes, largest first; equal ones in arrival order. */
  get sorted(): ProjectItem[] {
    return this.#list.sorted;
  }

  get selectedCount(): number {
    return this.selected.size;
  }

  get selectedSize(): number {
    return this.selected.bytes;
  }

  /** The selected projects' paths in list order. */
  get selectedPaths(): string[] {
    return this.projects.filter((p) => this.selected.contains(p.path)).map((p) => p.path);
  }

  // Ages are taken against the clock whenever the list changes; no timer refreshes them.
  stale = $derived.by(() => {
    const now = Date.now() / 1000;
    return this.projects.filter((p) => isStale(p, now));
  });
  staleCount = $derived(this.stale.length);
  staleReclaimable = $derived(this.stale.reduce((sum, p) => sum + p.reclaimable, 0));

  #run = new ScanSession('projects');
  // A cleaning that ends after a new run began must not put its result into that run.
  #generation = 0;

  isSelected(path: string): boolean {
    return this.selected.has(path);
  }

  toggle(path: string): void {
    this.selected.toggle(path);
  }

  selectStale(): void {
    const now = Date.now() / 1000;
    this.selected.replace(this.projects.filter((p) => isStale(p, now)).map((p) => p.path));
  }

  clearSelection(): void {
    this.selected.clear();
  }

  /**
   * Moves the artefact folders of the given projects to the Trash. A project
   * leaves the list only when all its folders went; otherwise it keeps the
   * rest and their size. Yields null when nothing was sent or the call failed.
   */
  async cleanProjects(paths: readonly string[]): Promise<RemovalSummary | null> {
    if (this.removing) return null;
    const wanted = new Set(paths);
    const chosen = this.projects.filter((p) => wanted.has(p.path));
    // A folder listed twice is sent once, in its first place, with its last size.
    const sizes = new Map<string, number>();
    for (const project of chosen) for (const c of project.categories) sizes.set(c.path, c.size);
    if (sizes.size === 0) return null;
    const generation = this.#generation;
    this.removing = true;
    try {
      const { done, errors } = await sendRemoval('trash_paths', [...sizes.keys()], t('projects.unknownError'));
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
      this.selected.set(cleaned, false);
      this.#list.replace(projects);
      this.#sizes = new Map(projects.map((p) => [p.path, p.reclaimable]));
      // Partly cleaned projects stay selected with their smaller size.
      this.selected.recount();
      this.reclaimable = projects.reduce((sum, p) => sum + p.reclaimable, 0);
      const summary: RemovalSummary = { removed: cleaned.size, freed, errors };
      if (generation === this.#generation) this.lastResult = summary;
      return summary;
    } catch {
      return null;
    } finally {
      this.removing = false;
    }
  }

  async start(root: string, force: boolean): Promise<void> {
    await this.dispose();
    const outcome = await this.#run.launch(
      [
        ['project:item', (p) => {
          this.#list.push(p as ProjectItem);
        }],
        ['project:tick', (p) => {
          this.scanned = p.scanned;
          this.count = p.projects;
          this.reclaimable = p.reclaimable;
        }],
        ['project:done', (p) => {
          this.#list.flush();
          this.count = p.projects;
          this.reclaimable = p.reclaimable;
          this.scanning = false;
        }],
      ],
      () => {
        this.#generation++;
        this.scanning = true;
        this.error = null;
        this.scanned = 0;
        this.count = 0;
        this.reclaimable = 0;
        this.#list.clear();
        this.#sizes.clear();
        this.selected.clear();
        this.lastResult = null;
      },
      (scanId) => invoke('scan_projects', { scanId, root, force }),
    );
    if (outcome && !outcome.ok && this.#run.isCurrent(outcome.id)) {
      this.error = outcome.error;
      this.scanning = false;
    }
  }

  async dispose(): Promise<void> {
    if (this.scanning) await this.#run.cancel('cancel_projects');
    this.#run.stopListening();
    this.scanning = false;
  }
}
