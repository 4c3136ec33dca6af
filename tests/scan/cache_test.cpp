// The scan cache and shared walks: who walks, who joins, what is served and for how long. Walks
// are held on a latch before they start; a request is known to be waiting on a walk once its
// progress hook has been called (a joiner reports every wait step, a held builder not yet).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

#include "scan/scan_cache.h"
#include "scan/scan_run.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Each call makes a new unset flag, so requests never share a cancellation.
CancelFlag fresh_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Generous bound for anything that should happen "soon"; never a timing assertion.
constexpr auto kPatience = 20s;

// Polls every 2ms and returns false after kPatience, so a wrong expectation fails an ASSERT
// instead of hanging the test.
bool eventually(const std::function<bool()>& pred) {
  auto until = std::chrono::steady_clock::now() + kPatience;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// A latch that starts closed; open releases every waiter and keeps later waits from blocking until
// close re-arms it for the next case.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(m_);
    // The predicate covers an open that came before the wait and spurious wakeups.
    cv_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void close() {
    std::lock_guard lock(m_);
    open_ = false;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The fixture's gate, opened when a request goes out of scope so that a failed expectation ends
// the test instead of leaving it waiting on a held walk.
Gate* g_gate = nullptr;

// One request run on its own thread, as a scan worker would.
struct Request {
  std::atomic<std::uint64_t> reports{0};
  CancelFlag cancel = fresh_flag();
  // Captures this, so a Request must stay where it was built; the arguments are ignored and only
  // the calls are counted.
  WalkProgress progress = [this](std::uint64_t, std::uint64_t, std::string_view) { reports.fetch_add(1); };
  std::future<TreePtr> result;

  Request(std::string root, bool force = false) {
    // The lambda reads cancel and progress through this; both are initialized before the
    // constructor body runs.
    result = std::async(std::launch::async, [this, root, force] { return obtain_tree(root, force, cancel, progress); });
  }
  // The body runs before result's destructor, which waits for the async call; opening the gate
  // first lets a held walk end so that wait returns.
  ~Request() {
    if (g_gate) g_gate->open();
  }
  bool waiting() const { return reports.load() > 0; }
  // A zero timeout only checks, never blocks.
  bool finished() { return result.wait_for(0s) == std::future_status::ready; }
  bool finishes() { return result.wait_for(kPatience) == std::future_status::ready; }
};

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    scan_testing::reset();
    g_gate = &gate;
    // Time moves only when a test calls at(); a walk takes no fake time.
    scan_testing::set_clock([this] { return std::chrono::nanoseconds(clock_ns.load()); });
    // Five files, 1500 bytes in all, spread over a, a/sub, ab, b and c.
    d.write("a/one", 100);
    d.write("a/sub/two", 200);
    d.write("ab/three", 300);
    d.write("b/four", 400);
    d.write("c/five", 500);
  }
  void TearDown() override {
    // Opened first so held walks can end before the state is reset.
    gate.open();
    g_gate = nullptr;
    scan_testing::reset();
  }

  // Holds the walks of `root` (component-wise; every root when empty) on the gate, the first
  // `count` of them.
  void hold(std::string root = "", int count = 1000) {
    held_root = std::move(root);
    held_left = count;
    scan_testing::set_before_walk([this](std::string_view r) {
      // The hook is given the walk's root; with a non-empty held_root, only a root string equal to
      // it is held.
      if (!held_root.empty() && r != held_root) return;
      // fetch_sub returns the old value: with count 1 the first walk sees 1 and waits, the next
      // sees 0 and passes.
      if (held_left.fetch_sub(1) <= 0) return;
      gate.wait();
    });
  }
  // For example, at(89.9) stores 89'900'000'000 ns.
  void at(double seconds) { clock_ns.store(static_cast<std::int64_t>(seconds * 1e9)); }
  // Synchronous, with no progress hook, so it never counts as waiting.
  TreePtr get(const std::string& root, bool force = false) { return obtain_tree(root, force, fresh_flag(), nullptr); }
  std::uint64_t walks() const { return scan_testing::walks_started() - walks_before; }

  ScratchDir d;
  Gate gate;
  std::string held_root;
  std::atomic<int> held_left{0};
  std::atomic<std::int64_t> clock_ns{0};
  // Baseline taken at construction; looping tests take it again after each reset.
  std::uint64_t walks_before = scan_testing::walks_started();
};

}  // namespace

