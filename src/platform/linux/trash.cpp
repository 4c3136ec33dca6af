// The freedesktop.org Trash through GIO: the item goes to the Trash of the user's data folder when it
// lies on the same file system, else to the volume's own .Trash-<uid>, with a .trashinfo record that
// lets the desktop's file manager put it back.
#include "platform/trash.h"

#include <gio/gio.h>

namespace orvane::platform {

std::optional<std::string> move_to_trash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean moved = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (moved) return std::nullopt;
  std::string message = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

}  // namespace orvane::platform
