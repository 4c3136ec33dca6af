#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app_context.h"

namespace orvane {

class Shell;

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Builds the window of `config` with its web view on a context that serves the page, keeps its
// storage in the application's data folder, locks navigation to the app origin and carries the
// bridge; shows it and starts loading the page.
MainWindow create_main_window(Shell& shell, const WindowConfig& config);

}  // namespace orvane
