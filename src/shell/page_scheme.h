#pragma once
#include <webkit2/webkit2.h>

#include "shell/app_context.h"

namespace orvane {

inline constexpr const char* kPageScheme = "app";
inline constexpr const char* kPageHost = "localhost";

// Serves the embedded files under app://localhost/ with their types and the page's policy;
// `context` must outlive the web context.
void register_page_scheme(WebKitWebContext* web_context, const AppContext& context);

}  // namespace orvane