TEST_F(Cache, ConcurrentRequestsShareOneWalkOfTheRootOrAContainingFolder) {
  struct Case {
    const char* second;
    bool joins;
    const char* why;
  };
  for (Case c : {Case{"", true, "the same root"}, Case{"/", true, "the same root with a trailing separator"},
                 Case{"/a/sub", true, "a folder inside the root"}}) {
    SCOPED_TRACE(c.why);
    scan_testing::reset();
    walks_before = scan_testing::walks_started();
    // Re-arms the gate the previous case opened.
    gate.close();
    hold();
    Request first(d.path());
    // The first walk has started and is blocked on the gate.
    ASSERT_TRUE(eventually([&] { return walks() == 1; }));
    Request second(d.path() + c.second);
    // A progress report means the second request has joined and is waiting.
    ASSERT_TRUE(eventually([&] { return second.waiting(); }));
    EXPECT_FALSE(second.finished());
    gate.open();
    ASSERT_TRUE(first.finishes() && second.finishes());
    TreePtr a = first.result.get(), b = second.result.get();
    EXPECT_EQ(a, b);
    // Even when it asked for /a/sub, the joiner gets the tree rooted at the first request's root.
    EXPECT_EQ(b->root(), d.path()) << "the joiner gets the containing tree";
    EXPECT_EQ(walks(), 1u);
  }
}

TEST_F(Cache, RequestsOutsideTheRunningRootWalkThemselves) {
  struct Case {
    const char* held;
    const char* second;
    const char* why;
  };
  for (Case c : {Case{"/ab", "/abc", "a sibling whose name extends the root's"},
                 Case{"/a", "", "the folder containing the running root"},
                 Case{"/a/sub", "/a", "the folder containing the running root, one deeper"}}) {
    SCOPED_TRACE(c.why);
    scan_testing::reset();
    walks_before = scan_testing::walks_started();
    // Makes /abc exist so the second request can walk it.
    d.mkdir("abc");
    gate.close();
    // Only the first request's root is held; the second request's walk passes the hook.
    hold(d.path() + c.held);
    Request first(d.path() + c.held);
    ASSERT_TRUE(eventually([&] { return walks() == 1; }));
    Request second(d.path() + c.second);
    // It ends while the first walk is still held, so it could not have joined.
    ASSERT_TRUE(second.finishes()) << "it did not wait for the held walk";
    EXPECT_EQ(second.result.get()->root(), d.path() + c.second);
    EXPECT_EQ(walks(), 2u);
    gate.open();
    ASSERT_TRUE(first.finishes());
  }
}

TEST_F(Cache, TreeIsServedForEightyNineSecondsAfterItsStore) {
  at(0);
  TreePtr first = get(d.path());
  // At 89.9s the tree stored at 0 is still served; at 90 it is not.
  at(89.9);
  EXPECT_EQ(get(d.path()), first);
  EXPECT_EQ(get(d / "a"), first) << "also for a folder inside it";
  EXPECT_EQ(walks(), 1u);
  at(90);
  TreePtr second = get(d.path());
  EXPECT_NE(second, first);
  EXPECT_EQ(walks(), 2u);
  at(90.5);
  // The replacement was stored at 90, so at 90.5 it is only 0.5s old.
  EXPECT_EQ(get(d.path()), second) << "the new tree replaced the old one of the same root";
  EXPECT_EQ(walks(), 2u);
}

TEST_F(Cache, HoldsTwoTreesMostRecentlyUsedFirst) {
  at(0);
  get(d / "a");
  at(1);
  get(d / "b");
  at(2);
  get(d / "c");
  // After a, b and c the cache holds c then b; a was dropped.
  EXPECT_EQ(walks(), 3u);
  at(3);
  get(d / "b");  // cached: moves to the front
  EXPECT_EQ(walks(), 3u);
  // b was moved to the front at 3, so the cache is b then c; a walks, goes first, and c falls off.
  at(4);
  get(d / "a");  // pushed out by b and c: walks, and drops c
  EXPECT_EQ(walks(), 4u);
  get(d / "b");
  EXPECT_EQ(walks(), 4u);
  get(d / "c");
  // All times stay under 90 seconds, so only the two-tree limit drops trees here.
  EXPECT_EQ(walks(), 5u);
}

TEST_F(Cache, UsingATreeDoesNotRenewItsAge) {
  at(0);
  TreePtr a = get(d / "a");
  at(50);
  TreePtr b = get(d / "b");
  at(60);
  // a is used at 60, yet at 90 it is 90 seconds old and walks again; b, stored at 50, is 45
  // seconds old at 95.
  EXPECT_EQ(get(d / "a"), a);
  at(90);
  EXPECT_NE(get(d / "a"), a);
  at(95);
  EXPECT_EQ(get(d / "b"), b);
}

