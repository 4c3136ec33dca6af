// Records the core sends, with its snake_case field names.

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

export interface OverviewResult {
  volumeTotal: number;
  volumeFree: number;
  scannedBytes: number;
  categories: CategoryRow[];
  topFolders: TopFolder[];
}

export interface ListedEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
}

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

/** A large file as listed. */
export interface ListedFile {
  path: string;
  name: string;
  size: number;
  modified: number | null;
  /** Its place in the arrival order, which the filter's text index goes by. */
  seq: number;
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

/** What a removal of the screens reports back; `permanent` only from the cleanup store. */
export interface RemovalSummary {
  removed: number;
  freed: number;
  errors: { path: string; error: string }[];
  permanent?: boolean;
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
