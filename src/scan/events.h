#pragma once
// How a scan run's events leave the core: a sink that the window (or a test) provides, and the
// handle a worker holds on to while it runs.
#include <memory>
#include <string_view>

#include "common/json.h"

namespace orvane {

// Receives the events of the core. Called from any thread; never waits for the page: how fast
// the page takes events in is the business of the channel behind the sink. Events and answers of
// one window go through one ordered channel, so that every event a worker emits before its command
// resolves reaches the page before that answer.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const json& payload) = 0;
};

// The application's handle as a worker holds it: the way to the page.
struct AppHandle {
  std::shared_ptr<EventSink> events;

  // Emits an event; a failure to emit (a refused name, a closing window) is ignored.
  void emit(std::string_view event, const json& payload) const;
};

// Accepts only names whose characters are letters, digits or one of - / : _.
bool is_valid_event_name(std::string_view name);

}  // namespace orvane
