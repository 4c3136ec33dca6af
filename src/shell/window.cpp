#include "shell/window.h"

#include <cstdio>
#include <string>

#include "shell/automation.h"
#include "shell/bridge.h"
#include "shell/bridge_message.h"
#include "shell/page_scheme.h"
#include "shell/shell.h"
#include "shell/start_trace.h"
#include "shell/url_opener.h"
#include "shell/window_icon.h"

namespace orvane {

namespace {

bool hands_to_system(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"})
    if (uri.starts_with(scheme)) return true;
  return false;
}

// Only the app origin loads in the view; links elsewhere go to the system, nothing else happens.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A response the view cannot show would become a download.
    if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
      webkit_policy_decision_ignore(decision);
    else
      webkit_policy_decision_use(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri_in_origin(uri, shell.context().page_origin)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (hands_to_system(uri)) {
    if (auto error = open_url_with_system(shell.context(), uri))
      std::fprintf(stderr, "orvane: %s\n", error->c_str());
  }
  return TRUE;
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
  // A page that keeps crashing as it loads is left blank rather than reloaded in a loop.
  static gint64 last_reload = 0;
  gint64 now = g_get_monotonic_time();
  bool reload = last_reload == 0 || now - last_reload > 10 * G_USEC_PER_SEC;
  std::fprintf(stderr, "orvane: the page's process ended (%s)%s\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash",
               reload ? "; reloading" : "");
  if (reload) {
    last_reload = now;
    webkit_web_view_reload(view);
  }
  return FALSE;
}

std::string data_folder(const Shell& shell, const char* base) {
  char* path = g_build_filename(base, shell.context().package.identifier.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

WebKitWebContext* make_web_context(Shell& shell) {
  // Web storage (theme, language, onboarding) must survive restarts: keep it in the app's folder.
  std::string data = data_folder(shell, g_get_user_data_dir());
  std::string cache = data_folder(shell, g_get_user_cache_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // One page, never browsed: no memory spent on a page cache.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context, shell.context());
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  return context;
}

std::string start_url(const Shell& shell, const WindowConfig& config) {
  if (shell.context().dev_url) return *shell.context().dev_url + config.url;
  return shell.context().page_origin + "/" + config.url;
}

// Every window of the program (the main one, its dialogs) shows the program's icon. X11 carries
// at most 262,144 values in _NET_WM_ICON, and a 512 x 512 icon alone needs two more, so GDK would
// set nothing: the list holds smaller copies first (made at build time) and the full icon last.
void set_icons(GtkWindow* window) {
  auto pixbuf = [](const WindowIcon& icon) {
    // The pixels are the executable's own, never freed.
    return gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                    icon.width * 4, nullptr, nullptr);
  };
  GList* list = nullptr;
  for (int size : kWindowIconCopySizes)
    if (WindowIcon copy = window_icon_copy(size); copy.width) list = g_list_append(list, pixbuf(copy));
  list = g_list_append(list, pixbuf(default_window_icon()));
  gtk_window_set_default_icon_list(list);
  gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

// Handing the icons to the X server holds the main thread about 7 ms, which, as the window first
// shows, is the page's time: this process serves the page its files and draws its frames. So the
// icons follow a second after the page has loaded (window managers take a changed icon).
void set_icons_after_load(WebKitWebView* view, GtkWindow* window) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     g_signal_handlers_disconnect_by_data(view, window);
                     g_timeout_add_seconds(1, +[](gpointer window) -> gboolean {
                       set_icons(GTK_WINDOW(window));
                       g_object_unref(window);
                       return G_SOURCE_REMOVE;
                     }, g_object_ref(window));
                   }),
                   window);
}

}  // namespace

MainWindow create_main_window(Shell& shell, const WindowConfig& config) {
  WebKitWebContext* web_context = make_web_context(shell);
  orvane_start_mark("web_context_created");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(shell, content);

  // The page is flat 2D (no video, canvas, WebGL or 3D transforms), which the web process paints
  // as fast without the GPU path; that path first brings up GL (software GL where there is no GPU)
  // in both processes, the largest single delay before the window shows the page. WebDriver's
  // screenshots need the composited path, so a driven window keeps WebKit's default.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-html5-database", FALSE,
      "javascript-can-access-clipboard", FALSE, nullptr);
  if (!shell.automation())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", shell.automation() ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  orvane_start_mark("view_created");

  GtkWidget* window = gtk_application_window_new(shell.application());
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(config.min_width);
  geometry.min_height = static_cast<int>(config.min_height);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // The view's own minimum holds the floor also where no window manager reads the hints.
  gtk_widget_set_size_request(GTK_WIDGET(view), geometry.min_width, geometry.min_height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  set_icons_after_load(view, GTK_WINDOW(window));
  if (shell.automation()) enable_automation(web_context, view, GTK_WINDOW(window));

  orvane_start_trace_view(view, window);
  webkit_web_view_load_uri(view, start_url(shell, config).c_str());
  orvane_start_mark("load_requested");
  if (config.visible) gtk_widget_show_all(window);
  if (config.focused) gtk_window_present(GTK_WINDOW(window));
  orvane_start_mark("shown");
  return {GTK_WINDOW(window), view};
}

}  // namespace orvane