TEST_F(Cache, ForcedRequestWalksAndReplacesTheCachedTree) {
  TreePtr cached = get(d.path());
  TreePtr forced = get(d.path(), true);
  EXPECT_NE(forced, cached);
  EXPECT_EQ(get(d.path()), forced);
  EXPECT_EQ(walks(), 2u);

  // Also while an unforced walk of the same root is running.
  clear_scan_cache();
  // Holds only the first walk of the root, so the forced walk passes.
  hold(d.path(), 1);
  Request running(d.path());
  ASSERT_TRUE(eventually([&] { return walks() == 3; }));
  // A forced request does not join the running walk; it finishes while that walk is still held.
  Request again(d.path(), true);
  ASSERT_TRUE(again.finishes());
  EXPECT_EQ(walks(), 4u);
  gate.open();
  ASSERT_TRUE(running.finishes());
}

TEST_F(Cache, CancelledBuilderReleasesItsJoinersToOneNewWalk) {
  // Count 1 holds only the builder's walk, so the walk its joiners start runs freely.
  hold(d.path(), 1);
  Request builder(d.path());
  ASSERT_TRUE(eventually([&] { return walks() == 1; }));
  Request j1(d.path()), j2(d.path());
  ASSERT_TRUE(eventually([&] { return j1.waiting() && j2.waiting(); }));
  // Cancelled while held, so the walk stops with nothing once the gate opens.
  builder.cancel->store(true);
  gate.open();
  ASSERT_TRUE(builder.finishes() && j1.finishes() && j2.finishes());
  TreePtr own = builder.result.get(), t1 = j1.result.get(), t2 = j2.result.get();
  EXPECT_EQ(own->size(), 0u) << "the builder keeps its stopped walk";
  EXPECT_EQ(t1, t2);
  EXPECT_GT(t1->size(), 0u);
  // One walk by the builder and one shared by both joiners.
  EXPECT_EQ(walks(), 2u);
  EXPECT_EQ(get(d.path()), t1) << "the joiners' walk was cached, the cancelled one not";
}

TEST_F(Cache, CancelledJoinerStopsWaitingWithAnEmptyTree) {
  hold(d.path(), 1);
  Request builder(d.path());
  ASSERT_TRUE(eventually([&] { return walks() == 1; }));
  Request joiner(d / "a");
  ASSERT_TRUE(eventually([&] { return joiner.waiting(); }));
  joiner.cancel->store(true);
  // It returns without the gate being opened.
  ASSERT_TRUE(joiner.finishes()) << "while the walk it waited on is still held";
  TreePtr empty = joiner.result.get();
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(empty->file_count(), 0u);
  // The empty tree keeps the path the joiner asked for, not the root of the walk it joined.
  EXPECT_EQ(empty->root(), d / "a");

  // One cancelled before it asks does not wait at all.
  auto pre = fresh_flag();
  pre->store(true);
  // A walk of this root is running, and the walk count still ends at 1, so this request starts
  // none.
  EXPECT_EQ(obtain_tree(d.path(), false, pre, nullptr)->size(), 0u);

  gate.open();
  ASSERT_TRUE(builder.finishes());
  TreePtr full = builder.result.get();
  EXPECT_EQ(full->file_count(), 5u) << "the builder's walk is unaffected";
  EXPECT_EQ(get(d.path()), full);
  EXPECT_EQ(walks(), 1u);
}

TEST_F(Cache, TruncatedOrCancelledTreesAreNeverCached) {
  // Two entries is below the five files, so the walk is cut short.
  scan_testing::set_entry_cap(2);
  TreePtr first = get(d.path());
  EXPECT_TRUE(first->truncated());
  // file_count still reports all five files in the truncated tree.
  EXPECT_EQ(first->file_count(), 5u);
  TreePtr second = get(d.path());
  EXPECT_NE(second, first);
  EXPECT_EQ(walks(), 2u);

  scan_testing::set_entry_cap(0);
  auto cancel = fresh_flag();
  cancel->store(true);
  EXPECT_EQ(obtain_tree(d.path(), false, cancel, nullptr)->size(), 0u);
  // With no walk to join, a cancelled request still starts one, which returns an empty tree.
  EXPECT_EQ(walks(), 3u);
  // The cancelled tree was not stored, so this request walks again.
  EXPECT_GT(get(d.path())->size(), 0u);
  EXPECT_EQ(walks(), 4u);
}

