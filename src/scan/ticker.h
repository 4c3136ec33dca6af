#pragma once
// The progress ticker of a scan run: its own thread emits the run's tick event every 150 ms from
// counters the walk and the worker update, and one last tick after the worker asks it to stop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/result.h"

namespace orvane {

inline constexpr std::chrono::milliseconds kTickInterval{150};

class Ticker {
 public:
  using Tick = std::function<void()>;

  Ticker() = default;
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  ~Ticker() { stop(); }

  // Starts the thread; a failure leaves the ticker stopped and returns the system's description.
  Expected<bool> start(Tick tick);
  // Sets done and waits for the thread, which emits its last tick first. Idempotent.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void run();

  Tick tick_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace orvane
