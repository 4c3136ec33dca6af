/*
 * Refuses URLs outside the scope patterns, lets the automation recorder take the URL, and
 * otherwise launches the system's default handler, returning GLib's message on failure.
 */
#include "shell/url_opener.h"

#include <gio/gio.h>

#include "shell/automation.h"
#include "shell/url_scope.h"

namespace orvane {

std::optional<std::string> open_url_with_system(const AppContext& context, std::string_view url) {
  if (!url_in_scope(context.permissions.url_scope, url)) return url_not_allowed_text(url);
  // A true return ends the call as a success with nothing launched.
  if (record_opened_url(url)) return std::nullopt;
  std::string text(url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    // This fallback text is used when the launch fails without a GError.
    std::string message = error ? error->message : "cannot open " + text;
    g_clear_error(&error);
    return message;
  }
  return std::nullopt;
}

}  // namespace orvane
