// What the cleanup scan and the project finder offer is what the removal approves: on a home
// generated with every kind of project in every kind of place, each listed folder passes the guard
// and is then removed without a refusal, while the traps (inside the home Trash, in protected areas,
// itself a repository root, a cache holding a repository) are listed by neither.
#include <algorithm>
#include <climits>
#include <set>

#include "removal/removal_fixture.h"
#include "support/deep_tree.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// A project of each kind, by the files that make it one and the artefact folder both lists offer.
struct ProjectKind {
  const char* name;
  std::vector<const char*> markers;  // files, or folders with a trailing '/'
  const char* artefact;
};

const ProjectKind kKinds[] = {
    {"node", {"package.json"}, "node_modules"},
    {"rust", {"Cargo.toml"}, "target"},
    {"web", {"package.json"}, "build"},
    {"py", {".git/"}, "__pycache__"},
};

// Where a project stands, and whether its artefact may be offered there.
struct Location {
  const char* name;
  std::string folder;  // relative to the home; "deep" lies below a chain past the path limit
  bool offered;
  bool artefact_is_repository = false;
};

class ListedItemsApproved : public RemovalTest {
 protected:
  std::set<std::string> cleanup_listed() {
    std::set<std::string> out;
    for (const auto& item : scan_home())
      for (const auto& p : item["paths"]) out.insert(p.get<std::string>());
    return out;
  }
  std::set<std::string> projects_listed() {
    json args = json::object();
    args["scanId"] = "project-1";
    args["root"] = H("");
    args["force"] = true;
    harness_.clear_events();
    auto r = harness_.call("scan_projects", args.dump());
    EXPECT_TRUE(r.ok) << r.error;
    std::set<std::string> out;
    for (const auto& project : harness_.events_named("project:item"))
      for (const auto& c : project["categories"]) out.insert(c["path"].get<std::string>());
    return out;
  }

  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace

TEST_F(ListedItemsApproved, EveryListedItemIsApprovedAndRemoved) {
  const std::string deep_base = mkdir("deep");
  DeepChain chain(deep_base, PATH_MAX + 300);
  const std::string deep = chain.bottom().substr(H("").size() + 1);
  const Location locations[] = {
      {"an ordinary folder", "work", true},
      {"a folder past the path limit", deep, true},
      {"the home Trash", ".local/share/Trash/files", false},
      {"the documents", "Documents", false},
      {"the SSH keys", ".ssh", false},
      {"an artefact that is itself a repository root", "repos", false, true},
  };
  std::set<std::string> want_cleanup = {H(".local/share/Trash"), H(".cache/tool/node_modules")};
  std::set<std::string> want_projects = {H(".cache/tool/node_modules")};
  std::set<std::string> traps;
  // Below the chain the whole path is too long for the fixture's helpers, which go by path.
  auto put = [&](const std::string& rel, const std::string& text) {
    if (rel.starts_with(deep + "/"))
      chain.write(rel.substr(deep.size() + 1), text);
    else
      write(rel, text);
  };
  for (const auto& at : locations) {
    for (const auto& kind : kKinds) {
      const std::string project = at.folder + "/" + kind.name;
      for (std::string marker : kind.markers)
        put(project + "/" + marker + (marker.ends_with('/') ? "HEAD" : ""), "ref: refs/heads/main\n");
      put(project + "/" + kind.artefact + "/out.bin", std::string(5000, 'x'));
      if (at.artefact_is_repository) put(project + "/" + kind.artefact + "/.git/HEAD", "ref: refs/heads/main\n");
      const std::string artefact = H(project + "/" + kind.artefact);
      if (at.offered) {
        want_cleanup.insert(artefact);
        want_projects.insert(artefact);
      } else {
        traps.insert(artefact);
      }
    }
  }
  // A cache that holds a repository is not offered; a project inside it is.
  write(".cache/.git/HEAD", "ref: refs/heads/main\n");
  write(".cache/blob", "cached");
  write(".cache/tool/package.json", "{}");
  write(".cache/tool/node_modules/m.js", "x");
  traps.insert(H(".cache"));
  write("Documents/report.odt", "keep");

  const auto cleanup = cleanup_listed();
  const auto projects = projects_listed();
  for (const auto& listed : {cleanup, projects})
    for (const auto& path : listed) EXPECT_EQ(refusal_of(path, H("")), std::nullopt) << path;
  EXPECT_EQ(cleanup, want_cleanup);
  EXPECT_EQ(projects, want_projects);

  // Removed as the screens remove them: the projects' folders to the Trash, then what only the
  // cleanup offers (the Trash) for good.
  std::vector<std::string> to_trash(projects.begin(), projects.end());
  for (const auto& o : outcomes("trash_paths", to_trash)) EXPECT_TRUE(o.ok) << o.error;
  std::vector<std::string> to_delete;
  for (const auto& path : cleanup)
    if (!projects.count(path)) to_delete.push_back(path);
  for (const auto& o : outcomes("delete_paths", to_delete)) EXPECT_TRUE(o.ok) << o.error;
  // Emptying the Trash took what lay in it; every other trap stays.
  for (const auto& path : traps) {
    if (path.starts_with(H(".local/share/Trash"))) continue;
    EXPECT_TRUE(exists(path)) << path;
  }
  EXPECT_TRUE(exists(H("Documents/report.odt")));
  EXPECT_TRUE(exists(H(".cache/blob")));
}
