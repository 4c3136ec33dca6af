// The freedesktop.org Trash, written directly so that the move acts on the folder the removal guard
// checked: the item goes to the Trash of the user's data folder when it lies on the same mount, else
// to its volume's $topdir/.Trash/$uid or $topdir/.Trash-$uid, with a .trashinfo record that lets the
// desktop's file manager put it back. The directorysizes cache is left alone: it is optional, and an
// entry without its info file is ignored by its readers.
#include "platform/trash.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

#include "common/path.h"
#include "common/sys_error.h"
#include "common/unique_fd.h"
#include "platform/entry_status.h"
#include "platform/linux/folder_flags.h"
#include "platform/lookup_fault.h"
#include "platform/protected_areas.h"

namespace orvane::platform {

namespace {

// The Trash's folders are never listed here, only acted in by name, so none of them, nor any folder
// on the way, needs more than search permission (kPassDirFlags). The home Trash's own place is the
// user's setting and is reached following links.
constexpr int kFollowedDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Read each time: a process may become another user after it first looked (a test's child does).
std::string user_id_text(uid_t uid = getuid()) { return std::to_string(uid); }

// A Trash folder found or made for one move: its files/ and info/ folders, and the folder that
// relative original paths start from (empty for the home Trash, whose records hold absolute paths).
struct TrashDir {
  UniqueFd files;
  UniqueFd info;
  std::string topdir;
};

// files/ and info/ inside an open Trash folder, made when missing, never followed through a link.
int open_trash_subdirs(int trash_fd, TrashDir& out) {
  for (auto [name, fd] : {std::pair{"files", &out.files}, std::pair{"info", &out.info}}) {
    if (mkdirat(trash_fd, name, 0700) != 0 && errno != EEXIST) return errno;
    fd->reset(openat(trash_fd, name, kPassDirFlags));
    if (!fd->ok()) return errno;
  }
  return 0;
}

// The nearest existing folder on the way to `path`, so that the home Trash's mount is known before
// anything is made for it.
int status_of_nearest(std::string path, EntryStatus& out) {
  while (!path.empty()) {
    UniqueFd fd(open(path.c_str(), kFollowedDirFlags));
    if (fd.ok()) return entry_status(fd.get(), "", out);
    if (errno != ENOENT) return errno;
    path = path_parent(path);
  }
  return ENOENT;
}

bool same_mount(const EntryStatus& a, const EntryStatus& b) {
  if (a.device != b.device) return false;
  return a.mount_id == 0 || b.mount_id == 0 || a.mount_id == b.mount_id;
}

// The home Trash, when the item shares its mount. Its location is the user's own setting, so links
// on the way to it are followed, as every Trash implementation does.
int open_home_trash(std::string_view home, const EntryStatus& item, TrashDir& out, bool& applies) {
  const std::string dir = home_trash_dir(home);
  EntryStatus near;
  applies = false;
  if (int err = status_of_nearest(dir, near)) return err;
  if (!same_mount(near, item)) return 0;
  applies = true;
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return errno;
  UniqueFd trash(open(dir.c_str(), kFollowedDirFlags));
  if (!trash.ok()) return errno;
  return open_trash_subdirs(trash.get(), out);
}

// The top folder of the item's mount, found by climbing from its parent through ".." until the next
// step would leave the mount; `levels` counts the steps.
int find_topdir(int parent_fd, const EntryStatus& item, UniqueFd& top, std::size_t& levels) {
  top.reset(fcntl(parent_fd, F_DUPFD_CLOEXEC, 0));
  if (!top.ok()) return errno;
  levels = 0;
  EntryStatus here;
  if (int err = entry_status(top.get(), "", here)) return err;
  while (!here.mount_root) {
    UniqueFd up(openat(top.get(), "..", kPassDirFlags));
    if (!up.ok()) return errno;
    EntryStatus above;
    if (int err = entry_status(up.get(), "", above)) return err;
    if (!same_mount(above, item) || (above.device == here.device && above.inode == here.inode)) break;
    top = std::move(up);
    here = above;
    ++levels;
  }
  return 0;
}

// $topdir/.Trash/$uid when the administrator made a shared .Trash, else $topdir/.Trash-$uid, each
// taken only as the rule allows. Neither is made or used when it is the item itself or would lie
// inside it: the item would be moved into itself.
int open_volume_trash(int top_fd, const EntryStatus& item, TrashDir& out) {
  const uid_t me = getuid();
  const std::string uid = user_id_text(me);
  EntryStatus shared;
  if (entry_status(top_fd, ".Trash", shared) == 0 && holds_trash_cans(shared) && !same_identity(shared, item)) {
    UniqueFd base(openat(top_fd, ".Trash", kPassDirFlags));
    EntryStatus base_status, st;
    if (base.ok() && entry_status(base.get(), "", base_status) == 0 && same_identity(base_status, shared) &&
        !(entry_status(base.get(), uid.c_str(), st) == 0 && same_identity(st, item)) &&
        (mkdirat(base.get(), uid.c_str(), 0700) == 0 || errno == EEXIST)) {
      UniqueFd mine(openat(base.get(), uid.c_str(), kPassDirFlags));
      if (mine.ok() && entry_status(mine.get(), "", st) == 0 && is_trash_can_of(st, me) && !same_identity(st, item))
        return open_trash_subdirs(mine.get(), out);
    }
  }
  const std::string own = ".Trash-" + uid;
  EntryStatus st;
  if (entry_status(top_fd, own.c_str(), st) == 0 && same_identity(st, item)) return EINVAL;
  if (mkdirat(top_fd, own.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  UniqueFd mine(openat(top_fd, own.c_str(), kPassDirFlags));
  if (!mine.ok()) return errno;
  if (int err = entry_status(mine.get(), "", st)) return err;
  if (same_identity(st, item)) return EINVAL;
  if (!is_trash_can_of(st, me)) return EPERM;
  return open_trash_subdirs(mine.get(), out);
}

std::string trash_info_text(const std::string& original) {
  gchar* escaped = g_uri_escape_string(original.c_str(), "/", FALSE);
  std::string path = escaped;
  g_free(escaped);
  char date[32] = "";
  std::time_t now = std::time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + path + "\nDeletionDate=" + date + "\n";
}

int write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The n-th name tried for an item: its own, then a counter, then random suffixes, so that a Trash
// holding many items of one name does not need one try for each of them. The record is named after
// it with ".trashinfo" added, and that name must fit a file name too: a long name is shortened at a
// character boundary, keeping a short extension, so that a file whose own name is at the limit can
// still be trashed (its record keeps the whole original path).
std::string unique_name(const std::string& name, unsigned n) {
  std::string suffix;
  if (n >= 2 && n < 10) {
    suffix = "." + std::to_string(n);
  } else if (n >= 10) {
    static thread_local std::mt19937 random(std::random_device{}());
    char text[16];
    std::snprintf(text, sizeof text, ".%08x", static_cast<unsigned>(random()));
    suffix = text;
  }
  constexpr std::size_t kRecordSuffix = sizeof(".trashinfo") - 1;
  const std::size_t room = NAME_MAX - kRecordSuffix - suffix.size();
  if (name.size() <= room) return name + suffix;
  constexpr std::size_t kLongestKeptExtension = 16;
  std::string extension;
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestKeptExtension)
    extension = name.substr(dot);
  std::size_t keep = room - extension.size();
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + extension + suffix;
}

std::string failure(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + system_error_text(err);
}

}  // namespace

std::string home_trash_dir(std::string_view home) {
  return join_path(xdg_base_dir("XDG_DATA_HOME", home, ".local/share"), "Trash");
}

bool holds_trash_cans(const EntryStatus& shared) { return S_ISDIR(shared.mode) && (shared.mode & S_ISVTX); }

bool is_trash_can_of(const EntryStatus& folder, uid_t uid) { return S_ISDIR(folder.mode) && folder.owner == uid; }

bool may_be_trash_folder(std::string_view name, std::string_view parent_name) {
  const std::string uid = user_id_text();
  return name == "Trash" || name == ".Trash-" + uid || (parent_name == ".Trash" && name == uid);
}

namespace {

// `level` is on the same mount as the folder above it, which is the top folder of that mount.
bool directly_in_mount_top(const Place& place, std::size_t level) {
  return level + 1 < place.chain.size() && !place.mount_top(level) && place.mount_top(level + 1);
}

// The user a "$topdir/.Trash-$uid" is named for, when the name is one.
std::optional<uid_t> named_user(std::string_view name) {
  constexpr std::string_view prefix = ".Trash-";
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 10)
    return std::nullopt;
  unsigned long long uid = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    uid = uid * 10 + static_cast<unsigned>(c - '0');
  }
  if (uid > static_cast<uid_t>(-1)) return std::nullopt;
  return static_cast<uid_t>(uid);
}

// chain[level] is a volume's shared .Trash, by the rule. The folders above a place were reached
// through "..", so they are real folders, never links.
bool shared_folder_at(const Place& place, std::size_t level) {
  return level < place.chain.size() && place.names[level] == ".Trash" && holds_trash_cans(place.chain[level]) &&
         directly_in_mount_top(place, level);
}

}  // namespace

TrashSpot trash_spot(const Place& place, const Place* home_trash, uid_t me) {
  const std::string uid = user_id_text(me);
  for (std::size_t level = 0; level < place.chain.size(); ++level) {
    const EntryStatus& here = place.chain[level];
    const std::string_view name = place.names[level];
    if (home_trash && S_ISDIR(here.mode) && same_identity(here, home_trash->self())) return {TrashSpot::own_can, level};
    if (auto owner = named_user(name); owner && directly_in_mount_top(place, level) && is_trash_can_of(here, *owner))
      return {*owner == me ? TrashSpot::own_can : TrashSpot::others_trash, level};
    if (name == uid && shared_folder_at(place, level + 1) && !place.mount_top(level) && is_trash_can_of(here, me))
      return {TrashSpot::own_can, level};
    if (shared_folder_at(place, level)) return {level == 0 ? TrashSpot::shared_folder : TrashSpot::others_trash, level};
  }
  return {};
}

int home_trash_place(std::string_view home, std::optional<Place>& out) {
  out.reset();
  Place trash;
  const int err = looked_up(Lookup::trash_place, place_of(home_trash_dir(home), trash));
  if (err == ENOENT || err == ENOTDIR) return 0;
  if (err) return err;
  out = std::move(trash);
  return 0;
}

bool is_trash_can(const Place& place, std::string_view home) {
  std::optional<Place> trash;
  if (home_trash_place(home, trash)) return false;
  const TrashSpot spot = trash_spot(place, trash ? &*trash : nullptr, getuid());
  return spot.kind == TrashSpot::own_can && spot.level == 0;
}

bool is_trash_can(std::string_view path, std::string_view home) {
  Place place;
  return place_of(path, place) == 0 && is_trash_can(place, home);
}

int rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st;
  if (fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> move_to_trash_at(int parent_fd, const std::string& name, const std::string& path,
                                            std::string_view home) {
  EntryStatus item;
  if (int err = entry_status(parent_fd, name.c_str(), item)) return failure("Unable to trash", path, err);

  TrashDir trash;
  bool home_applies = false;
  int err = open_home_trash(home, item, trash, home_applies);
  if (!err && !home_applies) {
    UniqueFd top;
    std::size_t levels = 0;
    err = find_topdir(parent_fd, item, top, levels);
    if (!err) err = open_volume_trash(top.get(), item, trash);
    // Records in a volume's Trash hold the path relative to the volume's top folder.
    auto comps = path_components(path);
    std::string top_path = "/";
    for (std::size_t i = 1; i + 1 + levels < comps.size(); ++i) top_path = join_path(top_path, comps[i]);
    trash.topdir = top_path;
  }
  if (err) return failure("Unable to find or create trash directory for", path, err);

  std::string original = path;
  if (!trash.topdir.empty()) {
    std::string_view rest = std::string_view(path).substr(trash.topdir == "/" ? 1 : trash.topdir.size() + 1);
    original = std::string(rest);
  }
  const std::string info = trash_info_text(original);
  for (unsigned n = 1; n < 1000; ++n) {
    const std::string stored = unique_name(name, n);
    const std::string info_name = stored + ".trashinfo";
    // The exclusive trashinfo file reserves this name among compliant Trash implementations.
    UniqueFd record(openat(trash.info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
    if (!record.ok()) {
      if (errno == EEXIST) continue;
      return failure("Unable to create trash info file for", path, errno);
    }
    err = write_all(record.get(), info);
    record.reset();
    if (!err) err = rename_no_replace(parent_fd, name, trash.files.get(), stored);
    if (!err) return std::nullopt;
    unlinkat(trash.info.get(), info_name.c_str(), 0);
    if (err != EEXIST) return failure("Unable to trash", path, err);
  }
  return failure("Unable to trash", path, EEXIST);
}

}  // namespace orvane::platform
