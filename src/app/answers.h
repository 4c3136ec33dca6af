#pragma once
// The JSON of the records the commands' answers carry, in the field order of each record; the
// workers below know no answer's form. Two answers are made elsewhere: a plain value (a path, a flag,
// null, the volume's two numbers) by its adapter, and the reclaim history by
// reclaim_history_json, since that answer is the history file's content and its form is the file's.
// The window's own calls (shell:*) are no commands of the table and are answered by the shell.
#include <vector>

#include "analyses/treemap.h"
#include "cleanup/cleanup_scan.h"
#include "cleanup/docker.h"
#include "cleanup/xcode.h"
#include "common/json.h"
#include "removal/remove_paths.h"

namespace orvane {

// `TreeNode`: {name, path, size, is_dir, children}.
json to_json(const TreemapNode& node);
// `CleanupItem`: {path, name, category, group, safety, reason, size, paths}.
json to_json(const CleanupItem& item);
json to_json(const XcodeUsage& usage);
json to_json(const SimulatorCleanupResult& result);
json to_json(const DockerUsage& usage);
json to_json(const DockerPruneResult& result);
// `RemovalResult`: {path, ok, error}, error null after a removal that succeeded.
json to_json(const RemovalResult& result);

template <class T>
json to_json(const std::vector<T>& records) {
  json out = json::array();
  for (const T& r : records) out.push_back(to_json(r));
  return out;
}

}  // namespace orvane
