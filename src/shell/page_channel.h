#pragma once
// The one ordered way from any thread to the page: answers and events are queued in the order they
// happen and delivered on the main thread, so every event a worker emits before its command resolves
// reaches the page before that answer.
//
// Events go to the page in runs, and at most one run is in the page at a time: the next is handed
// over only once the page has taken the last one in. Whatever the core emits meanwhile waits here,
// joined into the next run, so a page slower than the core gets fewer, larger runs instead of a
// backlog of calls, and the core never waits for it.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

class PageChannel {
 public:
  using Delivery = std::function<void()>;  // runs on the main thread
  // Called once, on the main thread, when the page has taken a run in (or the run was dropped).
  using Taken = std::function<void()>;
  // Runs on the main thread with the joined text; must call `taken` once, now or later.
  using RunDelivery = std::function<void(const std::string& run, Taken taken)>;

  // A run is joined until it starts or reaches this size; a single larger entry has a run of its own.
  // The page applies a run's events in one frame, so this bounds the work of a frame: 256 KiB is
  // about 1,800 small events (a frame of a few tens of milliseconds on a long list), while runs of
  // 2 MiB held the page for over 100 ms each.
  static constexpr std::size_t kJoinedBytes = 256 << 10;

  // Must be made on the main thread (the one running the event loop).
  PageChannel();
  // From any thread.
  void post(Delivery delivery);
  // From any thread: hands `entries`, JSON texts, to `run` after everything posted before them, as
  // the JSON array text "[entry,...]", joined with the entries queued next to them. The entries of
  // one call stay together and in order. `run` must be the same for every call.
  void post_entries(std::vector<std::string> entries, RunDelivery run);

 private:
  struct Joined {
    std::string text;
  };
  struct Item {
    Delivery delivery;
    std::shared_ptr<Joined> run;  // set for a run of events, handed to the run delivery
  };

  static int drain(void* self);
  void schedule();
  void taken_in();

  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<Item> queue_;
  RunDelivery deliver_run_;
  // A drain is queued or running.
  bool scheduled_ = false;
  // A run was handed to the page and has not been taken in yet.
  bool in_flight_ = false;
  // The queued run that later entries may still join; closed by any other post and when it starts.
  std::shared_ptr<Joined> open_;
};

}  // namespace orvane
