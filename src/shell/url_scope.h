#pragma once
// Which URLs the page may hand to the system's opener.
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Patterns in which '*' stands for any run of characters and every other character for itself.
bool url_in_scope(const std::vector<std::string>& patterns, std::string_view url);

// The opener's refusal: "Not allowed to open url " + url.
std::string url_not_allowed_text(std::string_view url);

}  // namespace orvane
