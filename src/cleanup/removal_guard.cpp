#include "cleanup/removal_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/path.h"
#include "common/sys_error.h"

namespace orvane {

namespace {

// A home folder the guard can compare against: an absolute path. Anything else would make "inside
// the home folder" depend on the working directory.
bool usable_home(std::string_view home) { return !home.empty() && home.front() == '/'; }

// The first three tests, shared by every command: the item exists, is not a link, and resolves.
// The path is normalised first so that "link/" or "link/." reaches lstat as the link itself rather
// than as the folder it points to. A NUL byte would silently cut the path short at the system call.
Expected<ApprovedItem> look_up(std::string_view path, const char* link_text) {
  if (path.find('\0') != std::string_view::npos) return Failure{kNotFoundText};
  std::string normal = normalize_path(path);
  struct stat st;
  if (normal.empty() || lstat(normal.c_str(), &st) != 0) return Failure{kNotFoundText};
  if (S_ISLNK(st.st_mode)) return Failure{link_text};
  char* resolved = realpath(normal.c_str(), nullptr);
  if (!resolved) return Failure{kResolveFailedPrefix + system_error_text(errno)};
  ApprovedItem item;
  item.canonical = resolved;
  std::free(resolved);
  item.device = st.st_dev;
  item.inode = st.st_ino;
  item.directory = S_ISDIR(st.st_mode);
  return item;
}

// An area is refused when the item lies inside it and also when the item contains it, for removing
// Library would remove Library/Application Support with it.
bool touches_protected_area(std::string_view canonical, std::string_view home) {
  for (const std::string& area : protected_paths(home)) {
    if (path_within(canonical, area) || path_within(area, canonical)) return true;
  }
  return false;
}

// A ".git" entry directly inside, read following links: a folder, a file, or a link to an existing
// item marks a repository root; a dangling link does not.
bool holds_git_entry(const std::string& canonical) {
  struct stat st;
  return stat(join_path(canonical, ".git").c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> protected_paths(std::string_view home) {
  std::vector<std::string> out;
  out.reserve(std::size(kProtectedAreas));
  for (std::string_view area : kProtectedAreas) out.push_back(join_path(home, area));
  return out;
}

Expected<ApprovedItem> approve_deletable(std::string_view path, std::string_view home) {
  auto item = look_up(path, kLinkNotDeletedText);
  if (!item) return item;
  const std::string& canonical = item->canonical;
  if (!usable_home(home)) return Failure{kOutsideHomeDeleteText};
  if (path_equal(canonical, home)) return Failure{kHomeItselfText};
  if (!path_within(canonical, home)) return Failure{kOutsideHomeDeleteText};
  if (touches_protected_area(canonical, home)) return Failure{kProtectedText};
  if (holds_git_entry(canonical)) return Failure{kGitRootText};
  return item;
}

std::optional<std::string> check_deletable(std::string_view path, std::string_view home) {
  auto item = approve_deletable(path, home);
  if (item) return std::nullopt;
  return item.error();
}

Expected<ApprovedItem> approve_home_file(std::string_view path, std::string_view home) {
  auto item = look_up(path, kLinkNotMovedText);
  if (!item) return item;
  if (!usable_home(home) || !path_within(item->canonical, home)) return Failure{kOutsideHomeMoveText};
  if (item->directory) return Failure{kSingleFileText};
  return item;
}

Expected<ApprovedItem> approve_xcode_item(std::string_view path, std::string_view home) {
  auto item = look_up(path, kLinkNotMovedText);
  if (!item) return item;
  if (!usable_home(home)) return Failure{kOutsideXcodeText};
  const std::string xcode = join_path(home, "Library/Developer/Xcode");
  const std::string caches = join_path(home, "Library/Developer/CoreSimulator/Caches");
  if (!path_within(item->canonical, xcode) && !path_within(item->canonical, caches))
    return Failure{kOutsideXcodeText};
  return item;
}

std::optional<std::string> recheck_approved(const ApprovedItem& item) {
  struct stat st;
  if (lstat(item.canonical.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_dev != item.device ||
      st.st_ino != item.inode)
    return std::string(kNotFoundText);
  return std::nullopt;
}

}  // namespace orvane
