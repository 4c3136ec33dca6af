// Mounts below or at a removal target, in a private mount namespace: a bind mount of the same file
// system shares the device number with the home, so only mount ids tell it apart, and its contents
// are a folder elsewhere that removing a home path must never empty.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

using RemovalMounts = RemovalTest;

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
    if (!got->empty() && (*got)[0] == '\x01') GTEST_SKIP() << got->substr(1);
    std::string refused;
    for (std::size_t i = 0; i < c.targets.size(); ++i) refused += (i ? " | " : "") + std::string(kOutsideHomeDeleteText);
    EXPECT_EQ(*got, refused + " / " + refused + " / mounted data kept / home kept");
  }
}
