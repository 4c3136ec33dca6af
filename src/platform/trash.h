#pragma once
// The user's Trash. One item per call, so that one failing item never fails the others.
#include <optional>
#include <string>

namespace orvane::platform {

// Moves the item at `path` (absolute) to the user's Trash. Nothing on success, else the Trash
// facility's own description of the failure (not translated by the core).
std::optional<std::string> move_to_trash(const std::string& path);

}  // namespace orvane::platform
