#include "cleanup/removal_guard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/path.h"
#include "common/sys_error.h"
#include "common/utf8.h"
#include "platform/protected_areas.h"
#include "platform/trash.h"

namespace orvane {

namespace {

// A home folder the guard can compare against: an absolute path. Anything else would make "inside
// the home folder" depend on the working directory.
bool usable_home(std::string_view home) { return !home.empty() && home.front() == '/'; }

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// How many entries of the folder read as `text` once their bytes become text.
std::size_t entries_reading_as(const std::string& folder, std::string_view text) {
  std::size_t count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(dir))
      if (lossy_utf8(e->d_name) == text) ++count;
    closedir(dir);
  }
  return count;
}

// A path text holding U+FFFD may stand for a name with invalid bytes as well as for the literal
// character; when a folder on the way holds more than one entry of that text, the page's choice
// cannot be told apart, and acting on one of them would be a guess.
bool ambiguous_text(const std::string& normal) {
  if (normal.find(kReplacementChar) == std::string::npos) return false;
  std::string folder;
  for (std::string_view comp : path_components(normal)) {
    if (comp.find(kReplacementChar) != std::string_view::npos &&
        entries_reading_as(folder.empty() ? std::string(".") : folder, comp) > 1)
      return true;
    folder = join_path(folder, comp);
  }
  return false;
}

// The first three tests, shared by every command: the item exists, is not a link, and resolves.
// The path is normalised first so that "link/" or "link/." reaches lstat as the link itself rather
// than as the folder it points to. A NUL byte would silently cut the path short at the system call.
Expected<ApprovedItem> look_up(std::string_view path, const char* link_text) {
  if (path.find('\0') != std::string_view::npos) return Failure{kNotFoundText};
  std::string normal = normalize_path(path);
  struct stat st;
  if (normal.empty() || lstat(normal.c_str(), &st) != 0 || ambiguous_text(normal)) return Failure{kNotFoundText};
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
  ProtectedAreas areas(home);
  return areas.covers(canonical) || areas.holds(canonical);
}

std::optional<std::string> resolved_link(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  char* target = realpath(path.c_str(), nullptr);
  if (!target) return std::nullopt;
  std::string out = target;
  std::free(target);
  return out;
}

// A ".git" entry directly inside, read following links: a folder, a file, or a link to an existing
// item marks a repository root; a dangling link does not.
bool holds_git_entry(const std::string& canonical) {
  struct stat st;
  return stat(join_path(canonical, ".git").c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> protected_paths(std::string_view home) {
  std::vector<std::string> areas;
  for (std::string_view area : kProtectedAreas) areas.push_back(join_path(home, area));
  for (std::string& area : platform::native_protected_paths(home)) areas.push_back(std::move(area));
  std::vector<std::string> out;
  auto add = [&](std::string area) {
    if (area.empty() || path_within(home, area)) return;
    for (const auto& have : out)
      if (path_equal(have, area)) return;
    out.push_back(std::move(area));
  };
  for (std::string& area : areas) {
    auto target = resolved_link(area);
    add(std::move(area));
    if (target) add(std::move(*target));
  }
  return out;
}

ProtectedAreas::ProtectedAreas(std::string_view home)
    : areas_(protected_paths(home)), removable_(platform::native_removable_folders(home)) {}

bool ProtectedAreas::covers(std::string_view path) const {
  for (const auto& r : removable_)
    if (path_equal(path, r)) return false;
  for (const auto& a : areas_)
    if (path_within(path, a)) return true;
  return false;
}

bool ProtectedAreas::holds(std::string_view path) const {
  for (const auto& a : areas_)
    if (path_within(a, path)) return true;
  return false;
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
  item->trash_folder = item->directory && platform::is_trash_folder(canonical, home);
  item->home = home;
  item->outside_text = kOutsideHomeDeleteText;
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
  item->home = home;
  item->outside_text = kOutsideHomeMoveText;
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
  item->home = home;
  item->outside_text = kOutsideXcodeText;
  return item;
}


}  // namespace orvane
