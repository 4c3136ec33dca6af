/*
 * Implements the test-build automation hooks. It lets a WebDriver session drive the single
 * existing web view. It also appends lines to log files named by environment variables, so that a
 * test can observe opened URLs, dialog answers and update answers. apply_test_update_settings
 * redirects the updater only when all three of its variables are non-empty.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/automation.h"

namespace orvane {

bool automation_requested(int argc, char** argv) {
  // The loop starts at 1 to skip the program name. Only an exact "--automation" argument counts.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  return false;
}

void enable_automation(WebKitWebContext* web_context, WebKitWebView* view, GtkWindow* window) {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer v) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "orvane");
                     webkit_application_info_set_version(info, 1, 1, 0);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     // The session drives the one existing view; the window makes no others.
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                                        return WEBKIT_WEB_VIEW(view);
                                      }),
                                      v);
                   }),
                   view);
  // The call is swapped so that gtk_widget_destroy receives the window rather than the view. This
  // means a session closing the view tears down the whole window.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
}

namespace {

// Appends `text` as one line to the file the variable names; false when it names none.
bool append_line(const char* variable, std::string_view text) {
  const char* log = std::getenv(variable);
  // An unset or empty variable names no file. A file that cannot be opened still answers true,
  // even though nothing is written.
  if (!log || !*log) return false;
  if (FILE* f = std::fopen(log, "a")) {
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
  return true;
}

}  // namespace

bool record_opened_url(std::string_view url) { return append_line("ORVANE_TEST_OPENER_LOG", url); }

void record_dialog_answer(std::string_view what) { append_line("ORVANE_TEST_DIALOG_LOG", what); }

void record_update_answer(std::string_view call) { append_line("ORVANE_TEST_UPDATE_LOG", call); }

void apply_test_update_settings(UpdaterConfig& config) {
  const char* endpoint = std::getenv("ORVANE_TEST_UPDATE_ENDPOINT");
  const char* key = std::getenv("ORVANE_TEST_UPDATE_PUBKEY");
  const char* target = std::getenv("ORVANE_TEST_UPDATE_TARGET");
  // All three variables must be set and non-empty. Otherwise the config is left exactly as it was.
  if (!endpoint || !*endpoint || !key || !*key || !target || !*target) return;
  config.endpoints = {endpoint};
  config.public_key = key;
  config.executable = target;
  // Loopback http is enabled only on this test path, alongside the test endpoint.
  config.allow_loopback_http = true;
}

}  // namespace orvane
