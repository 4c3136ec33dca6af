/*
 * Holds one map per registry from scan identifier to a shared flag, read and changed only under
 * the registry's mutex, so register, cancel and unregister may run on different threads.
 */
#include "scan/cancel_registry.h"

namespace orvane {

CancelFlag CancelRegistry::register_flag(std::string_view scan_id) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  flags_[std::string(scan_id)] = flag;
  return flag;
}

void CancelRegistry::unregister_flag(std::string_view scan_id, const CancelFlag& flag) {
  std::lock_guard lock(mutex_);
  auto it = flags_.find(std::string(scan_id));
  if (it != flags_.end() && it->second == flag) flags_.erase(it);
}

void CancelRegistry::cancel(std::string_view scan_id) {
  std::lock_guard lock(mutex_);
  auto it = flags_.find(std::string(scan_id));
  // Relaxed is enough here because the flag carries no other data with it; a run only checks it
  // through is_cancelled.
  if (it != flags_.end()) it->second->store(true, std::memory_order_relaxed);
}

bool CancelRegistry::holds_for_testing(std::string_view scan_id) const {
  std::lock_guard lock(mutex_);
  return flags_.count(std::string(scan_id)) != 0;
}

CancelRegistry& disk_scans() {
  // Built on the first call, with thread-safe initialization guaranteed by the language.
  static CancelRegistry registry;
  return registry;
}

CancelRegistry& cleanup_scans() {
  static CancelRegistry registry;
  return registry;
}

CancelRegistry& common_scans() {
  static CancelRegistry registry;
  return registry;
}

}  // namespace orvane
