export interface SafetyBadge {
  tone: 'safe' | 'recoverable' | 'danger';
  icon: string;
  key: string;
}

/** Anything the cleanup catalogue does not call safe or caution is recoverable. */
export function safetyBadge(safety: string): SafetyBadge {
  if (safety === 'safe') return { tone: 'safe', icon: 'shield-check', key: 'common.safe' };
  if (safety === 'caution') return { tone: 'danger', icon: 'triangle-alert', key: 'common.caution' };
  return { tone: 'recoverable', icon: 'triangle-alert', key: 'common.recoverable' };
}

/** Xcode locations: anything not safe or recoverable is treated with caution. */
export function xcodeSafetyBadge(safety: string): SafetyBadge {
  if (safety === 'safe') return { tone: 'safe', icon: 'shield-check', key: 'common.safe' };
  if (safety === 'recoverable') return { tone: 'recoverable', icon: 'triangle-alert', key: 'common.recoverable' };
  return { tone: 'danger', icon: 'triangle-alert', key: 'common.caution' };
}
