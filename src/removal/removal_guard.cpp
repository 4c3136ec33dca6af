#include "removal/removal_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/path.h"
#include "common/sys_error.h"
#include "common/unique_fd.h"
#include "common/utf8.h"
#include "platform/deep_path.h"
#include "platform/dir_reader.h"
#include "platform/held_folder.h"
#include "platform/lookup_fault.h"
#include "platform/protected_areas.h"
#include "platform/trash.h"
#include "removal/removal_tree.h"

namespace orvane {

namespace {

using platform::Lookup;
using platform::looked_up;

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

Failure resolve_failed(int err) { return Failure{kResolveFailedPrefix + system_error_text(err)}; }

// How many entries of the folder read as `text` once their bytes become text: 0 with the count, or
// the errno of a folder that could not be listed (whole: a listing that fails part-way counts none).
int entries_reading_as(const std::string& folder, std::string_view text, std::size_t& count) {
  count = 0;
  const int fd = deep_open(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -fd;
  const UniqueFd dir(fd);
  std::vector<std::string> names;
  if (int err = platform::list_names(dir.get(), names)) return err;
  for (const std::string& name : names)
    if (lossy_utf8(name) == text) ++count;
  return 0;
}

// A path text holding U+FFFD may stand for a name with invalid bytes as well as for the literal
// character; when a folder on the way holds more than one entry of that text, the page's choice
// cannot be told apart, and acting on one of them would be a guess. So would acting where such a
// folder cannot be listed. 0 with the answer, or the errno.
int ambiguous_text(const std::string& normal, bool& ambiguous) {
  ambiguous = false;
  if (normal.find(kReplacementChar) == std::string::npos) return 0;
  std::string folder;
  for (std::string_view comp : path_components(normal)) {
    if (comp.find(kReplacementChar) != std::string_view::npos) {
      std::size_t count = 0;
      int err = entries_reading_as(folder.empty() ? std::string(".") : folder, comp, count);
      if ((err = looked_up(Lookup::item_names, err))) return err;
      if (count > 1) {
        ambiguous = true;
        return 0;
      }
    }
    folder = join_path(folder, comp);
  }
  return 0;
}

// ".." taken as text, as a program that joins a configured folder with names would take it.
std::string lexical(std::string_view path) {
  return normalize_path(std::filesystem::path(std::string(path)).lexically_normal().string());
}

// The first three tests, shared by every command: the item exists, is not a link, and resolves.
// The path is normalised first so that "link/" or "link/." reaches the lookup as the link itself
// rather than as the folder it points to. A NUL byte would silently cut the path short at the system
// call. The path as sent is resolved once: the folder that holds the item is opened, and the item's
// status, its resolved spelling and the climb to its place all come from that one descriptor (a path
// that names no entry of a folder, such as one ending in "..", is opened whole instead, a final link
// not followed). A folder is also held itself, in `held`, so that names inside it are looked up from
// it. `place` is where the item is, with the folders above it as the system holds them.
Expected<ApprovedItem> look_up(std::string_view path, const char* link_text, platform::Place& place, UniqueFd& held) {
  if (path.find('\0') != std::string_view::npos) return Failure{kNotFoundText};
  std::string normal = normalize_path(path);
  platform::EntryStatus st;
  platform::HeldEntry entry;
  const bool in_folder = platform::held_in_folder(normal);
  int status_err = normal.empty() ? ENOENT
                   : in_folder    ? platform::hold_entry_in_folder(normal, entry)
                                  : platform::hold_entry(normal, held, st);
  if (in_folder) st = entry.status;
  // An item whose status reads but that cannot be held (no descriptor left) is there, undecided.
  struct stat seen;
  if (status_err && !normal.empty() && deep_stat(normal, seen, /*follow_last=*/false) == 0)
    return resolve_failed(status_err);
  if (looked_up(Lookup::item_status, status_err)) return Failure{kNotFoundText};
  bool ambiguous = false;
  if (int err = ambiguous_text(normal, ambiguous)) return resolve_failed(err);
  if (ambiguous) return Failure{kNotFoundText};
  if (S_ISLNK(st.mode)) return Failure{link_text};
  // The place resolves the path as realpath would (the part past the system's limit, if any, one
  // folder at a time, none of them a link).
  const int place_err = in_folder ? platform::place_of_entry(entry, place) : platform::place_of_held(normal, held.get(), place);
  if (int err = looked_up(Lookup::item_place, place_err)) return resolve_failed(err);
  ApprovedItem item;
  item.canonical = place.path;
  // Something else stands there now than what was looked at first.
  if (!platform::same_identity(place.self(), st)) return Failure{kNotFoundText};
  if (in_folder && S_ISDIR(st.mode)) {
    const int err = platform::hold_folder(entry.folder.get(), entry.name.c_str(), platform::Hold::pass, held);
    if (err == ENOENT || err == ENOTDIR || err == ELOOP) return Failure{kNotFoundText};
    if (err) return resolve_failed(err);
    platform::EntryStatus opened;
    if (int e = platform::entry_status(held.get(), "", opened)) return resolve_failed(e);
    if (!platform::same_identity(opened, st)) return Failure{kNotFoundText};
  }
  item.device = st.device;
  item.inode = st.inode;
  item.directory = S_ISDIR(st.mode);
  return item;
}

// A ".git" entry directly inside the held folder, read following links: a folder, a file, or a link
// to an existing item marks a repository root; a dangling link does not. Looked up from the folder's
// descriptor, so that the lookup is as short as the name, whatever the length of the folder's path.
int holds_git_entry(const UniqueFd& held, bool& found) {
  return looked_up(Lookup::git_entry, platform::entry_present(held.get(), ".git", found));
}

// Where `path` leads when it is itself a link; nothing when it is none, or leads nowhere.
std::optional<std::string> resolved_link(const std::string& path) {
  platform::DirEntry entry;
  if (platform::describe_path(path, {}, entry) != 0 || !entry.is_symlink()) return std::nullopt;
  platform::Place target;
  if (platform::place_of(path, target) != 0) return std::nullopt;
  return target.path;
}

}  // namespace

// The home folder as spelled and as resolved: a path inside either is inside the home folder, so a
// home reached through a link works in both spellings. A home whose place cannot be looked up leaves
// every question about it undecided.
class HomeGuard::Home {
 public:
  explicit Home(std::string_view home) : spellings_{std::string(home)} {
    error_ = looked_up(Lookup::home_place, platform::place_of(home, place_));
    if (!error_ && !path_equal(place_.path, home)) spellings_.push_back(place_.path);
  }
  int error() const { return error_; }
  bool is(const platform::Place& item) const {
    for (const auto& s : spellings_)
      if (path_equal(item.path, s)) return true;
    return platform::same_identity(item.self(), place_.self());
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
  int error_ = 0;
};

bool usable_home(std::string_view home) {
  if (home.empty() || home.front() != '/' || home.find('\0') != std::string_view::npos) return false;
  if (normalize_path(home) == "/" || lexical(home) == "/") return false;
  // A home that resolves to "/" is no home either; one that does not resolve is judged by the guard,
  // which then refuses every path it cannot place.
  platform::Place place;
  return platform::place_of(home, place) != 0 || place.path != "/";
}

bool refused_for_mount(const platform::EntryStatus& item, const platform::EntryStatus& parent,
                       std::string_view canonical, const platform::MountTable& mounts) {
  return crosses_mount(item, parent) || mounts.at_or_below(canonical);
}

bool refused_for_mount(const platform::Place& place, const platform::MountTable& mounts) {
  return mounts.error() || place.chain.size() < 2 ||
         refused_for_mount(place.chain[0], place.chain[1], place.path, mounts);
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
      // An area that does not exist holds nothing; one that cannot be looked up might be anywhere.
      const int err = looked_up(Lookup::area_place, platform::place_of(spelling, place));
      if (err && err != ENOENT && err != ENOTDIR && !error_) error_ = err;
      if (err || (home_placed && home_place.passes_through(place.self()))) continue;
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

HomeGuard::HomeGuard(std::string_view home)
    : home_(home), user_(getuid()), usable_(usable_home(home)), home_folder_(std::make_unique<Home>(home)) {
  trash_error_ = platform::home_trash_place(home, home_trash_);
}

HomeGuard::~HomeGuard() = default;

const ProtectedAreas& HomeGuard::areas() const {
  if (!areas_) areas_.emplace(home_);
  return *areas_;
}

Expected<platform::TrashSpot> HomeGuard::trash_spot(const platform::Place& place) const {
  if (trash_error_) return resolve_failed(trash_error_);
  return platform::trash_spot(place, home_trash_ ? &*home_trash_ : nullptr, user_);
}

namespace {

// An item in a Trash is never moved to the Trash again, one of the user's cans is emptied instead of
// removed, and one directly in a can's files/ takes its record along when it is deleted.
void note_trash(ApprovedItem& item, const platform::Place& place, const platform::TrashSpot& spot) {
  if (spot.kind == platform::TrashSpot::none) return;
  const bool own = spot.kind == platform::TrashSpot::own_can;
  item.trash_folder = own && spot.level == 0 && item.directory;
  item.in_trash = !item.trash_folder;
  if (own && spot.level == 2 && place.names[1] == "files")
    item.trash_record = join_path(path_parent(path_parent(place.path)), "info/" + place.names[0] + ".trashinfo");
}

}  // namespace

Expected<ApprovedItem> HomeGuard::judge_deletable(std::string_view path, platform::Place& place) const {
  UniqueFd held;
  auto item = look_up(path, kLinkNotDeletedText, place, held);
  if (!item) return item;
  if (!usable_) return Failure{kOutsideHomeDeleteText};
  const Home& home = *home_folder_;
  if (home.error()) return resolve_failed(home.error());
  if (home.is(place)) return Failure{kHomeItselfText};
  if (!home.holds(item->canonical)) return Failure{kOutsideHomeDeleteText};
  // An area is refused when the item lies inside it and also when the item contains it, for
  // removing Library would remove Library/Application Support with it.
  const ProtectedAreas& protected_areas = areas();
  if (protected_areas.error()) return resolve_failed(protected_areas.error());
  if (protected_areas.covers(place) || protected_areas.holds(place)) return Failure{kProtectedText};
  // A volume's shared .Trash and the cans of other users are theirs to empty, never this user's to
  // remove.
  auto spot = trash_spot(place);
  if (!spot) return Failure{spot.error()};
  if (spot->kind == platform::TrashSpot::shared_folder) return Failure{kSharedTrashText};
  if (spot->kind == platform::TrashSpot::others_trash) return Failure{kOthersTrashText};
  if (item->directory) {
    bool git = false;
    if (int err = holds_git_entry(held, git)) return resolve_failed(err);
    if (git) return Failure{kGitRootText};
  }
  note_trash(*item, place, *spot);
  item->home = home_;
  item->mount_text = kMountRefusedText;
  return item;
}

Expected<ApprovedItem> HomeGuard::approve_deletable(std::string_view path) const {
  platform::Place place;
  return judge_deletable(path, place);
}

bool HomeGuard::offers(std::string_view path) const {
  platform::Place place;
  auto item = judge_deletable(path, place);
  if (!item || item->in_trash) return false;
  if (!mounts_) mounts_.emplace();
  return !refused_for_mount(place, *mounts_);
}

Expected<ApprovedItem> HomeGuard::judge_moved(std::string_view path, std::initializer_list<std::string_view> areas,
                                              const char* outside_text, const char* mount_text,
                                              bool single_file) const {
  platform::Place place;
  UniqueFd held;
  auto item = look_up(path, kLinkNotMovedText, place, held);
  if (!item) return item;
  if (!usable_) return Failure{outside_text};
  if (home_folder_->error()) return resolve_failed(home_folder_->error());
  bool inside = false;
  for (const std::string& spelling : home_folder_->spellings())
    for (std::string_view area : areas) inside = inside || path_within(item->canonical, join_path(spelling, area));
  if (!inside) return Failure{outside_text};
  if (single_file && item->directory) return Failure{kSingleFileText};
  auto spot = trash_spot(place);
  if (!spot) return Failure{spot.error()};
  note_trash(*item, place, *spot);
  item->home = home_;
  item->mount_text = mount_text;
  return item;
}

Expected<ApprovedItem> HomeGuard::approve_home_file(std::string_view path) const {
  return judge_moved(path, {""}, kOutsideHomeMoveText, kMountNotMovedText, /*single_file=*/true);
}

Expected<ApprovedItem> HomeGuard::approve_xcode_item(std::string_view path) const {
  return judge_moved(path, {"Library/Developer/Xcode", "Library/Developer/CoreSimulator/Caches"}, kOutsideXcodeText,
                     kOutsideXcodeText, /*single_file=*/false);
}

}  // namespace orvane
