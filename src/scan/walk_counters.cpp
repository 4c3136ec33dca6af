/*
 * Makes the progress hooks a walk calls from pool threads, each capturing its counters by
 * reference so that they must outlive the walk, and turns a reported directory into a tick's text.
 */
#include "scan/walk_counters.h"

#include "common/path.h"
#include "common/utf8.h"

namespace orvane {

WalkProgress count_files_and_bytes(WalkCounters& counters) {
  // The directory is ignored; each store replaces the total, since the walk passes running totals,
  // not increments.
  return [&counters](std::uint64_t files, std::uint64_t bytes, std::string_view) {
    counters.files.store(files, std::memory_order_relaxed);
    counters.bytes.store(bytes, std::memory_order_relaxed);
  };
}

WalkProgress count_files_bytes_and_dir(WalkCounters& counters) {
  return [&counters](std::uint64_t files, std::uint64_t bytes, std::string_view dir) {
    counters.files.store(files, std::memory_order_relaxed);
    counters.bytes.store(bytes, std::memory_order_relaxed);
    counters.dir.try_set(dir);
  };
}

WalkProgress count_files_into(std::atomic<std::uint64_t>& files) {
  return [&files](std::uint64_t total, std::uint64_t, std::string_view) {
    files.store(total, std::memory_order_relaxed);
  };
}

std::string relative_dir_text(std::string_view root, std::string_view dir) {
  // Drops as many leading components as the root has: root "/data" and "/data/a/b" give "a/b".
  if (dir.empty() || !path_within(dir, root)) return lossy_utf8(dir);
  auto dir_parts = path_components(dir);
  std::size_t skip = path_components(root).size();
  std::string out;
  for (std::size_t i = skip; i < dir_parts.size(); ++i) {
    if (!out.empty()) out.push_back('/');
    out.append(dir_parts[i]);
  }
  return lossy_utf8(out);
}

}  // namespace orvane
