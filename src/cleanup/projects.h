#pragma once
// The project finder: folders below the root that hold a repository or a project manifest and,
// directly inside them, rebuildable artefact folders. One "project:item" per such project, ticks
// while it runs and "project:done" at the end; it removes nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "scan/scan_run.h"
#include "scan/scan_tree.h"

namespace orvane {

inline constexpr const char* kProjectsInterruptedText = "프로젝트 스캔이 중단되었습니다: ";

// Folder names that count as rebuildable artefacts: nothing below them takes part in finding
// projects, and a project's direct child folders of these names are its categories.
inline constexpr std::array<std::string_view, 18> project_artifact_dirs = {
    "node_modules", "target", "build",   "dist", ".next",    ".turbo",      ".nuxt", ".svelte-kit", ".output",
    ".parcel-cache", ".angular", ".dart_tool", ".build", "Pods", "Carthage", "__pycache__", ".venv", "venv"};

// Manifest files, in the order in which they decide a project's kind.
inline constexpr std::array<std::string_view, 13> project_marker_files = {
    "Cargo.toml",     "package.json", "go.mod",       "pubspec.yaml",    "Package.swift", "Podfile", "pyproject.toml",
    "requirements.txt", "build.gradle", "build.gradle.kts", "pom.xml", "Gemfile",       "composer.json"};

struct ProjectCategory {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
};

struct ProjectItem {
  std::string path;
  std::string name;
  std::string kind;
  std::string kind_label;
  std::uint64_t reclaimable = 0;
  std::uint64_t total = 0;
  std::optional<std::uint64_t> last_modified;
  std::vector<ProjectCategory> categories;
};

// Largest first; equal sizes keep their order.
void sort_project_categories(std::vector<ProjectCategory>& categories);

// Hands `found` each project under `root` in the tree that has at least one artefact folder the
// removal would approve, judged against the home folder `home` (none: nothing can be won back, so
// no project is found), in the order the projects were first met. Stops once the run is cancelled.
void find_projects(const ScanTree& tree, std::string_view root, std::optional<std::string_view> home,
                   const CancelFlag& cancel, const std::function<void(const ProjectItem&)>& found);

// The worker of scan_projects: "project:item" for each project, ticks, and "project:done"; true when
// the run ended (also when cancelled), or the error of an unreadable root.
Expected<bool> scan_projects_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
