// Everything that crosses between the page and the window: each command the page sends with its
// argument object and its answer, each event with its payload, and the records they carry, with
// the core's field names (camelCase arguments, snake_case answers and payloads). The client takes a
// command or an event only as one of these, so a name is written here once, and a payload is read
// as the type the core writes it in.

declare const ARGS: unique symbol;
declare const RESULT: unique symbol;
declare const PAYLOAD: unique symbol;

/** A command by its name; its argument object and answer are carried only as types. */
export interface WireCommand<A, R> {
  readonly name: string;
  readonly [ARGS]?: A;
  readonly [RESULT]?: R;
}

/** An event by its name; its payload is carried only as a type. */
export interface WireEvent<P> {
  readonly name: string;
  readonly [PAYLOAD]?: P;
}

function command<A, R>(name: string): WireCommand<A, R> {
  return { name };
}

function event<P>(name: string): WireEvent<P> {
  return { name };
}

// ---- records -----------------------------------------------------------------------------------

export interface CategoryRow {
  key: string;
  label: string;
  bytes: number;
  count: number;
}

export interface TopFolder {
  name: string;
  path: string;
  bytes: number;
}

export interface ListedEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
}

/** A treemap node; the node that stands for the smallest children together has an empty path and none. */
export interface TreeNode {
  name: string;
  path: string;
  size: number;
  is_dir: boolean;
  children: TreeNode[];
}

export interface CleanupItem {
  path: string;
  name: string;
  category: string;
  group: string;
  safety: string;
  reason: string;
  size: number;
  paths: string[];
}

export interface DuplicatePath {
  path: string;
  name: string;
}

export interface DuplicateGroup {
  hash: string;
  size: number;
  count: number;
  paths: DuplicatePath[];
}

export interface ProjectCategory {
  name: string;
  path: string;
  size: number;
}

/** A project as its event carries it: the page lists the whole payload. */
export interface ProjectItem {
  scan_id: string;
  path: string;
  name: string;
  kind: string;
  kind_label: string;
  reclaimable: number;
  total: number;
  last_modified: number | null;
  categories: ProjectCategory[];
}

export interface ReclaimEntry {
  ts: number;
  kind: string;
  count: number;
  bytes: number;
}

export interface ReclaimHistory {
  total_bytes: number;
  total_ops: number;
  entries: ReclaimEntry[];
}

/** The core's answer for one path of a removal command. */
export interface RemovalResult {
  path: string;
  ok: boolean;
  error: string | null;
}

export interface DockerStatus {
  installed: boolean;
  running: boolean;
  message: string | null;
}

export interface DockerSection {
  key: string;
  label: string;
  count: number;
  active: number;
  size: number;
  reclaimable: number;
  risky: boolean;
}

export interface DockerUsage {
  status: DockerStatus;
  sections: DockerSection[];
  safe_reclaimable: number;
  total_reclaimable: number;
}

export interface DockerPruneResult {
  ok: boolean;
  reclaimed: number;
  message: string;
}

export interface XcodeEntry {
  key: string;
  label: string;
  path: string;
  size: number;
  safety: string;
  reason: string;
}

export interface XcodeUsage {
  available: boolean;
  message: string | null;
  entries: XcodeEntry[];
  unavailable_simulators: number;
  total: number;
}

export interface SimulatorCleanupResult {
  ok: boolean;
  message: string;
}

export type Theme = 'light' | 'dark';

/** A newer release offered by the window's update facility. */
export interface AvailableUpdate {
  handle: number;
  version: string;
  current_version: string;
  notes: string;
  pub_date: string | null;
}

/** What the facility reports while it downloads, in this order: one Started, Progress, one Finished. */
export type UpdateProgressReport =
  | { handle: number; event: 'Started'; content_length: number | null }
  | { handle: number; event: 'Progress'; chunk_length: number }
  | { handle: number; event: 'Finished' };

// ---- commands ----------------------------------------------------------------------------------

export type NoArgs = Record<never, never>;
/** What every cancel command takes. */
export interface ScanIdArgs {
  scanId: string;
}
/** A scan of a folder; `force` passes the scan cache by. */
export interface ScanArgs extends ScanIdArgs {
  root: string;
  force?: boolean;
}
export interface SizedScanArgs extends ScanArgs {
  minBytes: number;
}
export interface PathsArgs {
  paths: string[];
}

export type CancelCommand = WireCommand<ScanIdArgs, null>;
export type RemovalCommand = WireCommand<PathsArgs, RemovalResult[]>;

