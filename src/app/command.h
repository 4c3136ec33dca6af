#pragma once
// The core's side of the page interface: a command call and its one answer. Events leave through
// the sink of scan/events.h.
#include <functional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "scan/events.h"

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

// Resolves a call exactly once, from any thread.
using Responder = std::function<void(CommandResult)>;

struct CommandCall {
  std::string name;
  json args;
  Responder respond;
};

}  // namespace orvane
