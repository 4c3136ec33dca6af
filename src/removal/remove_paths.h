#pragma once
// The work of trash_paths, delete_paths, trash_files and trash_xcode_paths: one guard test and one
// action per path, results in request order, and the scan cache emptied after the last path, since
// its trees may now list removed items.
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvane {

// One record per requested path: the path as sent, and nothing or the refusal or failure text.
struct RemovalResult {
  std::string path;
  std::optional<std::string> error;
};

// Each fails before it looks at any path, and leaves the scan cache alone, when the home folder is
// unknown or unusable ("HOME 환경변수를 찾을 수 없습니다.").
Expected<std::vector<RemovalResult>> trash_paths(const std::vector<std::string>& paths);
Expected<std::vector<RemovalResult>> delete_paths(const std::vector<std::string>& paths);
// Single files inside the home folder.
Expected<std::vector<RemovalResult>> trash_files(const std::vector<std::string>& paths);
// Items inside the home folder's Xcode folder or simulator caches.
Expected<std::vector<RemovalResult>> trash_xcode_paths(const std::vector<std::string>& paths);

}  // namespace orvane
