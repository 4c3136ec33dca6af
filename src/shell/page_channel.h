#pragma once
// The one ordered way from any thread to the page: answers and events are queued in the order they
// happen and delivered on the main thread, so every event a worker emits before its command resolves
// reaches the page before that answer.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

class PageChannel {
 public:
  using Delivery = std::function<void()>;  // runs on the main thread
  // Runs on the main thread with the joined text and the number of entries in it.
  using RunDelivery = std::function<void(const std::string& run, std::size_t entries)>;

  // Entries joined into one run until it starts, holds this many entries or reaches this size.
  static constexpr std::size_t kJoinedEntries = 500;
  static constexpr std::size_t kJoinedBytes = 1 << 20;

  // Must be made on the main thread (the one running the event loop).
  PageChannel();
  // From any thread.
  void post(Delivery delivery);
  // From any thread: hands `entry`, one JSON text, to `run` after everything posted before it, as
  // the JSON array text "[entry]". Entries posted back to back are joined into one array and handed
  // over as one: a scan sends tens of thousands of events in a burst, and a web view that takes each
  // in a call of its own spends most of its time on the calls themselves and draws no frame
  // meanwhile. `run` must be the same for every entry.
  void post_entry(std::string entry, RunDelivery run);

 private:
  static int drain(void* self);
  void schedule();

  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<Delivery> queue_;
  bool scheduled_ = false;

  struct Joined {
    std::string text;
    std::size_t count = 0;
  };
  // The queued run that later scripts may still join; closed by any other post and when it starts.
  std::shared_ptr<Joined> open_;
};

}  // namespace orvane
