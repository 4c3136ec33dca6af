#include "scan/ticker.h"

#include <system_error>

#include "common/sys_error.h"

namespace orvane {

Expected<bool> Ticker::start(Tick tick) {
  stop();  // a ticker runs one thread at a time
  tick_ = std::move(tick);
  done_.store(false);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    return Failure{system_error_text(e.code().value())};
  }
  return true;
}

void run_ticker(const std::atomic<bool>& done, const std::function<void()>& tick,
                const std::function<void()>& sleep) {
  if (done.load()) return;
  while (true) {
    sleep();
    // Done is read before the counters: the worker sets it after its last update, so the tick that
    // follows a set flag carries the final values. A flag set while a tick is being read gets one
    // more tick.
    bool last = done.load();
    tick();
    if (last) return;
  }
}

void Ticker::run() {
  // The sleep ends early when the worker stops the ticker: the last tick then follows the end of the
  // work at once, instead of holding the run's final events for the rest of an interval (75 ms on
  // average, about a sixth of a warm overview of a large home).
  run_ticker(done_, tick_, [this] {
    std::unique_lock lock(sleep_mutex_);
    wake_.wait_for(lock, kTickInterval, [this] { return done_.load(); });
  });
}

void Ticker::stop() {
  {
    // Set under the sleep's lock, so that a ticker about to sleep either sees it or gets the wake-up.
    std::lock_guard lock(sleep_mutex_);
    done_.store(true);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace orvane
