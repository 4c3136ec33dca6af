/*
 * Checks event names and emits through an app handle: a name must be non-empty, valid UTF-8 and
 * made only of Unicode letters, digits or - / : _, and an event with no sink or a refused name is
 * dropped.
 */
#include <glib.h>

#include "scan/events.h"

namespace orvane {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  const char* p = name.data();
  const char* end = p + name.size();
  while (p < end) {
    gunichar c = g_utf8_get_char(p);
    bool allowed = c == '-' || c == '/' || c == ':' || c == '_' || g_unichar_isalnum(c);
    if (!allowed) return false;
    p = g_utf8_next_char(p);
  }
  return true;
}

void AppHandle::emit(std::string_view event, const json& payload) const {
  if (!events || !is_valid_event_name(event)) return;
  events->emit(event, payload);
}

}  // namespace orvane
