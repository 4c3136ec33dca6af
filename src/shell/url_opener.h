#pragma once
// Opens a URL with the system's handler for it, within the page's URL scope.
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.h"

namespace orvane {

// None when the URL was handed over; otherwise the refusal or the system's error.
std::optional<std::string> open_url_with_system(const AppContext& context, std::string_view url);

}  // namespace orvane
