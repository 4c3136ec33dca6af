// The system gives the spelling; the identities come from the folders themselves, climbing through ".."
// from the parent, which needs only the search right that reaching the place already took.
#include "platform/place.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "common/path.h"
#include "common/unique_fd.h"
#include "platform/deep_path.h"

namespace orvane::platform {

namespace {

constexpr int kClimbFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Far below the system's limit on the length of a path text ("../" per folder).
constexpr std::size_t kAnchorSteps = 256;

// The system names what it opened; realpath, which reads every component as a possible link, serves
// where /proc is not mounted.
int name_of(int fd, const std::string& path, std::string& out) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n > 0 && n < static_cast<ssize_t>(sizeof buf) && buf[0] == '/') {
    out.assign(buf, static_cast<std::size_t>(n));
    return 0;
  }
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return errno;
  out = r;
  std::free(r);
  return 0;
}

// The resolved spelling of `normal`, whose item `item` holds. Past the system's limit the leading
// part that fits is resolved; the lower folders are opened without following links later, so their
// names are already the real ones.
int resolve(const std::string& normal, int item, std::string& out) {
  if (normal.size() < PATH_MAX) return name_of(item, normal, out);
  std::size_t cut = normal.rfind('/', PATH_MAX - 1);
  if (cut == std::string::npos || cut == 0) return ENAMETOOLONG;
  std::string_view rest = std::string_view(normal).substr(cut + 1);
  for (std::string_view comp : path_components(rest))
    if (comp == "..") return ENAMETOOLONG;
  const std::string lead = normal.substr(0, cut);
  UniqueFd fd(open(lead.c_str(), O_PATH | O_CLOEXEC));
  if (!fd.ok()) return errno;
  if (int err = name_of(fd.get(), lead, out)) return err;
  out = join_path(out, rest);
  return 0;
}

// A path the system takes whole is opened whole, a final link followed; past its limit the path is
// reached folder by folder and its last entry is taken as it is, as the lower folders are.
int open_item(const std::string& normal) {
  return deep_open(normal, O_PATH | (normal.size() < PATH_MAX ? 0 : O_NOFOLLOW));
}

// The process's root folder as it was first read. A chain that has reached it is whole, for the
// root's ".." is the root itself; it is known by its mount as well, so that the same folder seen
// through another mount (another mount namespace's copy, a bind mount of "/") is climbed past as any
// other folder would be.
bool is_process_root(const EntryStatus& folder) {
  static const EntryStatus root = [] {
    EntryStatus st;
    return entry_status(AT_FDCWD, "/", st) == 0 ? st : EntryStatus{};
  }();
  return root.mount_id != 0 && folder.mount_id == root.mount_id && same_identity(folder, root);
}

// The chain and names of out.path, whose entry (for a path other than "/") is already out.chain[0]
// and whose folder `folder` holds: the folder itself, then the folders above it.
int climb_from(int folder, Place& out) {
  const auto comps = path_components(out.path);
  if (comps.empty() || comps.front() != "/") return EINVAL;
  EntryStatus st;
  if (int err = entry_status(folder, "", st)) return err;
  out.chain.push_back(st);
  // The folders above are read as "..", "../..", and so on from the held folder, each by its status
  // alone; every kAnchorSteps folders the climb holds the folder it has reached and goes on from it.
  int at = folder;
  UniqueFd anchor;
  std::string up;
  std::size_t steps = 0;
  while (out.chain.size() <= comps.size()) {
    if (out.chain.size() == comps.size() && is_process_root(out.chain.back())) break;
    if (steps == kAnchorSteps) {
      UniqueFd next(openat(at, up.c_str(), kClimbFlags));
      if (!next.ok()) return errno;
      anchor = std::move(next);
      at = anchor.get();
      up.clear();
      steps = 0;
    }
    up += up.empty() ? ".." : "/..";
    ++steps;
    EntryStatus above;
    if (int err = entry_status(at, up.c_str(), above)) return err;
    if (same_identity(above, out.chain.back()) && above.mount_id == out.chain.back().mount_id) break;
    out.chain.push_back(above);
  }
  // A folder renamed or replaced meanwhile shows as a chain that no longer fits the spelling.
  if (out.chain.size() != comps.size()) return EAGAIN;
  for (std::size_t level = 0; level < comps.size(); ++level) {
    std::string_view name = comps[comps.size() - 1 - level];
    out.names.emplace_back(name == "/" ? std::string_view() : name);
  }
  return 0;
}

