#include "cleanup/removal_guard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "cleanup/removal_tree.h"
#include "common/path.h"
#include "common/sys_error.h"
#include "common/utf8.h"
#include "platform/protected_areas.h"
#include "platform/trash.h"

namespace orvane {

namespace {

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

// ".." taken as text, as a program that joins a configured folder with names would take it.
std::string lexical(std::string_view path) {
  return normalize_path(std::filesystem::path(std::string(path)).lexically_normal().string());
}

// The first three tests, shared by every command: the item exists, is not a link, and resolves.
// The path is normalised first so that "link/" or "link/." reaches lstat as the link itself rather
// than as the folder it points to. A NUL byte would silently cut the path short at the system call.
// `place` is where the item is, with the folders above it as the system holds them.
Expected<ApprovedItem> look_up(std::string_view path, const char* link_text, platform::Place& place) {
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
  if (int err = platform::place_of(item.canonical, place)) return Failure{kResolveFailedPrefix + system_error_text(err)};
  // Something else stands there now than what was looked at first.
  if (place.self().device != st.st_dev || place.self().inode != st.st_ino) return Failure{kNotFoundText};
  item.device = st.st_dev;
  item.inode = st.st_ino;
  item.directory = S_ISDIR(st.st_mode);
  return item;
}

// The home folder as spelled and as resolved: a path inside either is inside the home folder, so a
// home reached through a link works in both spellings.
class HomeFolder {
 public:
  explicit HomeFolder(std::string_view home) : spellings_{std::string(home)} {
    if (platform::place_of(home, place_) == 0) {
      placed_ = true;
      if (!path_equal(place_.path, home)) spellings_.push_back(place_.path);
    }
  }
  bool is(const platform::Place& item) const {
    for (const auto& s : spellings_)
      if (path_equal(item.path, s)) return true;
    return placed_ && platform::same_identity(item.self(), place_.self());
  }
  bool holds(std::string_view canonical) const {
    for (const auto& s : spellings_)
      if (path_within(canonical, s)) return true;
    return false;
  }
  const std::vector<std::string>& spellings() const { return spellings_; }

