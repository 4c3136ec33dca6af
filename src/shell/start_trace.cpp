/*
 * Appends start-up marks, one "NAME MS" line each, to a file named by ORVANE_START_TRACE, with MS
 * taken from the monotonic clock. Every entry point first asks trace_file(), so nothing else runs
 * when no file is set. Marks come from direct calls, from the first file served of each kind, from
 * the view's load stages and from the window's first map. At load commit a script runs in its own
 * world, waits for first paint and returns the page's timings. on_page_timings shifts those times
 * onto the monotonic clock and writes them as "page:" marks, then "page:done".
 */
#include "shell/start_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

#include "common/json.h"

namespace {

// The lambda runs once, on the first call, and its result is kept for the life of the process,
// including a null one. Null comes from an unset or empty variable or a failed open. Append mode
// lets several runs share one file, and the file is never closed.
std::FILE* trace_file() {
  static std::FILE* file = [] {
    const char* path = std::getenv("ORVANE_START_TRACE");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  return file;
}

// Whole seconds and nanoseconds are folded into one millisecond value, so tv_sec 2 and tv_nsec
// 500000 give 2000.5.
double clock_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// "%.3f" keeps microseconds, and the flush after each line puts the mark in the file before the
// next step of start-up runs.
void write_mark(const std::string& name, double monotonic_ms) {
  std::FILE* f = trace_file();
  if (!f) return;
  std::fprintf(f, "%s %.3f\n", name.c_str(), monotonic_ms);
  std::fflush(f);
}

// Runs in a world of its own, so nothing the page defines is seen or disturbed. Waits for the
// first contentful paint (or gives up after five seconds), then reports every time the page
// recorded, in milliseconds since the epoch, the clock the page's timeOrigin is on.
constexpr const char* kPageTimings = R"JS(
const fcp = () => performance.getEntriesByName('first-contentful-paint')[0];
await new Promise((resolve) => {
  if (fcp()) return resolve();
  const observer = new PerformanceObserver(() => { if (fcp()) { observer.disconnect(); resolve(); } });
  observer.observe({ type: 'paint', buffered: true });
  setTimeout(resolve, 5000);
});
const origin = performance.timeOrigin;
const out = {};
const nav = performance.getEntriesByType('navigation')[0];
if (nav)
  for (const k of ['requestStart', 'responseEnd', 'domInteractive', 'domContentLoadedEventEnd', 'loadEventEnd'])
    if (nav[k] > 0) out['nav_' + k] = origin + nav[k];
for (const e of performance.getEntriesByType('paint')) out[e.name] = origin + e.startTime;
for (const e of performance.getEntriesByType('mark')) out['mark_' + e.name] = origin + e.startTime;
const kind = (name) => (/\.js$/.test(name) ? 'js' : /\.css$/.test(name) ? 'css' : /\.woff2?$/.test(name) ? 'font' : 'other');
for (const e of performance.getEntriesByType('resource')) {
  const k = 'res_' + kind(new URL(e.name).pathname);
  if (!(k + '_start' in out)) out[k + '_start'] = origin + e.startTime;
  out[k + '_end'] = Math.max(out[k + '_end'] ?? 0, origin + e.responseEnd);
}
return JSON.stringify(out);
)JS";

// Handles the result of the script started at commit. The page reports epoch milliseconds, and
// subtracting the realtime-minus-monotonic offset moves them onto the marks' clock. For example,
// if realtime reads 5000 and monotonic 200, the offset is 4800, and a page time of 4900 is written
// as 100.
void on_page_timings(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Both clocks read together turn the page's epoch times into the monotonic clock of the marks.
  const double offset = clock_ms(CLOCK_REALTIME) - clock_ms(CLOCK_MONOTONIC);
  if (value) {
    char* text = jsc_value_to_string(value);
    // With false as the last argument, a parse failure does not throw. A result that is not an
    // object then writes no page marks.
    orvane::json timings = orvane::json::parse(text ? text : "", nullptr, false);
    g_free(text);
    g_object_unref(value);
    // Entries whose value is not a number are skipped, as is the whole set when the script
    // returned something other than an object.
    if (timings.is_object())
      for (auto& [name, at] : timings.items())
        if (at.is_number()) write_mark("page:" + name, at.get<double>() - offset);
  } else {
    std::fprintf(stderr, "start trace: the page's timings were not read: %s\n", error ? error->message : "?");
    g_clear_error(&error);
  }
  // Written on success and on failure, always after any page marks, so a reader can tell the
  // page's part has ended.
  write_mark("page:done", clock_ms(CLOCK_MONOTONIC));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The array is indexed by the event value, whose four values run in this order: started,
  // redirected, committed, finished.
  static const char* names[] = {"load_started", "load_redirected", "load_committed", "load_finished"};
  orvane_start_mark(names[event]);
  // Only the commit stage starts the script, so each committed load asks for the timings once.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // Asked at commit, the page's own clock still reaches its first paint: the function waits for it.
  webkit_web_view_call_async_javascript_function(view, kPageTimings, -1, nullptr, "orvane-start-trace", nullptr,
                                                 nullptr, on_page_timings, nullptr);
}

}  // namespace

extern "C" {

// The clock is read only when tracing is on.
void orvane_start_mark(const char* name) {
  if (trace_file()) write_mark(name, clock_ms(CLOCK_MONOTONIC));
}

// The static set keeps one mark per kind per process. After "/a.js" writes served_js, a later
// "/b.js" writes nothing. A name ending in ".woff2" or ".woff" counts as a font, and a name
// matching no suffix counts as "other".
void orvane_start_mark_served(const char* path) {
  if (!trace_file()) return;
  static std::set<std::string> seen;
  std::string_view p(path);
  std::string kind = p.ends_with(".html") ? "html"
                     : p.ends_with(".js") ? "js"
                     : p.ends_with(".css") ? "css"
                     : (p.ends_with(".woff2") || p.ends_with(".woff")) ? "font"
                                                                        : "other";
  if (seen.insert(kind).second) write_mark("served_" + kind, clock_ms(CLOCK_MONOTONIC));
}

void orvane_start_trace_view(WebKitWebView* view, GtkWidget* window) {
  if (!trace_file()) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // The leading + turns the capture-less lambda into a plain function pointer for G_CALLBACK. The
  // static flag limits the "mapped" mark to the first map of any window connected here. Returning
  // FALSE lets other handlers still receive the event.
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     static bool seen = false;
                     if (!seen) orvane_start_mark("mapped");
                     seen = true;
                     return FALSE;
                   }),
                   nullptr);
}

}  // extern "C"
