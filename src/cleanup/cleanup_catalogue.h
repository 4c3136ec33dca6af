#pragma once
// The fixed catalogue of directories that can be removed and rebuilt or downloaded again, and the
// rule that decides which kind (if any) a directory is. Matching looks at the directory's own name,
// its parent's name and its path, and only then asks the file system about marker files next to it
// or inside it.
#include <array>
#include <string_view>

namespace orvane {

struct CleanupKind {
  std::string_view id;
  std::string_view group;
  std::string_view safety;
  std::string_view reason;
};

// The file-system side of matching, behind a seam so that tests can record which markers are asked
// for and in which order. Paths are the directory's raw bytes.
class MarkerProbe {
 public:
  virtual ~MarkerProbe() = default;
  // An object named `marker` exists in the parent of `dir`; false for a path without a parent.
  virtual bool sibling_exists(std::string_view dir, std::string_view marker) const = 0;
  // An object named `marker` exists inside `dir`.
  virtual bool child_exists(std::string_view dir, std::string_view marker) const = 0;
};

// Asks the live file system. Existence follows symbolic links (a dangling link is absent) and any
// error counts as absent.
const MarkerProbe& live_marker_probe();

// What a rule looks at: the directory's own facts, found once before any rule, and the probes.
struct CleanupSubject {
  std::string_view path;
  std::string_view name;
  std::string_view parent;  // the parent's name; empty when the parent has none
  bool xcode;               // the path runs through "/Library/Developer/Xcode/"
  const MarkerProbe& probe;

  bool sibling(std::string_view marker) const { return probe.sibling_exists(path, marker); }
  bool child(std::string_view marker) const { return probe.child_exists(path, marker); }
  bool path_has(std::string_view part) const { return path.find(part) != std::string_view::npos; }
};

// A kind and the rule that claims a directory for it, side by side: adding a kind is adding a row.
// Within a rule the in-memory tests come first and the probes last, each probe only while the
// outcome is still open.
struct CleanupRule : CleanupKind {
  bool (*holds)(const CleanupSubject& dir);
};

inline constexpr std::size_t kCleanupKindCount = 28;

// In rule order: the rule of cleanup_kinds[k] is tested before that of cleanup_kinds[k + 1], and
// the first that holds decides.
extern const std::array<CleanupRule, kCleanupKindCount> cleanup_kinds;

// The first kind whose rule holds for the directory at `path`, or nullptr.
const CleanupKind* match_cleanup_kind(std::string_view path, const MarkerProbe& probe = live_marker_probe());

}  // namespace orvane
