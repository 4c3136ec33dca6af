#pragma once
// The progress ticker of a scan run: its own thread emits the run's tick event every 150 ms from
// counters the walk and the worker update, and one last tick as soon as the worker asks it to stop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/result.h"

namespace orvane {

inline constexpr std::chrono::milliseconds kTickInterval{150};

// The ticker thread's loop, with the sleep passed in so that tests can count ticks by structure:
// nothing when `done` is already set; otherwise sleep, read `done`, tick, and end after the tick
// that followed a set flag.
void run_ticker(const std::atomic<bool>& done, const std::function<void()>& tick,
                const std::function<void()>& sleep);

class Ticker {
 public:
  using Tick = std::function<void()>;

  Ticker() = default;
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker() { stop(); }

  // Starts the thread; a failure leaves the ticker stopped and returns the system's description.
  Expected<bool> start(Tick tick);
  // Sets done, wakes the thread from its sleep and waits for it, which emits its last tick first.
  // Idempotent.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run();

  Tick tick_;
  std::atomic<bool> done_{false};
  std::mutex sleep_mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace orvane
