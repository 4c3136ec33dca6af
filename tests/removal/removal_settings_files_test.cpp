// The small files the core reads (the desktop's user-dirs.dirs above all, read for every path the
// guard judges) never hold it: a FIFO does not block, a device is not read without end, a huge file
// is not read at all, and a file that cannot be read leaves the default special folders protected.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>

#include "platform/small_file.h"
#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

using platform::FileLinks;

std::int64_t peak_kib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

enum class Stands { fifo, link_to_zero, huge, folder, link_to_file };

class RemovalSettingsFiles : public RemovalTest {
 protected:
  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace

TEST(SmallFile, OnlyARegularFileWithinTheLimitIsRead) {
  ScratchDir d;
  const std::string small = d.write_text("small", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
  const std::string big = d.write("big", 4097);
  const std::string fifo = d / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string to_small = d.symlink(small, "to_small");
  const std::string to_zero = d.symlink("/dev/zero", "to_zero");
  struct Case {
    std::string path;
    FileLinks links;
    std::size_t limit;
    int error;
  } cases[] = {
      {small, FileLinks::refuse, 4096, 0},
      {to_small, FileLinks::follow, 4096, 0},
      {to_small, FileLinks::refuse, 4096, EINVAL},
      {big, FileLinks::follow, 4096, EFBIG},
      {fifo, FileLinks::follow, 4096, EINVAL},
      {to_zero, FileLinks::follow, 4096, EINVAL},
      {"/dev/zero", FileLinks::follow, 4096, EINVAL},
      {d.path(), FileLinks::follow, 4096, EINVAL},
      {d / "missing", FileLinks::follow, 4096, ENOENT},
      // The kernel's own files tell no size and are held to the limit as they are read.
      {"/proc/self/status", FileLinks::follow, 1 << 20, 0},
      {"/proc/self/status", FileLinks::follow, 16, EFBIG},
  };
  for (const auto& c : cases) {
    std::string text = "left over";
    EXPECT_EQ(platform::read_small_file(c.path, c.limit, c.links, text), c.error) << c.path;
    if (c.error)
      EXPECT_EQ(text, "") << c.path;
    else if (c.path.starts_with("/proc/"))
      EXPECT_TRUE(text.starts_with("Name:")) << text;
    else
      EXPECT_EQ(text, "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n") << c.path;
  }
}

TEST_F(RemovalSettingsFiles, AUserDirsFileThatCannotBeReadLeavesTheDefaultFoldersProtected) {
  const std::string naming = "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  struct Case {
    const char* name;
    Stands stands;
    bool papers_protected;  // only a file that is read names ~/Papers
  } cases[] = {
      {"a FIFO", Stands::fifo, false},
      {"a link to /dev/zero", Stands::link_to_zero, false},
      {"a file of 100 MB that starts by naming the folder", Stands::huge, false},
      {"a folder", Stands::folder, false},
      {"a link to a regular file naming the folder", Stands::link_to_file, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = H(".config/user-dirs.dirs");
    std::filesystem::remove_all(file);
    mkdir(".config");
    switch (c.stands) {
      case Stands::fifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
      case Stands::link_to_zero: symlink("/dev/zero", ".config/user-dirs.dirs"); break;
      case Stands::huge: {
        write(".config/user-dirs.dirs", naming);
        ASSERT_EQ(truncate(file.c_str(), 100'000'000), 0);
        break;
      }
      case Stands::folder: mkdir(".config/user-dirs.dirs"); break;
      case Stands::link_to_file:
        symlink(scratch().write_text("dirs/user-dirs.dirs", naming), ".config/user-dirs.dirs");
        break;
    }
    write("Documents/a.txt");
    write("Papers/b.txt");
    write("Library/Caches/c/blob");
    const std::int64_t peak_before = peak_kib();
    auto answered = std::async(std::launch::async, [&] {
      return answers("delete_paths", {H("Documents/a.txt"), H("Papers/b.txt"), H("Library/Caches/c")});
    });
    // Should a read block after all, the test fails instead of hanging: a writer releases each open.
    if (answered.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "delete_paths did not answer";
      while (answered.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        int release = open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0) close(release);
      }
    }
    EXPECT_EQ(answered.get(),
              std::string(kProtectedText) + " | " + (c.papers_protected ? kProtectedText : "ok") + " | ok");
    EXPECT_LT(peak_kib() - peak_before, 64 * 1024) << "KiB more at the peak";
    EXPECT_TRUE(exists(H("Documents/a.txt")));
    EXPECT_EQ(exists(H("Papers/b.txt")), c.papers_protected);
  }
}
