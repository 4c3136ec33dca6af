/* Start-up timestamps for the start-up benchmark. When ORVANE_START_TRACE names a file, each mark
 * appends one line "NAME MS" to it, MS being milliseconds of CLOCK_MONOTONIC (the clock the
 * benchmark's launcher reads too); without it every call returns at once. C, so that the bare
 * WebKitGTK window the benchmark compares with records the same marks the same way. */
#ifndef ORVANE_SHELL_START_TRACE_H
#define ORVANE_SHELL_START_TRACE_H

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#ifdef __cplusplus
extern "C" {
#endif

void orvane_start_mark(const char* name);

/* Marks "served_<kind>" the first time a file of that kind (html, js, css, font, other) is served. */
void orvane_start_mark_served(const char* path);

/* Marks the window's first map and the view's load stages, and once the page has painted content,
 * appends the page's own timings (navigation, resources, paints, its marks) as "page:NAME MS" on
 * the same clock, then "page:done". */
void orvane_start_trace_view(WebKitWebView* view, GtkWidget* window);

#ifdef __cplusplus
}
#endif

#endif
