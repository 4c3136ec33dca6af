#pragma once
// WebDriver automation of the real window. Only test builds carry it (ORVANE_TEST_AUTOMATION); in
// every other build these do nothing.
#include <string_view>

#include <webkit2/webkit2.h>

#include "update/updater.h"

namespace orvane {

// True when the launch asks to be driven (test builds: the --automation argument).
bool automation_requested(int argc, char** argv);

// Lets the automation session of `web_context` drive `view` (built controlled-by-automation) and
// closes `window` when the session closes the view.
void enable_automation(WebKitWebContext* web_context, WebKitWebView* view, GtkWindow* window);

// Test builds: when ORVANE_TEST_OPENER_LOG names a file, appends `url` to it instead of handing it
// to the system, and answers true.
bool record_opened_url(std::string_view url);

// Test builds: when ORVANE_TEST_DIALOG_LOG names a file, appends one line for each answer of the
// folder picker, also for one it declines and stays open after, so that a test can wait for it.
void record_dialog_answer(std::string_view what);

// Test builds: when ORVANE_TEST_UPDATE_LOG names a file, appends the name of each update call once
// its answer is queued for the page, so that a test can wait for the page's own check to be answered.
void record_update_answer(std::string_view call);

// Test builds: when ORVANE_TEST_UPDATE_ENDPOINT, ORVANE_TEST_UPDATE_PUBKEY and
// ORVANE_TEST_UPDATE_TARGET are all set, the update facility asks that (loopback http) endpoint,
// checks with that key and would replace that file instead of the running executable.
void apply_test_update_settings(UpdaterConfig& config);

}  // namespace orvane