 private:
  std::vector<std::string> spellings_;
  platform::Place place_;
  bool placed_ = false;
};

// A ".git" entry directly inside, read following links: a folder, a file, or a link to an existing
// item marks a repository root; a dangling link does not.
bool holds_git_entry(const std::string& canonical) {
  struct stat st;
  return stat(join_path(canonical, ".git").c_str(), &st) == 0;
}

// An item inside a Trash can is never moved to the Trash again; one directly in its files/ takes
// its record along when it is deleted.
void note_trash(ApprovedItem& item, const platform::Place& place, std::string_view home) {
  std::size_t level = platform::trash_can_above(place, home);
  if (level == 0) return;
  item.in_trash = true;
  if (level == 2 && place.names[1] == "files")
    item.trash_record = join_path(path_parent(path_parent(place.path)), "info/" + place.names[0] + ".trashinfo");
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

}  // namespace

bool usable_home(std::string_view home) {
  if (home.empty() || home.front() != '/' || home.find('\0') != std::string_view::npos) return false;
  if (normalize_path(home) == "/" || lexical(home) == "/") return false;
  char* real = realpath(std::string(home).c_str(), nullptr);
  const bool root = real && std::string_view(real) == "/";
  std::free(real);
  return !root;
}

bool refused_for_mount(const platform::EntryStatus& item, const platform::EntryStatus& parent,
                       std::string_view canonical, const platform::MountTable& mounts) {
  return crosses_mount(item, parent) || mounts.at_or_below(canonical);
}

bool refused_for_mount(const platform::Place& place, const platform::MountTable& mounts) {
  return place.chain.size() < 2 || refused_for_mount(place.chain[0], place.chain[1], place.path, mounts);
}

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

ProtectedAreas::ProtectedAreas(std::string_view home) {
  platform::Place home_place;
  const bool home_placed = platform::place_of(home, home_place) == 0;
  for (const std::string& area : protected_paths(home)) {
    for (const std::string& spelling : {area, lexical(area)}) {
      // An area that is the home folder or holds it would protect the whole home.
      if (path_within(home, spelling)) continue;
      bool known = false;
      for (const auto& have : spelled_) known = known || path_equal(have, spelling);
      if (known) continue;
      spelled_.push_back(spelling);
      platform::Place place;
      if (platform::place_of(spelling, place) != 0 || (home_placed && home_place.passes_through(place.self())))
        continue;
      known = false;
      for (const auto& have : placed_) known = known || platform::same_identity(have.self(), place.self());
      if (!known) placed_.push_back(std::move(place));
    }
  }
  for (const std::string& folder : platform::native_removable_folders(home)) {
    platform::Place place;
    if (platform::place_of(folder, place) == 0) removable_.push_back(place.self());
  }
}

bool ProtectedAreas::covers(const platform::Place& place) const {
  for (const auto& r : removable_)
    if (platform::same_identity(place.self(), r)) return false;
  for (const auto& a : spelled_)
    if (path_within(place.path, a)) return true;
  for (const auto& a : placed_)
    if (place.passes_through(a.self())) return true;
  return false;
}

bool ProtectedAreas::holds(const platform::Place& place) const {
  for (const auto& a : spelled_)
    if (path_within(a, place.path)) return true;
  for (const auto& a : placed_)
    if (a.passes_through(place.self())) return true;
  return false;
}

Expected<ApprovedItem> approve_deletable(std::string_view path, std::string_view home) {
  platform::Place place;
  auto item = look_up(path, kLinkNotDeletedText, place);
  if (!item) return item;
  if (!usable_home(home)) return Failure{kOutsideHomeDeleteText};
  const HomeFolder home_folder(home);
  if (home_folder.is(place)) return Failure{kHomeItselfText};
  if (!home_folder.holds(item->canonical)) return Failure{kOutsideHomeDeleteText};
  // An area is refused when the item lies inside it and also when the item contains it, for
  // removing Library would remove Library/Application Support with it.
  const ProtectedAreas areas(home);
  if (areas.covers(place) || areas.holds(place)) return Failure{kProtectedText};
  if (holds_git_entry(item->canonical)) return Failure{kGitRootText};
  item->trash_folder = item->directory && platform::is_trash_can(place, home);
  note_trash(*item, place, home);
  item->home = home;
  item->mount_text = kMountRefusedText;
  return item;
}

std::optional<std::string> check_deletable(std::string_view path, std::string_view home) {
  auto item = approve_deletable(path, home);
  if (item) return std::nullopt;
  return item.error();
}

Expected<ApprovedItem> approve_home_file(std::string_view path, std::string_view home) {
  platform::Place place;
  auto item = look_up(path, kLinkNotMovedText, place);
  if (!item) return item;
  if (!usable_home(home) || !HomeFolder(home).holds(item->canonical)) return Failure{kOutsideHomeMoveText};
  if (item->directory) return Failure{kSingleFileText};
  note_trash(*item, place, home);
  item->home = home;
  item->mount_text = kMountNotMovedText;
  return item;
}

Expected<ApprovedItem> approve_xcode_item(std::string_view path, std::string_view home) {
  platform::Place place;
  auto item = look_up(path, kLinkNotMovedText, place);
  if (!item) return item;
  if (!usable_home(home)) return Failure{kOutsideXcodeText};
  bool inside = false;
  const HomeFolder home_folder(home);
  for (const std::string& spelling : home_folder.spellings()) {
    inside = inside || path_within(item->canonical, join_path(spelling, "Library/Developer/Xcode")) ||
             path_within(item->canonical, join_path(spelling, "Library/Developer/CoreSimulator/Caches"));
  }
  if (!inside) return Failure{kOutsideXcodeText};
  note_trash(*item, place, home);
  item->home = home;
  item->mount_text = kOutsideXcodeText;
  return item;
}

}  // namespace orvane
