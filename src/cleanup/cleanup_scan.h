#pragma once
// The cleanup scan: every directory of the scanned root is put to the catalogue, the outermost
// matches are kept and sized from the tree, and the bytecode caches of one repository become one
// item. The list is the command's value; "cleanup:tick" reports progress while it runs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "cleanup/cleanup_catalogue.h"
#include "common/result.h"
#include "scan/scan_run.h"
#include "scan/scan_tree.h"

namespace orvane {

inline constexpr const char* kCleanupInterruptedText = "정리 스캔이 중단되었습니다: ";

struct CleanupItem {
  std::string path;
  std::string name;
  std::string category;
  std::string group;
  std::string safety;
  std::string reason;
  std::uint64_t size = 0;
  std::vector<std::string> paths;
};

// `path` and the member paths are raw bytes; the item carries them as lossy UTF-8 text, and copies
// the four texts of `kind`.
CleanupItem make_cleanup_item(std::string_view path, const CleanupKind& kind, std::uint64_t size,
                              const std::vector<std::string>& member_paths);

// One matched directory during a run.
struct CleanupCandidate {
  std::string path;
  std::uint32_t entry;  // position in the scanned tree
  const CleanupKind* kind;
};

// Ascending and stable, by path component, each component by its unsigned bytes, so that a
// directory's descendants directly follow it.
void sort_candidates_by_path(std::vector<CleanupCandidate>& candidates);

// The items under `root` in the tree, in the order of their paths, the merged bytecode caches of a
// repository after the rest. Nothing is offered that the removal would refuse, judged against the
// home folder `home`. Each item is handed to `found` as well, when it is made. A cancelled run
// ends with the items made so far.
std::vector<CleanupItem> find_cleanup_candidates(const ScanTree& tree, std::string_view root, std::string_view home,
                                                 const CancelFlag& cancel,
                                                 const std::function<void(const CleanupItem&)>& found);

// The worker of scan_cleanup: ticks, then the items as the command's value, or the error of an
// unknown home folder or an unreadable root.
Expected<std::vector<CleanupItem>> scan_cleanup_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