TEST_F(Cache, WalkRunningDuringAClearIsNotStoredNorJoinedAfterIt) {
  hold(d.path(), 1);
  Request stale(d.path());
  ASSERT_TRUE(eventually([&] { return walks() == 1; }));
  Request early(d / "a");
  ASSERT_TRUE(eventually([&] { return early.waiting(); }));
  // Cleared while stale's walk is held and early has joined it.
  clear_scan_cache();
  // A request made after the clear walks anew instead of joining the walk that began before it.
  Request late(d.path());
  ASSERT_TRUE(late.finishes());
  TreePtr fresh = late.result.get();
  // late walked on its own while stale's walk is still held.
  EXPECT_EQ(walks(), 2u);
  gate.open();
  ASSERT_TRUE(stale.finishes() && early.finishes());
  TreePtr old = stale.result.get();
  EXPECT_NE(old, fresh);
  EXPECT_EQ(early.result.get(), old) << "who joined before the clear still gets the walk's tree";
  EXPECT_EQ(get(d.path()), fresh) << "the walk that began before the clear did not store its tree";

  // With no newer walk, the next request walks again.
  gate.close();
  hold(d.path(), 1);
  Request again(d.path(), true);
  ASSERT_TRUE(eventually([&] { return walks() == 3; }));
  // Cleared while the forced walk is held; when it ends it stores nothing, so the next get walks.
  clear_scan_cache();
  gate.open();
  ASSERT_TRUE(again.finishes());
  get(d.path());
  EXPECT_EQ(walks(), 4u);
}

TEST_F(Cache, BuilderThatUnwindsReleasesItsJoiners) {
  std::atomic<int> calls{0};
  // Set directly instead of through hold: the first call waits on the gate and then throws out of
  // the builder's walk.
  scan_testing::set_before_walk([&](std::string_view) {
    if (calls.fetch_add(1) == 0) {
      gate.wait();
      throw std::runtime_error("builder failed");
    }
  });
  Request builder(d.path());
  ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
  Request joiner(d.path());
  ASSERT_TRUE(eventually([&] { return joiner.waiting(); }));
  gate.open();
  ASSERT_TRUE(builder.finishes() && joiner.finishes());
  EXPECT_THROW(builder.result.get(), std::runtime_error);
  // The joiner is released to a walk of its own and gets all five files.
  EXPECT_EQ(joiner.result.get()->file_count(), 5u);
  // Two hook calls: the failed walk and the joiner's.
  EXPECT_EQ(calls.load(), 2);
}

TEST_F(Cache, RemovalClearsTheCache) {
  TreePtr first = get(d.path());
  clear_scan_cache();
  EXPECT_NE(get(d / "a"), first);
  EXPECT_EQ(walks(), 2u);
}

TEST_F(Cache, UnreadableRootFailsBeforeAnyTicker) {
  std::string file = d.write("file", 1);
  // A regular file, a missing path, and a six-byte string holding a NUL that the length argument
  // keeps.
  for (const std::string& root : {file, d / "missing", std::string("/tmp\0x", 6)}) {
    ScanRequest req;
    req.root = root;
    req.cancel = fresh_flag();
    ScanRun run(req, AppHandle{});
    std::atomic<int> ticks{0};
    auto got = run.begin(ScanStart{}, [&] { ticks.fetch_add(1); }, nullptr);
    ASSERT_FALSE(got);
    // The error quotes the root in single quotes.
    EXPECT_EQ(got.error(), "'" + root + "' 을(를) 읽을 수 없습니다.");
    // begin fails before the ticker starts, so no tick callback ever runs.
    EXPECT_FALSE(run.ticking());
    EXPECT_EQ(ticks.load(), 0);
  }
  // None of the rejected roots started a walk.
  EXPECT_EQ(walks(), 0u);

  ScanRequest ok;
  ok.root = d.path();
  ok.cancel = fresh_flag();
  ScanRun run(ok, AppHandle{});
  auto got = run.begin(ScanStart{}, [] {}, nullptr);
  ASSERT_TRUE(got);
  EXPECT_TRUE(run.ticking());
  // stop ends the ticking that a successful begin started.
  run.stop();
  EXPECT_FALSE(run.ticking());
  // Six files: the five from SetUp plus the one written for this test.
  EXPECT_EQ((*got)->file_count(), 6u);
}
