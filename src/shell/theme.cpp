/*
 * Works out "dark" or "light" from the GTK settings, with GTK_THEME overriding the theme name. It
 * also watches two settings properties and emits "shell:theme-changed" only when that result
 * changes.
 */
#include "shell/theme.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

#include "shell/shell.h"

namespace orvane {

// Without default settings the result is "light". The name is lowercased before the suffix checks,
// so "Adwaita-Dark" and "Adwaita:dark" both give "dark", and prefer-dark gives "dark" whatever the
// name.
std::string current_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return "light";
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string theme_name = name ? name : "";
  g_free(name);
  // GTK_THEME overrides the settings for drawing (and for the page's prefers-color-scheme).
  if (const char* forced = g_getenv("GTK_THEME"); forced && *forced) theme_name = forced;
  std::transform(theme_name.begin(), theme_name.end(), theme_name.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // Dark variants are named "<Theme>-dark" or "<Theme>:dark" by convention.
  bool dark = prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return dark ? "dark" : "light";
}

void watch_theme(Shell& shell) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  struct Watch {
    Shell* shell;
    std::string last;
  };
  // The watcher starts from the current result, so a notification that leaves light or dark
  // unchanged emits nothing.
  auto* watch = new Watch{&shell, current_theme()};  // lives as long as the settings
  auto changed = +[](GObject*, GParamSpec*, gpointer data) {
    auto* w = static_cast<Watch*>(data);
    std::string now = current_theme();
    // Switching between two light themes fires the notification but returns here without emitting.
    if (now == w->last) return;
    w->last = now;
    json payload = json::object();
    payload["theme"] = now;
    w->shell->emit("shell:theme-changed", payload);
  };
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(changed), watch);
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(changed), watch);
}

}  // namespace orvane
