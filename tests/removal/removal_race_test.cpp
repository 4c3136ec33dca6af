// A second process keeps swapping the parent folder of the item for a link to a folder outside the
// home while the item is moved to the Trash. The move must act on the folder the guard checked, so
// the outside item is never moved, whatever the timing.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <new>
#include <sstream>

#include "removal/removal_fixture.h"
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::test;

namespace {

constexpr int kRounds = 2000;

std::string content(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How many times the swapping process has put the link in place, in memory shared with it: a
// command during which the count moved met the link at some point.
class SwapCount {
 public:
  SwapCount()
      : count_(static_cast<std::atomic<long>*>(
            mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    if (count_ != MAP_FAILED) new (count_) std::atomic<long>(0);
  }
  ~SwapCount() {
    if (ok()) munmap(count_, sizeof(std::atomic<long>));
  }
  bool ok() const { return count_ != MAP_FAILED; }
  std::atomic<long>& operator*() const { return *count_; }

 private:
  std::atomic<long>* count_;
};

// Swaps `folder` for a link to `elsewhere` and back, as fast as it can, until killed, counting each
// link put in place. Only system calls and lock-free atomics after the fork: the test process may
// have threads.
pid_t start_swapping(const std::string& folder, const std::string& elsewhere, std::atomic<long>& links) {
  const std::string aside = folder + ".real";
  pid_t pid = fork();
  if (pid == 0) {
    // Each state is held for a moment, so that a command often starts with the real folder in
    // place and meets the link part-way.
    while (true) {
      usleep(40);
      if (rename(folder.c_str(), aside.c_str()) != 0) continue;
      if (symlink(elsewhere.c_str(), folder.c_str()) == 0) {
        links.fetch_add(1);
        usleep(40);
        unlink(folder.c_str());
      }
      rename(aside.c_str(), folder.c_str());
    }
  }
  return pid;
}

void stop_swapping(pid_t pid, const std::string& folder) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  const std::string aside = folder + ".real";
  struct stat st;
  if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(folder.c_str());
  if (lstat(aside.c_str(), &st) == 0) rename(aside.c_str(), folder.c_str());
}

using RemovalRace = RemovalTest;

}  // namespace

TEST_F(RemovalRace, SwappingTheParentForALinkNeverMovesAnOutsideItem) {
  for (const char* command : {"trash_paths", "trash_files"}) {
    SCOPED_TRACE(command);
    const std::string folder = mkdir(std::string("Library/Caches/") + command);
    const std::string outside_item = scratch().write_text(std::string("elsewhere_") + command + "/item", "outside");
    // Held open, the home folder can be refilled whatever name it has at the moment.
    int home_dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(home_dir, 0);
    auto refill = [&] {
      int fd = openat(home_dir, "item", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    };
    refill();
    SwapCount links;
    ASSERT_TRUE(links.ok());
    pid_t swapper = start_swapping(folder, outside(std::string("elsewhere_") + command), *links);
    ASSERT_GT(swapper, 0);
    int moved_home = 0, outside_moved_at = -1;
    // The refusals of commands during which the link was put in place, by their text.
    std::map<std::string, int> refused_during_swap;
    for (int round = 0; round < kRounds && outside_moved_at < 0; ++round) {
      long before = (*links).load();
      auto r = call(command, {folder + "/item"});
      bool swapped = (*links).load() != before;
      ASSERT_TRUE(r.ok) << r.error;
      ASSERT_EQ(r.value.size(), 1u) << to_json_text(r.value);
      if (r.value[0]["ok"].get<bool>())
        ++moved_home;
      else if (swapped)
        ++refused_during_swap[r.value[0]["error"].get<std::string>()];
      if (!exists(outside_item)) outside_moved_at = round;
      refill();
    }
    stop_swapping(swapper, folder);
    close(home_dir);
    EXPECT_EQ(outside_moved_at, -1) << "the outside item went to the Trash in round " << outside_moved_at;
    EXPECT_EQ(content(outside_item), "outside");
    EXPECT_GT(moved_home, 0);
    // The race was run: some commands met the link while they worked, and refused.
    EXPECT_FALSE(refused_during_swap.empty()) << "no command met the swap";
    std::string refusals;
    for (const auto& [text, n] : refused_during_swap) refusals += text + " x" + std::to_string(n) + "; ";
    RecordProperty(std::string(command) + "_home_moves", moved_home);
    RecordProperty(std::string(command) + "_refused_during_swap", refusals);
  }
}
