#pragma once
// JSON as the core writes it: keys keep the order in which a record sets them.
#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

using json = nlohmann::ordered_json;

// Compact text; only the quote, the backslash and control characters below 32 are escaped, every
// other character is written as UTF-8. Text that is not UTF-8 never reaches here by design (paths
// pass through lossy_utf8); should it, it is replaced rather than thrown.
inline std::string to_json_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace orvane
