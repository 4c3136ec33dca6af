#pragma once
// Drives the core through the command router, as the window does, and records every event.
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"

namespace orvane::test {

struct RecordedEvent {
  std::string name;
  json payload;
};

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, const json& payload) override;
  std::vector<RecordedEvent> events() const;
  void clear();
  // Waits until an event of this name has been recorded; false when `bound` passes first.
  bool wait_for(std::string_view name, std::chrono::milliseconds bound) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::vector<RecordedEvent> events_;
};

class Harness {
 public:
  Harness();

  // Calls a command and waits for its answer. `args` is JSON text, parsed as the window would.
  // A name outside the table answers a failure and counts in unhandled().
  CommandResult call(std::string_view name, std::string_view args = "{}");
  // Starts a call without waiting for it.
  std::future<CommandResult> start(std::string_view name, std::string_view args = "{}");

  // True when the router handles this name.
  bool handles(std::string_view name);

  std::vector<RecordedEvent> events() const { return sink_->events(); }
  // The events of one name, in emission order.
  std::vector<json> events_named(std::string_view name) const;
  // All event names in emission order.
  std::vector<std::string> event_names() const;
  // Waits (from any thread) until an event of this name has been emitted since the last clear;
  // false when the generous bound passes first, which a test reports as its failure.
  bool wait_for_event(std::string_view name, std::chrono::milliseconds bound = std::chrono::seconds(60)) const {
    return sink_->wait_for(name, bound);
  }
  void clear_events() { sink_->clear(); }
  const AppHandle& app() const { return app_; }

 private:
  std::shared_ptr<RecordingSink> sink_;
  AppHandle app_;
};

}  // namespace orvane::test
