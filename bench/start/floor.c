/* The floor of the start-up benchmark: the least a WebKitGTK window does before it shows anything.
 * One GTK window of the application's size holding one web view on the default context, loading a
 * page that is a single line of text in the default font; no application object, no bus, no
 * scheme handler, no scripts. It runs until it is ended. It records the same start-up marks as the
 * application (when asked to), so that the two can be compared stage by stage.
 *
 * With --2d it renders the way the application's window does: no hardware acceleration and no
 * compositing, which tells WebKit's own cost on that path from the application's. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

#include "shell/start_trace.h"

int main(int argc, char** argv) {
  orvane_start_mark("main");
  int flat = argc > 1 && strcmp(argv[1], "--2d") == 0;
  if (flat) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  gtk_init(&argc, &argv);
  orvane_start_mark("gtk_ready");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "start-up floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  webkit_web_context_get_default();
  orvane_start_mark("web_context_created");
  WebKitSettings* settings = webkit_settings_new();
  if (flat) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  orvane_start_mark("view_created");
  gtk_container_add(GTK_CONTAINER(window), view);
  orvane_start_trace_view(WEBKIT_WEB_VIEW(view), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>start-up floor</p>", NULL);
  orvane_start_mark("load_requested");
  gtk_widget_show_all(window);
  orvane_start_mark("shown");
  gtk_main();
  return 0;
}
