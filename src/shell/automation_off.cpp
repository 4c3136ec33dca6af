/*
 * Inert stubs for non-test builds: nothing is driven or logged, and record_opened_url answers
 * false.
 */
#include "shell/automation.h"

namespace orvane {

bool automation_requested(int, char**) { return false; }
void enable_automation(WebKitWebContext*, WebKitWebView*, GtkWindow*) {}
bool record_opened_url(std::string_view) { return false; }
void record_dialog_answer(std::string_view) {}
void record_update_answer(std::string_view) {}
void apply_test_update_settings(UpdaterConfig&) {}

}  // namespace orvane
