#pragma once
// The category overview behind `scan_overview`: bytes and files per category, the largest folders
// directly under the root and the volume's totals, in one "overview:done".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/categories.h"
#include "common/result.h"
#include "scan/scan_run.h"
#include "scan/scan_tree.h"

namespace orvane {

struct CategoryFigures {
  Category category;
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};

struct TopFolder {
  std::string name;
  std::string path;
  std::uint64_t bytes = 0;
};

struct Overview {
  std::uint64_t scanned_bytes = 0;
  std::uint64_t files = 0;
  // In category order; a category seen only in files of 0 bytes has no row, as one never seen.
  std::vector<CategoryFigures> categories;
  std::vector<TopFolder> top_folders;  // at most eight, largest first
};

// The figures of the files under `root` in the tree.
Overview build_overview(const ScanTree& tree, std::string_view root);

// The worker: ticks, then "overview:done" with the figures and the volume's totals; true when the
// run ended (also when cancelled), or the error of an unreadable root.
Expected<bool> scan_overview_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
