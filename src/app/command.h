#pragma once
// The core's side of the page interface: a command call, its one answer, and the sink for events.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace orvane {

// A command's answer: a JSON value (null for commands that return nothing) or one plain message.
struct CommandResult {
  bool ok = true;
  json value;
  std::string error;

  static CommandResult success(json v = nullptr) { return {true, std::move(v), {}}; }
  static CommandResult failure(std::string message) { return {false, nullptr, std::move(message)}; }
  static CommandResult of(Expected<json> outcome) {
    return outcome ? success(std::move(*outcome)) : failure(outcome.error());
  }
};

// Receives the events of the core. Called from any thread; never waits for the page: how fast
// the page takes events in is the business of the channel behind the sink. Events and answers of
// one window go through one ordered channel, so that every event a worker emits before its command
// resolves reaches the page before that answer.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const json& payload) = 0;
};

// Resolves a call exactly once, from any thread.
using Responder = std::function<void(CommandResult)>;

// What a worker holds on to while it runs: the way to the page.
struct AppHandle {
  std::shared_ptr<EventSink> events;

  // Emits an event; a failure to emit (a refused name, a closing window) is ignored.
  void emit(std::string_view event, const json& payload) const;
};

struct CommandCall {
  std::string name;
  json args;
  Responder respond;
};

// Accepts only names whose characters are letters, digits or one of - / : _.
bool is_valid_event_name(std::string_view name);

}  // namespace orvane
