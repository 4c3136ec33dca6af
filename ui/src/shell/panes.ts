export type PaneId =
  | 'overview'
  | 'tree'
  | 'treemap'
  | 'cleanup'
  | 'large-files'
  | 'duplicates'
  | 'projects'
  | 'dev-tools'
  | 'settings';

export interface NavItem {
  id: PaneId;
  key: string;
  icon: string;
}

/** The sidebar's list, in order; settings sits apart in the sidebar's foot. */
export const NAV_ITEMS: readonly NavItem[] = [
  { id: 'overview', key: 'nav.overview', icon: 'layout-dashboard' },
  { id: 'tree', key: 'nav.tree', icon: 'list-tree' },
  { id: 'treemap', key: 'nav.treemap', icon: 'chart-pie' },
  { id: 'cleanup', key: 'nav.cleanup', icon: 'sparkles' },
  { id: 'large-files', key: 'nav.largeFiles', icon: 'files' },
  { id: 'duplicates', key: 'nav.duplicates', icon: 'copy' },
  { id: 'projects', key: 'nav.projects', icon: 'git-branch' },
  { id: 'dev-tools', key: 'nav.devTools', icon: 'container' },
];

export const SETTINGS_ITEM: NavItem = { id: 'settings', key: 'nav.settings', icon: 'settings' };

export function titleKey(id: PaneId): string {
  return (NAV_ITEMS.find((item) => item.id === id) ?? SETTINGS_ITEM).key;
}

/** Panes that scroll as a whole; the other screens scroll inside themselves. */
export function scrollsAsWhole(id: PaneId): boolean {
  return id === 'dev-tools' || id === 'settings';
}
