// Mounts below or at a removal target, in a private mount namespace: a bind mount of the same file
// system shares the device number with the home, so only mount ids tell it apart, and its contents
// are a folder elsewhere that removing a home path must never empty.
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

class RemovalMounts : public RemovalTest {
 protected:
  // The cleanup scan's offers and, with `projects`, the project finder's, as one sorted list of paths.
  std::vector<std::string> listed(bool projects) {
    std::vector<std::string> out;
    for (const auto& item : scan_home())
      for (const auto& p : item["paths"]) out.push_back(p.get<std::string>());
    if (!projects) return out;
    json args = json::object();
    args["scanId"] = "project-1";
    args["root"] = H("");
    args["force"] = true;
    harness_.clear_events();
    harness_.call("scan_projects", args.dump());
    for (const auto& project : harness_.events_named("project:item"))
      for (const auto& c : project["categories"]) out.push_back("project " + c["path"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : ", ") + s;
    return out;
  }

  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

enum class Kind { bind_folder, tmpfs, bind_file };

}  // namespace

TEST_F(RemovalMounts, AMountPointInsideOrGivenItselfIsRefusedBeforeAnythingIsRemoved) {
  struct Case {
    const char* name;
    Kind kind;
    std::string point_rel;             // where the mount goes
    std::vector<std::string> targets;  // what is asked for: the mount point itself and what holds it
  } cases[] = {
      {"bind mount of a folder elsewhere", Kind::bind_folder, "Library/Caches/app/mnt",
       {"Library/Caches/app/mnt", "Library/Caches/app", "Library/Caches"}},
      {"another file system", Kind::tmpfs, "Library/Caches/app/mnt", {"Library/Caches/app/mnt", "Library/Caches/app"}},
      {"bind mount of a file elsewhere", Kind::bind_file, "Library/Caches/app/blob",
       {"Library/Caches/app/blob", "Library/Caches/app"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("Library/Caches/app/file");
    std::string why;
    auto got = in_child(
        [&]() -> std::string {
          std::string point = c.kind == Kind::bind_file ? write(c.point_rel, "home") : mkdir(c.point_rel);
          std::string source = c.kind == Kind::bind_file ? scratch().write_text("elsewhere/blob", "outside")
                                                          : scratch().mkdir("elsewhere");
          if (c.kind == Kind::bind_folder) scratch().write_text("elsewhere/kept", "outside");
          int rc = c.kind == Kind::tmpfs ? mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m")
                                         : mount(source.c_str(), point.c_str(), nullptr, MS_BIND, nullptr);
          if (rc != 0) return std::string("\x01") + "cannot mount here: " + std::strerror(errno);
          if (c.kind == Kind::tmpfs) scratch().write_text("home/" + c.point_rel + "/kept", "mounted");
          std::vector<std::string> sent;
          for (const auto& t : c.targets) sent.push_back(H(t));
          std::string out = answers("delete_paths", sent) + " / " + answers("trash_paths", sent);
          const bool kept = c.kind == Kind::bind_file ? exists(outside("elsewhere/blob"))
                            : c.kind == Kind::bind_folder ? exists(outside("elsewhere/kept"))
                                                          : exists(point + "/kept");
          out += kept ? " / mounted data kept" : " / mounted data lost";
          out += exists(H("Library/Caches/app/file")) ? " / home kept" : " / home emptied";
          return out;
        },
        true, why);
    if (!got) GTEST_SKIP() << why;
    std::string refused;
    for (std::size_t i = 0; i < c.targets.size(); ++i) refused += (i ? " | " : "") + std::string(kOutsideHomeDeleteText);
    EXPECT_EQ(*got, refused + " / " + refused + " / mounted data kept / home kept");
  }
}

TEST_F(RemovalMounts, AProtectedFolderSeenThroughABindMountIsStillProtected) {
  // The same folder (device and inode) as a protected area is protected wherever it is mounted, and
  // the lists offer nothing inside it.
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        write("Documents/report.odt");
        write("Documents/proj/package.json");
        write("Documents/proj/node_modules/m.js");
        write(".local/share/keyrings/login.keyring");
        for (const auto& [source, point] : {std::pair{"Documents", "view"}, std::pair{".local/share", "share_view"}}) {
          const std::string at = mkdir(point);
          if (mount(H(source).c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("\x01") + "cannot mount here: " + std::strerror(errno);
        }
        const std::vector<std::string> sent = {H("view/report.odt"), H("view/proj/node_modules"), H("view"),
                                               H("share_view/keyrings"), H("share_view/keyrings/login.keyring")};
        std::string out = answers("delete_paths", sent) + " / " + answers("trash_paths", sent);
        out += " / offered: " + joined(listed(false));
        out += exists(H("Documents/report.odt")) && exists(H(".local/share/keyrings/login.keyring")) ? " / kept"
                                                                                                    : " / lost";
        return out;
      },
      true, why);
  if (!got) GTEST_SKIP() << why;
  std::string refused;
  for (int i = 0; i < 5; ++i) refused += (i ? " | " : "") + std::string(kProtectedText);
  EXPECT_EQ(*got, refused + " / " + refused + " / offered:  / kept");
}

TEST_F(RemovalMounts, TheListsLeaveOutWhatTheRemovalRefusesForAMount) {
  // A dependency folder that is a mount point, or holds one, is neither counted by the cleanup scan
  // nor by the project finder; one beside them that is plain is.
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        for (const char* project : {"mounted", "holding", "plain"}) {
          write(std::string(project) + "/package.json", "{}");
          write(std::string(project) + "/node_modules/m.js", std::string(5000, 'x'));
        }
        const std::string tmpfs = H("mounted/node_modules");
        const std::string inner = mkdir("holding/node_modules/pkg/mnt");
        const std::string source = scratch().mkdir("elsewhere");
        scratch().write_text("elsewhere/kept", std::string(5000, 'y'));
        if (mount("tmpfs", tmpfs.c_str(), "tmpfs", 0, "size=1m") != 0 ||
            mount(source.c_str(), inner.c_str(), nullptr, MS_BIND, nullptr) != 0)
          return std::string("\x01") + "cannot mount here: " + std::strerror(errno);
        write("mounted/node_modules/m.js", std::string(5000, 'x'));
        std::string out = "listed: " + joined(listed(true));
        out += " / " + answers("delete_paths", {H("mounted/node_modules"), H("holding/node_modules")});
        out += exists(outside("elsewhere/kept")) ? " / kept" : " / lost";
        return out;
      },
      true, why);
  if (!got) GTEST_SKIP() << why;
  EXPECT_EQ(*got, "listed: " + H("plain/node_modules") + ", project " + H("plain/node_modules") + " / " +
                      kMountRefusedText + " | " + kMountRefusedText + " / kept");
}
