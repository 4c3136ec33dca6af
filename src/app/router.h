#pragma once
#include "app/command.h"

namespace orvane {

// Selects a command by its exact name and runs it (sync commands, on the calling thread) or starts
// its task (async commands). Answers false for a name outside the table without touching the
// responder; the caller then rejects the call itself.
bool dispatch_command(const AppHandle& app, CommandCall call);

// The text a shell gives for a name outside the table.
std::string unknown_command_text(std::string_view name);

}  // namespace orvane
