#pragma once
// The window's theme follows the desktop's GTK settings.
#include <string>

namespace orvane {

class Shell;

// "dark" or "light", from the GTK settings the window is drawn with.
std::string current_theme();

// Emits "shell:theme-changed" {theme} whenever the desktop switches between light and dark.
void watch_theme(Shell& shell);

}  // namespace orvane
