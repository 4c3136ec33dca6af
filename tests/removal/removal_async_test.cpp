// The removal commands off the main thread: a quick command is answered while a large removal runs,
// removals run one at a time in the order their calls arrived, and the exit path waits for the step
// in progress and lets no other begin, so that no Trash item is left without its record.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/command_table.h"
#include "app/exit_path.h"
#include "removal/removal_fixture.h"
#include "removal/removal_steps.h"
#include "removal/removal_tree.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// How long a step held by a test waits for what the test does meanwhile before it gives up. Only
// code that holds the caller (removals run on the thread that called them) ever reaches it.
constexpr auto kBound = 60s;

// Polls `condition` until it holds or the bound has passed; true when it held.
template <typename Condition>
bool eventually(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A gate for the removal's thread: `open` is set by the test, `reached` by the removal.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;

  void reach() {
    std::lock_guard lock(mutex);
    reached = true;
    changed.notify_all();
  }
  // False when the bound passed first.
  bool wait_open() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return open; });
  }
  void let_through() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool wait_reached() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return reached; });
  }
};

// The unlinks of the removal code, held at one of them by a function that the test sets.
std::atomic<std::size_t> unlinks{0};
std::function<void(const char* name)> on_unlink;

int watched_unlink(int dirfd, const char* name, int flags) {
  ++unlinks;
  if (on_unlink) on_unlink(name);
  return unlinkat(dirfd, name, flags) == 0 ? 0 : errno;
}

class WatchedUnlinks {
 public:
  explicit WatchedUnlinks(std::function<void(const char*)> fn) {
    unlinks = 0;
    on_unlink = std::move(fn);
    set_unlink_function(watched_unlink);
  }
  ~WatchedUnlinks() {
    set_unlink_function(nullptr);
    on_unlink = nullptr;
  }
};

using RemovalsOffTheMainThread = RemovalTest;

}  // namespace

TEST_F(RemovalsOffTheMainThread, AQuickCommandIsAnsweredWhileALargeDeleteRuns) {
  constexpr std::size_t kFiles = 100'000;
  const std::string big = mkdir("Library/Caches/big");
  for (std::size_t d = 0; d < 100; ++d) {
    const std::string folder = big + "/d" + std::to_string(d);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (std::size_t f = 0; f < kFiles / 100; ++f) {
      int fd = open((folder + "/f" + std::to_string(f)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
    }
  }

  // Half-way through, the delete waits for the answer to home_dir.
  Gate gate;
  std::atomic<bool> answered_in_time{true};
  WatchedUnlinks watched([&](const char*) {
    if (unlinks != kFiles / 2) return;
    gate.reach();
    if (!gate.wait_open()) answered_in_time = false;
  });
  auto removal = harness_.start("delete_paths", to_json_text(json{{"paths", {big}}}));
  ASSERT_TRUE(gate.wait_reached()) << "the delete never got half-way";
  auto home = harness_.call("home_dir");
  gate.let_through();
  EXPECT_EQ(home.value, H(""));
  EXPECT_TRUE(answered_in_time) << "home_dir was answered only after the delete";

  auto r = removal.get();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(to_json_text(r.value), "[{\"path\":\"" + big + "\",\"ok\":true,\"error\":null}]");
  EXPECT_FALSE(exists(big));
  EXPECT_EQ(unlinks, kFiles + 101);
}

TEST_F(RemovalsOffTheMainThread, RemovalsRunOneAtATimeInTheOrderTheyArrived) {
  const std::string a1 = write("Library/Caches/a1"), a2 = write("Library/Caches/a2");
  const std::string b = write("Library/Caches/b");
  const std::string c = write("c.txt");
  const std::string x = write("Library/Developer/Xcode/DerivedData/x");

  std::mutex mutex;
  std::vector<std::string> effects;
  auto effect = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    effects.push_back(what);
  };
  // The first move waits until the three later commands wait in the line, so that any of them that
  // did not wait would have done its work by the time the first is let through.
  std::atomic<bool> others_waited{true};
  FakeTrash trash([&](const std::string& path) -> std::optional<std::string> {
    if (path == a1 && !eventually([] { return removal_lane().waiting() == 3; })) others_waited = false;
    effect("trash " + path);
    return std::nullopt;
  });
  WatchedUnlinks watched([&](const char* name) { effect(std::string("delete ") + name); });

  auto paths = [](std::initializer_list<std::string> p) { return to_json_text(json{{"paths", p}}); };
  std::vector<std::future<CommandResult>> calls;
  calls.push_back(harness_.start("trash_paths", paths({a1, a2})));
  calls.push_back(harness_.start("delete_paths", paths({b})));
  calls.push_back(harness_.start("trash_files", paths({c})));
  calls.push_back(harness_.start("trash_xcode_paths", paths({x})));
  for (auto& call : calls) {
    auto r = call.get();
    ASSERT_TRUE(r.ok) << r.error;
    for (const json& record : r.value) EXPECT_EQ(record["ok"], true) << to_json_text(record);
  }
  EXPECT_TRUE(others_waited) << "a later removal did not wait in line";
  EXPECT_EQ(effects, (std::vector<std::string>{"trash " + a1, "trash " + a2, "delete b", "trash " + c, "trash " + x}));
  EXPECT_EQ(removal_lane().waiting(), 0u);
}

// A window closed while the Trash is being emptied: the emptying, one step, ends with every item
// gone together with its record; the next path is not begun and stays.
TEST_F(RemovalsOffTheMainThread, TheExitPathFinishesTheStepInProgressAndBeginsNoOther) {
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  const std::string trash = H(".local/share/Trash");
  write("first/one");
  write("first/two");
  write("second");
  ASSERT_TRUE(outcome("trash_paths", H("first")).ok);
  ASSERT_TRUE(outcome("trash_paths", H("second")).ok);
  const std::string later = write("Library/Caches/later");

  // The emptying's first unlink waits until the exit path has begun; the exit path cannot have
  // ended then, for this step is still running.
  Gate gate;
  std::atomic<bool> exit_began{false}, exit_ended{false}, ended_under_the_step{false};
  WatchedUnlinks watched([&](const char*) {
    if (unlinks != 1) return;
    gate.reach();
    // Once the exit path has begun, a step is refused.
    exit_began = eventually([] { return !RemovalStep(); });
    ended_under_the_step = exit_ended.load();
  });
  auto removal = harness_.start("delete_paths", to_json_text(json{{"paths", {trash, later}}}));
  ASSERT_TRUE(gate.wait_reached()) << "the emptying never began";
  std::thread exit_path([&] {
    finish_work_for_exit();
    exit_ended = true;
  });
  exit_path.join();
  auto r = removal.get();
  resume_work_after_failed_exit();

  EXPECT_TRUE(exit_began) << "the emptying held the exit path from beginning";
  EXPECT_FALSE(ended_under_the_step) << "the exit path ended while a step was running";
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value[0]["ok"], true) << to_json_text(r.value);
  EXPECT_EQ(r.value[1]["error"], kStoppedForExitText) << to_json_text(r.value);
  EXPECT_TRUE(names_in(trash + "/files").empty());
  EXPECT_TRUE(names_in(trash + "/info").empty());
  EXPECT_TRUE(exists(later));

  // Once the exit did not happen, removals run again.
  EXPECT_TRUE(outcome("delete_paths", later).ok);
  EXPECT_FALSE(exists(later));
}
