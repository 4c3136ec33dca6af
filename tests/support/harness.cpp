/*
 * Records every event the core emits and drives commands through the router, handing back each
 * answer through a future. RecordingSink appends events under a mutex and wakes any waiter after
 * each one. Harness installs that sink as the app's event target at construction and then passes
 * calls to dispatch_command. A future is fulfilled by the reply callback inside the call. Event
 * queries take a copy of the list under the lock, so they can be read while other threads keep
 * emitting.
 */
#include "support/harness.h"

#include "app/router.h"

namespace orvane::test {

void RecordingSink::emit(std::string_view event, const json& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
  }
  // The lock is released before waking waiters, so a woken waiter does not block again straight
  // away on a mutex that is still held.
  recorded_.notify_all();
}

bool RecordingSink::wait_for(std::string_view name, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // The predicate rescans the whole list on every wake-up, so an event recorded before this call
  // also satisfies it; only clear() makes an earlier event stop counting.
  return recorded_.wait_for(lock, bound, [&] {
    for (const auto& e : events_)
      if (e.name == name) return true;
    return false;
  });
}

std::vector<RecordedEvent> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void RecordingSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

Harness::Harness() : sink_(std::make_shared<RecordingSink>()) { app_.events = sink_; }

std::future<CommandResult> Harness::start(std::string_view name, std::string_view args) {
  // The promise is held by a shared_ptr copied into the reply callback, so it stays alive as long
  // as the callback does, even after this function returns.
  auto promise = std::make_shared<std::promise<CommandResult>>();
  auto future = promise->get_future();
  // Parsing does not throw: malformed text becomes a discarded value, and the next line turns that
  // into JSON null, so the command receives null instead of the harness failing.
  json parsed = json::parse(args, nullptr, false);
  if (parsed.is_discarded()) parsed = nullptr;
  CommandCall call{std::string(name), std::move(parsed),
                   [promise](CommandResult r) { promise->set_value(std::move(r)); }};
  // An unknown name means the callback never runs and the first future would never be fulfilled,
  // so an already-satisfied future carrying the unknown-command failure is returned instead.
  if (!dispatch_command(app_, std::move(call))) {
    std::promise<CommandResult> rejected;
    rejected.set_value(CommandResult::failure(unknown_command_text(name)));
    return rejected.get_future();
  }
  return future;
}

// Blocks until the command's callback sets the answer, or returns at once for an unknown name.
CommandResult Harness::call(std::string_view name, std::string_view args) { return start(name, args).get(); }

bool Harness::handles(std::string_view name) {
  CommandCall call{std::string(name), json::object(), [](CommandResult) {}};
  // Only used with names that are not expected to run anything heavy; an unknown name runs nothing.
  return dispatch_command(app_, std::move(call));
}

std::vector<json> Harness::events_named(std::string_view name) const {
  std::vector<json> out;
  for (auto& e : sink_->events())
    if (e.name == name) out.push_back(e.payload);
  return out;
}

std::vector<std::string> Harness::event_names() const {
  std::vector<std::string> out;
  for (auto& e : sink_->events()) out.push_back(e.name);
  return out;
}

}  // namespace orvane::test