// The spelling, chain and names of the item `item` holds, opened from `normal`. chain[0] is what the
// resolved spelling names now, for the caller to compare with the held item.
int place_from(const std::string& normal, int item, Place& out) {
  if (int err = resolve(normal, item, out.path)) return err;
  const auto comps = path_components(out.path);
  if (comps.empty() || comps.front() != "/") return EINVAL;
  if (comps.size() == 1) {
    UniqueFd root(open("/", kClimbFlags));
    if (!root.ok()) return errno;
    return climb_from(root.get(), out);
  }
  const int fd = deep_open(path_parent(out.path), kClimbFlags);
  if (fd < 0) return -fd;
  const UniqueFd folder(fd);
  const std::string name(comps.back());
  EntryStatus st;
  if (int err = entry_status(folder.get(), name.c_str(), st)) return err;
  out.chain.push_back(st);
  return climb_from(folder.get(), out);
}

}  // namespace

bool Place::mount_top(std::size_t level) const {
  if (level + 1 >= chain.size()) return true;
  const EntryStatus& here = chain[level];
  const EntryStatus& above = chain[level + 1];
  if (here.mount_root || here.device != above.device) return true;
  return here.mount_id != 0 && above.mount_id != 0 && here.mount_id != above.mount_id;
}

bool Place::passes_through(const EntryStatus& folder) const {
  for (const auto& st : chain)
    if (same_identity(st, folder)) return true;
  return false;
}

int place_of(std::string_view path, Place& out, UniqueFd* held) {
  out = Place();
  if (held) held->reset();
  if (path.find('\0') != std::string_view::npos) return EINVAL;
  const std::string normal = normalize_path(path);
  const int fd = open_item(normal);
  if (fd < 0) return -fd;
  UniqueFd item(fd);
  if (int err = place_from(normal, item.get(), out)) return err;
  // Renamed or replaced between the opening and the spelling's lookup.
  EntryStatus opened;
  if (int err = entry_status(item.get(), "", opened)) return err;
  if (!same_identity(opened, out.self())) return EAGAIN;
  if (held) *held = std::move(item);
  return 0;
}

int hold_entry(std::string_view path, UniqueFd& held, EntryStatus& status) {
  held.reset();
  if (path.find('\0') != std::string_view::npos) return EINVAL;
  const int fd = deep_open(path, O_PATH | O_NOFOLLOW);
  if (fd < 0) return -fd;
  held.reset(fd);
  return entry_status(fd, "", status);
}

int place_of_held(std::string_view path, int held, Place& out) {
  out = Place();
  return place_from(normalize_path(path), held, out);
}

bool held_in_folder(std::string_view normal) {
  const auto comps = path_components(normal);
  return comps.size() >= 2 && comps.front() == "/" && comps.back() != "." && comps.back() != "..";
}

int hold_entry_in_folder(std::string_view normal, HeldEntry& out) {
  out = HeldEntry();
  if (normal.find('\0') != std::string_view::npos || !held_in_folder(normal)) return EINVAL;
  const int fd = deep_open(path_parent(normal), kClimbFlags);
  if (fd < 0) return -fd;
  out.folder.reset(fd);
  out.path = normal;
  out.name = std::string(path_components(normal).back());
  return entry_status(out.folder.get(), out.name.c_str(), out.status);
}

int place_of_entry(const HeldEntry& entry, Place& out) {
  out = Place();
  std::string folder;
  if (int err = resolve(path_parent(entry.path), entry.folder.get(), folder)) return err;
  out.path = join_path(folder, entry.name);
  out.chain.push_back(entry.status);
  return climb_from(entry.folder.get(), out);
}

int entry_present(int dir_fd, const char* name, bool& present) {
  present = false;
  struct stat st;
  if (fstatat(dir_fd, name, &st, 0) == 0) {
    present = true;
    return 0;
  }
  return errno == ENOENT ? 0 : errno;
}

}  // namespace orvane::platform
