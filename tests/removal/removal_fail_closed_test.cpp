// A check of the guard that cannot decide refuses: a repository root whose ".git" lies past the
// path limit or in a folder the user may not search, and every lookup made to fail on purpose.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>

#include "common/sys_error.h"
#include "platform/deep_path.h"
#include "platform/lookup_fault.h"
#include "removal/removal_fixture.h"
#include "support/deep_tree.h"

using namespace orvane;
using namespace orvane::test;

namespace {

using platform::Lookup;

bool deep_exists(const std::string& path) {
  struct stat st;
  return deep_stat(path, st, /*follow_last=*/false) == 0;
}

// Makes one lookup fail with one error for the lifetime of the object.
struct InjectedFault {
  static inline std::atomic<Lookup> lookup{Lookup::item_status};
  static inline std::atomic<int> error{0};
  static int fault(Lookup l) { return l == lookup.load() ? error.load() : 0; }

  InjectedFault(Lookup l, int err) {
    lookup.store(l);
    error.store(err);
    platform::set_lookup_fault(fault);
  }
  ~InjectedFault() { platform::set_lookup_fault(nullptr); }
};

using RemovalFailClosed = RemovalTest;

}  // namespace

TEST_F(RemovalFailClosed, ARepositoryRootIsARepositoryRootWhateverTheLengthOfItsPath) {
  // At 4,091 and 4,093 bytes the folder itself is within the limit while "<folder>/.git" is not; past
  // 4,096 the folder is reached through descriptors as well.
  FakeTrash trash;
  for (std::size_t length : {std::size_t{4091}, std::size_t{4093}, std::size_t{5000}}) {
    for (const char* command : {"trash_paths", "delete_paths"}) {
      SCOPED_TRACE(std::to_string(length) + " bytes, " + command);
      DeepChain chain(mkdir("Library/Caches"), length - 250);
      const std::string name(length - chain.bottom().size() - 1, 'r');
      const std::string repo = chain.mkdir(name);
      ASSERT_EQ(repo.size(), length);
      chain.mkdir(name + "/.git/objects");
      chain.write(name + "/thesis.tex", "years of work");
      EXPECT_EQ(outcome(command, repo).error, kGitRootText);
      EXPECT_TRUE(deep_exists(repo + "/thesis.tex"));
      EXPECT_TRUE(deep_exists(repo + "/.git/objects"));
    }
  }
  EXPECT_TRUE(trash.moved.empty());
}

TEST_F(RemovalFailClosed, ARepositoryTheUserMayNotSearchIsRefusedWithTheSystemsError) {
  // The lookup of ".git" inside a folder of mode 0600 fails for its own user: it cannot tell a
  // repository from a plain folder, so neither command takes it. One of mode 0700 is known to be one.
  // Root hands the home to an ordinary user and drops to it; an ordinary user owns it already.
  const bool root = geteuid() == 0;
  write("Library/Caches/closed/.git/HEAD", "ref: refs/heads/main\n");
  write("Library/Caches/closed/thesis.tex", "years of work");
  write("Library/Caches/open/.git/HEAD", "ref: refs/heads/main\n");
  if (root) {
    ASSERT_EQ(chmod(scratch().path().c_str(), 0711), 0);
    ASSERT_EQ(chown(H("").c_str(), kNobody, kNobody), 0);
    for (auto& e : std::filesystem::recursive_directory_iterator(H("")))
      ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(H("Library/Caches/closed").c_str(), 0600), 0);
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (root && !drop_privileges(kNobody)) return "\x01" "cannot drop to an unprivileged user";
        if (access(H("Library/Caches/closed/.git").c_str(), F_OK) == 0 || errno != EACCES)
          return "\x01" "the closed folder can still be searched";
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        const std::vector<std::string> sent = {H("Library/Caches/closed"), H("Library/Caches/open")};
        return answers("trash_paths", sent) + " / " + answers("delete_paths", sent);
      },
      false, why);
  if (!got) GTEST_SKIP() << why;
  const std::string refused = std::string(kResolveFailedPrefix) + system_error_text(EACCES) + " | " + kGitRootText;
  EXPECT_EQ(*got, refused + " / " + refused);
  ASSERT_EQ(chmod(H("Library/Caches/closed").c_str(), 0700), 0);
  EXPECT_TRUE(exists(H("Library/Caches/closed/thesis.tex")));
  EXPECT_TRUE(exists(H("Library/Caches/closed/.git/HEAD")));
  EXPECT_TRUE(names_in(H(".local/share/Trash/files")).empty());
}

TEST_F(RemovalFailClosed, EveryLookupThatCannotTellRefusesAndNothingIsRemoved) {
  // Every item holds U+FFFD in its name, so that the listing of its folder is one of the lookups.
  const std::string odd = "\xEF\xBF\xBD";
  const std::string folder = H("Library/Caches/app" + odd), file = H("big" + odd + ".bin"),
                    xcode = H("Library/Developer/Xcode/DerivedData/p" + odd);
  write("Library/Caches/app" + odd + "/blob");
  write("big" + odd + ".bin");
  write("Library/Developer/Xcode/DerivedData/p" + odd + "/blob");
  const std::vector<std::pair<std::string, std::string>> every = {
      {"trash_paths", folder}, {"delete_paths", folder}, {"trash_files", file}, {"trash_xcode_paths", xcode}};
  const std::vector<std::pair<std::string, std::string>> deletions = {every[0], every[1]};
  struct Row {
    const char* name;
    Lookup lookup;
    std::vector<std::pair<std::string, std::string>> commands;  // the commands that make it, on their item
    bool system_text;  // refused with "경로 확인 실패: {}"; else "경로를 찾을 수 없습니다."
  } rows[] = {
      {"the item's own status", Lookup::item_status, every, false},
      {"the names of a folder on the way", Lookup::item_names, every, true},
      {"the item's canonical path and place", Lookup::item_place, every, true},
      {"the home folder's place", Lookup::home_place, every, true},
      {"a protected area's place", Lookup::area_place, deletions, true},
      {".git inside the item", Lookup::git_entry, deletions, true},
      {"the home Trash's place", Lookup::trash_place, every, true},
      {"the mount table", Lookup::mount_table, every, true},
  };
  FakeTrash trash;
  for (const auto& row : rows) {
    for (int err : {ENAMETOOLONG, EACCES, EIO}) {
      InjectedFault fault(row.lookup, err);
      for (const auto& [command, sent] : row.commands) {
        SCOPED_TRACE(std::string(row.name) + ", " + system_error_text(err) + ", " + command);
        auto o = outcome(command, sent);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, row.system_text ? kResolveFailedPrefix + system_error_text(err) : kNotFoundText);
        EXPECT_TRUE(exists(sent));
      }
    }
  }
  EXPECT_TRUE(trash.moved.empty());
  EXPECT_TRUE(exists(folder + "/blob"));

  // Without a fault every one of them goes.
  for (const auto& [command, sent] : every) {
    if (!exists(sent)) continue;
    auto o = outcome(command, sent);
    EXPECT_TRUE(o.ok) << command << ": " << o.error;
  }
  EXPECT_EQ(trash.moved, (std::vector<std::string>{folder, file, xcode}));
}
