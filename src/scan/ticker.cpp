#include "scan/ticker.h"

#include <system_error>

#include "common/sys_error.h"

namespace orvane {

Expected<bool> Ticker::start(Tick tick) {
  tick_ = std::move(tick);
  done_.store(false);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    return Failure{system_error_text(e.code().value())};
  }
  return true;
}

void Ticker::run() {
  if (done_.load()) return;
  while (true) {
    // A plain sleep: stopping waits out the current interval so that the last tick always carries
    // the final counters, 150 ms after the one before.
    std::this_thread::sleep_for(kTickInterval);
    tick_();
    if (done_.load()) return;
  }
}

void Ticker::stop() {
  done_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace orvane
