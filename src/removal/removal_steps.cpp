#include "removal/removal_steps.h"

#include <condition_variable>
#include <mutex>

namespace orvane {

namespace {

// Never destroyed: a removal may still be running when static objects would be torn down.
struct Steps {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  bool closing = false;
};

Steps& steps() {
  static auto* s = new Steps();
  return *s;
}

}  // namespace

RemovalStep::RemovalStep() {
  Steps& s = steps();
  std::lock_guard lock(s.mutex);
  if (s.closing) return;
  ++s.running;
  begun_ = true;
}

RemovalStep::~RemovalStep() {
  if (!begun_) return;
  Steps& s = steps();
  {
    std::lock_guard lock(s.mutex);
    --s.running;
  }
  s.ended.notify_all();
}

void finish_removals() {
  Steps& s = steps();
  std::unique_lock lock(s.mutex);
  s.closing = true;
  s.ended.wait(lock, [&] { return s.running == 0; });
}

void reopen_removals() {
  Steps& s = steps();
  std::lock_guard lock(s.mutex);
  s.closing = false;
}

}  // namespace orvane
