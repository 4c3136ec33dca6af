#include "removal/remove_paths.h"

#include "removal/removal_actions.h"
#include "removal/removal_guard.h"
#include "removal/removal_steps.h"
#include "scan/home_volume.h"
#include "scan/scan_cache.h"

namespace orvane {

namespace {

using Approve = Expected<ApprovedItem> (HomeGuard::*)(std::string_view path) const;
using Act = std::optional<std::string> (*)(const ApprovedItem& item, platform::MountWatch& mounts);

// The home folder the guard compares against. An empty or relative value would make "inside the home
// folder" mean "inside the working directory", and one that is the root would take in every path of
// the system, so either counts as no home folder at all.
Expected<std::string> removal_home() {
  auto home = home_folder();
  if (!home) return home;
  if (!usable_home(*home)) return Failure{kHomeMissingText};
  return home;
}

Expected<std::vector<RemovalResult>> remove_each(const std::vector<std::string>& paths, Approve approve, Act act) {
  auto home = removal_home();
  if (!home) return Failure{home.error()};

  // The home, its Trash and the protected areas are looked up once per command, before its first
  // act; each path is looked up and judged against them when its turn comes, and each act checks
  // again right before it acts, against the mount table as it is then.
  const HomeGuard guard(*home);
  platform::MountWatch mounts;
  std::vector<RemovalResult> results;
  results.reserve(paths.size());
  for (const std::string& path : paths) {
    RemovalStep step;
    if (!step) {
      results.push_back({path, std::string(kStoppedForExitText)});
      continue;
    }
    auto item = (guard.*approve)(path);
    results.push_back({path, item ? act(*item, mounts) : std::optional<std::string>(item.error())});
  }
  clear_scan_cache();
  return results;
}

}  // namespace

Expected<std::vector<RemovalResult>> trash_paths(const std::vector<std::string>& paths) {
  return remove_each(paths, &HomeGuard::approve_deletable, trash_approved);
}

Expected<std::vector<RemovalResult>> delete_paths(const std::vector<std::string>& paths) {
  return remove_each(paths, &HomeGuard::approve_deletable, delete_approved);
}

Expected<std::vector<RemovalResult>> trash_files(const std::vector<std::string>& paths) {
  return remove_each(paths, &HomeGuard::approve_home_file, trash_approved);
}

Expected<std::vector<RemovalResult>> trash_xcode_paths(const std::vector<std::string>& paths) {
  return remove_each(paths, &HomeGuard::approve_xcode_item, trash_approved);
}

}  // namespace orvane
