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
  // A plain sleep: stopping waits out the current interval, 150 ms after the tick before.
  run_ticker(done_, tick_, [] { std::this_thread::sleep_for(kTickInterval); });
}

void Ticker::stop() {
  done_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace orvane
