#pragma once
// Process-wide maps from scan identifier to the run's cancellation flag, so that a cancel command
// on the main thread reaches a scan running on worker threads.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class CancelRegistry {
 public:
  // A fresh flag (false) stored under `scan_id`, replacing any earlier entry; the run that owned the
  // replaced flag keeps it but can no longer be cancelled.
  CancelFlag register_flag(std::string_view scan_id);
  // Removes the entry only while it still holds `flag`: a run that ends must not remove the entry
  // of a newer run that reused its identifier.
  void unregister_flag(std::string_view scan_id, const CancelFlag& flag);
  // Sets the flag of `scan_id` if it is registered; an unknown identifier is ignored.
  void cancel(std::string_view scan_id);

  // For tests alone: whether `scan_id` has an entry. Nothing of the program asks, for an entry left
  // behind changes no outcome (a later run of the identifier replaces it); it is only a leak, which
  // the tests of a run's end look for.
  bool holds_for_testing(std::string_view scan_id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, CancelFlag> flags_;
};

// The start_scan runs, the scan_cleanup runs, and the shared registry of the overview, treemap,
// large-file, duplicate and project scans: any of their five cancel commands cancels a run of any
// of the five kinds.
CancelRegistry& disk_scans();
CancelRegistry& cleanup_scans();
CancelRegistry& common_scans();

inline bool is_cancelled(const CancelFlag& flag) {
  return flag && flag->load(std::memory_order_relaxed);
}

}  // namespace orvane
