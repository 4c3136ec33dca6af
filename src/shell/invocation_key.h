#pragma once
// The per-launch key that proves a message comes from the page's own bridge script.
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane {

// 256 random bits from the kernel, as 64 lower-case hex digits.
Expected<std::string> make_invocation_key();

// Compares in time that depends only on the lengths, never on where the texts differ.
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace orvane
