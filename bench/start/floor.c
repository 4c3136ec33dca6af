/* The floor of the start-up benchmark: the least a WebKitGTK window does before it shows anything.
 * One GTK window of the application's size holding one web view on the default context, loading a
 * page that is a single line of text in the default font; no application object, no bus, no
 * scheme handler, no scripts. It runs until it is ended. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "start-up floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>start-up floor</p>", NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
