#pragma once
// The one ordered way from any thread to the page: answers and events are queued in the order they
// happen and delivered on the main thread, so every event a worker emits before its command resolves
// reaches the page before that answer.
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

class PageChannel {
 public:
  using Delivery = std::function<void()>;  // runs on the main thread

  // Must be made on the main thread (the one running the event loop).
  PageChannel();
  // From any thread.
  void post(Delivery delivery);

 private:
  static int drain(void* self);
  void schedule();

  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<Delivery> queue_;
  bool scheduled_ = false;
};

}  // namespace orvane
