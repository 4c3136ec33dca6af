#pragma once
// The native dialogs the page uses: the folder picker and the message box.
#include <gtk/gtk.h>

#include "app/command.h"

namespace orvane {

// {directory, multiple, defaultPath?, title?} -> a path, a list of paths, or null when cancelled.
void show_open_dialog(GtkWindow* parent, const json& args, Responder respond);

// {message, title?, kind?: info|warning|error, buttons?: Ok|OkCancel} -> "Ok" or "Cancel".
void show_message_box(GtkWindow* parent, const json& args, Responder respond);

}  // namespace orvane