export const commands = {
  homeDir: command<NoArgs, string>('home_dir'),
  checkFullDiskAccess: command<NoArgs, boolean>('check_full_disk_access'),
  /** Total and available bytes of the folder's volume (the home's when no root is given). */
  volumeInfo: command<{ root?: string }, [number, number]>('volume_info'),

  // The scans answer null and send their findings as events, except the treemap and cleanup scans.
  startScan: command<ScanIdArgs & { path: string; force?: boolean }, null>('start_scan'),
  scanOverview: command<ScanArgs, null>('scan_overview'),
  treemapData: command<ScanArgs, TreeNode>('treemap_data'),
  scanLargeFiles: command<SizedScanArgs, null>('scan_largefiles'),
  scanDuplicates: command<SizedScanArgs, null>('scan_duplicates'),
  scanCleanup: command<ScanArgs, CleanupItem[]>('scan_cleanup'),
  scanProjects: command<ScanArgs, null>('scan_projects'),

  cancelScan: command<ScanIdArgs, null>('cancel_scan'),
  cancelOverview: command<ScanIdArgs, null>('cancel_overview'),
  cancelTreemap: command<ScanIdArgs, null>('cancel_treemap'),
  cancelLargeFiles: command<ScanIdArgs, null>('cancel_largefiles'),
  cancelDuplicates: command<ScanIdArgs, null>('cancel_duplicates'),
  cancelCleanup: command<ScanIdArgs, null>('cancel_cleanup'),
  cancelProjects: command<ScanIdArgs, null>('cancel_projects'),

  trashPaths: command<PathsArgs, RemovalResult[]>('trash_paths'),
  deletePaths: command<PathsArgs, RemovalResult[]>('delete_paths'),
  trashFiles: command<PathsArgs, RemovalResult[]>('trash_files'),
  trashXcodePaths: command<PathsArgs, RemovalResult[]>('trash_xcode_paths'),

  xcodeUsage: command<NoArgs, XcodeUsage>('xcode_usage'),
  deleteUnavailableSimulators: command<NoArgs, SimulatorCleanupResult>('delete_unavailable_simulators'),
  dockerUsage: command<NoArgs, DockerUsage>('docker_usage'),
  dockerPrune: command<{ includeBuildCache: boolean; includeVolumes: boolean }, DockerPruneResult>('docker_prune'),

  recordReclaim: command<{ kind: string; count: number; bytes: number }, ReclaimHistory>('record_reclaim'),
  getReclaimHistory: command<NoArgs, ReclaimHistory>('get_reclaim_history'),

  // The window's own calls.
  /** The chosen path, the list of them when `multiple`, null when the dialog was closed without one. */
  shellOpenDialog: command<{ directory?: boolean; multiple?: boolean; defaultPath?: string; title?: string }, string | string[] | null>(
    'shell:open_dialog',
  ),
  /** The button that closed the box; anything but Ok (Escape, closing it) answers Cancel. */
  shellMessage: command<{ message: string; title?: string; kind?: 'info' | 'warning' | 'error'; buttons?: 'Ok' | 'OkCancel' }, 'Ok' | 'Cancel'>(
    'shell:message',
  ),
  shellOpenUrl: command<{ url: string }, null>('shell:open_url'),
  shellAppVersion: command<NoArgs, string>('shell:app_version'),
  shellTheme: command<NoArgs, Theme>('shell:theme'),
  /** The newer release, or null when there is none. */
  shellUpdateCheck: command<NoArgs, AvailableUpdate | null>('shell:update_check'),
  shellUpdateDownloadInstall: command<{ handle: number }, null>('shell:update_download_install'),
  /** Answers only when the restart failed to happen, and then with its failure. */
  shellRelaunch: command<NoArgs, null>('shell:relaunch'),
};

// ---- events ------------------------------------------------------------------------------------

/** Every event of a scan run carries the run's identifier. */
export interface ScanPayload {
  scan_id: string;
}

export interface ScanListed extends ScanPayload {
  entries: ListedEntry[];
  total_children: number;
}
export interface ScanChild extends ScanPayload {
  path: string;
  size: number;
}
export interface ScanTick extends ScanPayload {
  files: number;
  bytes: number;
  done_children: number;
  total_children: number;
  current_dir: string;
}
export interface ScanDone extends ScanPayload {
  files: number;
  bytes: number;
  canceled: boolean;
}

export interface OverviewTick extends ScanPayload {
  files: number;
  bytes: number;
  current_dir: string;
}
export interface OverviewDone extends ScanPayload {
  volume_total: number;
  volume_free: number;
  scanned_bytes: number;
  files: number;
  categories: CategoryRow[];
  top_folders: TopFolder[];
  canceled: boolean;
}

export interface TreemapTick extends ScanPayload {
  files: number;
  bytes: number;
}

export interface LargeItem extends ScanPayload {
  path: string;
  name: string;
  size: number;
  /** Seconds since the epoch; null when unknown or before 1970. */
  modified: number | null;
}
export interface LargeTick extends ScanPayload {
  scanned: number;
  matched: number;
}
export interface LargeDone extends ScanPayload {
  matched: number;
  canceled: boolean;
}

export interface DupGroup extends ScanPayload, DuplicateGroup {}
export interface DupTick extends ScanPayload {
  scanned: number;
  groups: number;
  reclaimable: number;
}
export interface DupDone extends ScanPayload {
  groups: number;
  reclaimable: number;
  canceled: boolean;
}

export interface CleanupTick extends ScanPayload {
  dirs_scanned: number;
  found: number;
  reclaimable: number;
}

export interface ProjectTick extends ScanPayload {
  scanned: number;
  projects: number;
  reclaimable: number;
}
export interface ProjectDone extends ScanPayload {
  projects: number;
  reclaimable: number;
  canceled: boolean;
}

export const events = {
  scanListed: event<ScanListed>('scan:listed'),
  scanChild: event<ScanChild>('scan:child'),
  scanTick: event<ScanTick>('scan:tick'),
  scanDone: event<ScanDone>('scan:done'),

  overviewTick: event<OverviewTick>('overview:tick'),
  overviewDone: event<OverviewDone>('overview:done'),

  treemapTick: event<TreemapTick>('treemap:tick'),

  largeItem: event<LargeItem>('large:item'),
  largeTick: event<LargeTick>('large:tick'),
  largeDone: event<LargeDone>('large:done'),

  dupGroup: event<DupGroup>('dup:group'),
  dupTick: event<DupTick>('dup:tick'),
  dupDone: event<DupDone>('dup:done'),

  cleanupTick: event<CleanupTick>('cleanup:tick'),

  projectItem: event<ProjectItem>('project:item'),
  projectTick: event<ProjectTick>('project:tick'),
  projectDone: event<ProjectDone>('project:done'),

  // The window's own.
  shellThemeChanged: event<{ theme: Theme }>('shell:theme-changed'),
  shellUpdateProgress: event<UpdateProgressReport>('shell:update-progress'),
};
