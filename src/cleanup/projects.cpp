#include "cleanup/projects.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "common/path.h"
#include "common/utf8.h"
#include "platform/deep_path.h"
#include "removal/removal_guard.h"
#include "scan/home_volume.h"
#include "scan/scan_tree.h"
#include "scan/walk_counters.h"

namespace orvane {

namespace {

struct ProjectKind {
  std::string_view kind;
  std::string_view label;
};

// Parallel to project_marker_files.
constexpr std::array<ProjectKind, 13> kMarkerKinds = {{
    {"rust", "Rust"},
    {"node", "Node.js"},
    {"go", "Go"},
    {"flutter", "Flutter/Dart"},
    {"swift", "Swift"},
    {"ios", "iOS/CocoaPods"},
    {"python", "Python"},
    {"python", "Python"},
    {"jvm", "JVM"},
    {"jvm", "JVM"},
    {"jvm", "JVM"},
    {"ruby", "Ruby"},
    {"php", "PHP"},
}};
constexpr ProjectKind kGitOnly = {"git", "Git 저장소"};

// Marker sets as bits: bit k for project_marker_files[k], and one bit for ".git".
using MarkerSet = std::uint16_t;
constexpr MarkerSet kGitBit = 1u << 13;

bool is_artifact_name(std::string_view name) {
  return std::find(project_artifact_dirs.begin(), project_artifact_dirs.end(), name) != project_artifact_dirs.end();
}

// True when the path passes through a folder with an artefact name, also above the root.
bool passes_through_artifact(std::string_view path) {
  for (std::string_view a : project_artifact_dirs) {
    for (std::size_t at = path.find(a); at != std::string_view::npos; at = path.find(a, at + 1)) {
      if (at > 0 && path[at - 1] == '/' && at + a.size() < path.size() && path[at + a.size()] == '/') return true;
    }
  }
  return false;
}

MarkerSet marker_bit(std::string_view name, bool is_dir) {
  if (is_dir) return name == ".git" ? kGitBit : 0;
  for (std::size_t k = 0; k < project_marker_files.size(); ++k)
    if (name == project_marker_files[k]) return static_cast<MarkerSet>(1u << k);
  return 0;
}

ProjectKind kind_of(MarkerSet markers) {
  for (std::size_t k = 0; k < kMarkerKinds.size(); ++k)
    if (markers & (1u << k)) return kMarkerKinds[k];
  return kGitOnly;
}

std::optional<std::uint64_t> modified_seconds(const std::string& path) {
  struct stat st;
  if (deep_stat(path, st, /*follow_last=*/true) != 0) return std::nullopt;
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

// The time of the repository's HEAD when the folder has one, else of the folder itself.
std::optional<std::uint64_t> last_activity(const std::string& folder) {
  std::string head = join_path(folder, ".git/HEAD");
  struct stat st;
  if (deep_stat(head, st, /*follow_last=*/true) == 0) return modified_seconds(head);
  return modified_seconds(folder);
}

// The folder's total and its artefact categories, in children order. The folder is taken by its
// position, never looked up by path again: a path lookup scans the siblings at every level, and
// with many projects side by side that made the pass quadratic.
// `removable` leaves out what the removal would refuse.
template <class Removable>
void add_children(const ScanTree& tree, std::uint32_t dir, const std::string& folder, const Removable& removable,
                  ProjectItem& item) {
  auto add = [&](std::string_view name, bool is_dir, std::uint64_t size) {
    item.total += size;
    if (!is_dir || size == 0 || !is_artifact_name(name)) return;
    std::string path = join_path(folder, name);
    if (removable(path)) item.categories.push_back({lossy_utf8(name), lossy_utf8(path), size});
  };
  if (dir == kNoEntry) {  // the tree's own root: its children are not a folder's batch
    for (const ChildEntry& child : tree.children_of(folder)) add(child.name, child.is_dir, child.size);
    return;
  }
  FolderRange range = tree.child_range(dir);
  if (range.first == kNoEntry) return;
  for (std::uint32_t k = range.first; k < range.first + range.count; ++k)
    add(tree.name(k), tree.is_dir(k), tree.is_dir(k) ? tree.dir_size_at(k) : tree.entry_size(k));
}

// "project:item": the run's payload with the item's fields.
json project_item_json(json out, const ProjectItem& item) {
  out["path"] = item.path;
  out["name"] = item.name;
  out["kind"] = item.kind;
  out["kind_label"] = item.kind_label;
  out["reclaimable"] = item.reclaimable;
  out["total"] = item.total;
  out["last_modified"] = item.last_modified ? json(*item.last_modified) : json(nullptr);
  json categories = json::array();
  for (const auto& c : item.categories) {
    json cat = json::object();
    cat["name"] = c.name;
    cat["path"] = c.path;
    cat["size"] = c.size;
    categories.push_back(std::move(cat));
  }
  out["categories"] = std::move(categories);
  return out;
}

}  // namespace

void sort_project_categories(std::vector<ProjectCategory>& categories) {
  std::stable_sort(categories.begin(), categories.end(),
                   [](const ProjectCategory& a, const ProjectCategory& b) { return a.size > b.size; });
}

void find_projects(const ScanTree& tree, std::string_view root, std::optional<std::string_view> home,
                   const CancelFlag& cancel, const std::function<void(const ProjectItem&)>& found) {
  // Project folders by tree position (kNoEntry: the tree's own root), in the order first found.
  std::vector<std::pair<std::uint32_t, MarkerSet>> projects;
  std::unordered_map<std::uint32_t, std::size_t> project_of;
  for (std::uint32_t i : tree.entries_within(root)) {
    // The name test first: it is cheap and rules out nearly every entry before a path is built.
    MarkerSet bit = marker_bit(tree.name(i), tree.is_dir(i));
    if (!bit || passes_through_artifact(tree.path(i))) continue;
    auto [at, added] = project_of.try_emplace(tree.parent(i), projects.size());
    if (added) projects.emplace_back(tree.parent(i), 0);
    projects[at->second].second |= bit;
  }
  if (is_cancelled(cancel)) return;

  // An artefact folder that the removal would refuse (in a protected area or a Trash, itself a
  // repository root, a mount point or holding one, or one a lookup could not decide) is no category,
  // so that what the list counts can be won back. Without a home folder nothing can be.
  std::optional<HomeGuard> guard;
  if (home) guard.emplace(*home);
  auto removable = [&guard](const std::string& path) { return guard && guard->offers(path); };
  for (const auto& [dir, markers] : projects) {
    if (is_cancelled(cancel)) break;
    std::string folder = dir == kNoEntry ? tree.root() : tree.path(dir);
    ProjectItem item;
    add_children(tree, dir, folder, removable, item);
    if (item.categories.empty()) continue;
    sort_project_categories(item.categories);
    for (const auto& c : item.categories) item.reclaimable += c.size;
    ProjectKind kind = kind_of(markers);
    item.path = lossy_utf8(folder);
    std::string_view last = path_last_component(folder);
    item.name = last.empty() ? item.path : lossy_utf8(last);
    item.kind = kind.kind;
    item.kind_label = kind.label;
    item.last_modified = last_activity(folder);
    found(item);
  }
}

Expected<bool> scan_projects_task(const ScanRequest& req, const AppHandle& app) {
  std::atomic<std::uint64_t> scanned{0}, projects{0}, reclaimable{0};
  ScanRun run(req, app);
  auto tick = run.counter_tick("project:tick",
                                {{"scanned", &scanned}, {"projects", &projects}, {"reclaimable", &reclaimable}});
  auto tree = run.begin({kProjectsInterruptedText}, tick, count_files_into(scanned));
  if (!tree) return Failure{tree.error()};
  scanned.store((*tree)->file_count(), std::memory_order_relaxed);

  auto home = home_folder();
  find_projects(**tree, req.root, home ? std::optional<std::string_view>(*home) : std::nullopt, req.cancel,
                [&](const ProjectItem& item) {
                  projects.fetch_add(1, std::memory_order_relaxed);
                  reclaimable.fetch_add(item.reclaimable, std::memory_order_relaxed);
                  app.emit("project:item", project_item_json(run.payload(), item));
                });
  run.stop();

  json done = run.payload();
  done["projects"] = projects.load(std::memory_order_relaxed);
  done["reclaimable"] = reclaimable.load(std::memory_order_relaxed);
  run.done("project:done", std::move(done));
  return true;
}

}  // namespace orvane
