// How events reach the page's listeners: a large event cut into parts by the window and joined
// again by the bridge script, and a run answered only once the page has applied and drawn it. The
// bridge script runs here in a bare script context with stand-ins for the frame and the timers.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "shell/bridge_message.h"

namespace orvane {
namespace {

json listing(int count) {
  json payload = json::object();
  payload["scan_id"] = "scan-1-1";
  json entries = json::array();
  for (int i = 0; i < count; ++i) {
    json e = json::object();
    e["name"] = "é\"" + std::to_string(i);
    e["path"] = "/h/é\"" + std::to_string(i);
    e["is_dir"] = i % 3 == 0;
    e["size"] = i % 3 == 0 ? 0 : 4096 * i;
    entries.push_back(std::move(e));
  }
  payload["entries"] = std::move(entries);
  payload["total_children"] = count;
  return payload;
}

TEST(EventEntries, ASmallEventOrOneWithoutALargeArrayIsOneEntry) {
  json small = listing(3);
  EXPECT_EQ(event_entries("scan:listed", small, 1 << 20), std::vector<std::string>{event_entry("scan:listed", small)});
  json text = json::object();
  text["scan_id"] = "x";
  text["current_dir"] = std::string(5000, 'a');
  EXPECT_EQ(event_entries("scan:tick", text, 1000).size(), 1u);
  EXPECT_EQ(event_entries("scan:tick", json(std::string(5000, 'a')), 1000).size(), 1u);
  EXPECT_EQ(event_entries("scan:tick", listing(1), 10).size(), 1u);
}

TEST(EventEntries, ALargeEventGoesAsPartsOfItsLargestArrayThenItselfWithThatFieldEmpty) {
  json payload = listing(2000);
  const std::size_t limit = 4096;
  auto entries = event_entries("scan:listed", payload, limit);
  ASSERT_GT(entries.size(), 20u);
  json joined = json::array();
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    EXPECT_LE(entries[i].size(), limit) << i;
    json part = json::parse(entries[i]);
    ASSERT_EQ(part.size(), 3u);
    EXPECT_EQ(part[0], "scan:listed");
    EXPECT_EQ(part[1], "entries");
    for (auto& item : part[2]) joined.push_back(item);
  }
  json last = json::parse(entries.back());
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0], "scan:listed");
  EXPECT_EQ(last[2], "entries");
  EXPECT_EQ(to_json_text(last[1]), R"({"scan_id":"scan-1-1","entries":[],"total_children":2000})");
  last[1]["entries"] = joined;
  EXPECT_EQ(to_json_text(last[1]), to_json_text(payload));

  // An item larger than a part is a part of its own.
  json wide = json::object();
  wide["items"] = json::array({std::string(300, 'a'), std::string(300, 'b'), "c"});
  auto parts = event_entries("x:y", wide, 200);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(json::parse(parts[2]), json::parse(R"(["x:y","items",["c"]])"));
}

// A script context holding the bridge, with frames and timers that run only when the test says so.
class Page {
 public:
  Page() : js_(jsc_context_new()) {
    run(R"(var window = globalThis; var frames = []; var timers = [];
      window.requestAnimationFrame = (f) => { frames.push(f); };
      window.setTimeout = (f, ms) => { timers.push({ f, ms, off: false }); return timers.length; };
      window.clearTimeout = (id) => { timers[id - 1].off = true; };
      window.console = { error() {} };
      window.webkit = { messageHandlers: { orvane: { postMessage: () => Promise.resolve("null") } } };
      // Runs the next frame, then the timers of no delay it left.
      var drawFrame = () => { frames.splice(0).forEach((f) => f());
        for (const t of timers.splice(0)) if (t.ms === 0 && !t.off) t.f(); else timers.push(t); };
      var got = []; var finish = null; var answered = 0;
      var answer = (run) => { const a = window.__orvane.__dispatchRun(run);
        if (a !== undefined) a.then(() => { answered++; }); return a === undefined ? "at once" : "later"; };)");
    run(bridge_script("k"));
  }
  ~Page() { g_object_unref(js_); }

  std::string run(const std::string& code) {
    JSCValue* v = jsc_context_evaluate(js_, code.c_str(), -1);
    JSCException* e = jsc_context_get_exception(js_);
    EXPECT_EQ(e, nullptr) << (e ? jsc_exception_get_message(e) : "");
    if (e) jsc_context_clear_exception(js_);
    char* s = jsc_value_to_string(v);
    std::string out = s ? s : "";
    g_free(s);
    g_object_unref(v);
    return out;
  }

  // Hands the entries over as the window does, as one run.
  std::string dispatch(const std::vector<std::string>& entries) {
    std::string text = "[";
    for (const auto& e : entries) text += (text.size() > 1 ? "," : "") + e;
    text += "]";
    return run("answer(" + to_json_text(json(text)) + ")");
  }

 private:
  JSCContext* js_;
};

TEST(BridgeRuns, ListenersGetTheEventAsEmittedAndARunIsAnsweredOnceAppliedAndDrawn) {
  Page page;
  page.run(R"(window.__orvane.listen("scan:listed", (p) => { got.push(JSON.stringify(p));
                return new Promise((r) => { finish = r; }); });
              window.__orvane.listen("scan:child", (p) => { got.push(JSON.stringify(p)); });)");
  json payload = listing(3000);
  auto entries = event_entries("scan:listed", payload, 8192);
  ASSERT_GT(entries.size(), 3u);
  // The parts alone are answered at once and reach no listener.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) EXPECT_EQ(page.dispatch({entries[i]}), "at once");
  EXPECT_EQ(page.run("got.length"), "0");

  json child = json::object();
  child["scan_id"] = "scan-1-1";
  child["path"] = "/h/x";
  child["size"] = 7;
  EXPECT_EQ(page.dispatch({entries.back(), event_entry("scan:child", child)}), "later");
  EXPECT_EQ(page.run("got.length"), "2");
  EXPECT_EQ(page.run("got[0]"), to_json_text(payload));
  EXPECT_EQ(page.run("got[1]"), to_json_text(child));

  // Not answered while a listener's work goes on, nor before the next frame is drawn after it.
  page.run("drawFrame()");
  EXPECT_EQ(page.run("answered"), "0");
  page.run("finish()");
  EXPECT_EQ(page.run("answered"), "0");
  page.run("drawFrame()");
  EXPECT_EQ(page.run("answered"), "1");
  // The hidden page's fallback was called off.
  EXPECT_EQ(page.run("timers.filter((t) => !t.off).length"), "0");

  // A listener that fails still lets the run be answered; a second large event joins only its own parts.
  page.run(R"(window.__orvane.listen("scan:done", () => { throw new Error("broken"); });)");
  json done = json::object();
  done["scan_id"] = "scan-1-1";
  EXPECT_EQ(page.dispatch({event_entry("scan:done", done)}), "later");
  page.run("drawFrame()");
  EXPECT_EQ(page.run("answered"), "2");
  json again = listing(500);
  auto more = event_entries("scan:listed", again, 8192);
  ASSERT_GT(more.size(), 2u);
  EXPECT_EQ(page.dispatch(more), "later");
  EXPECT_EQ(page.run("got[2]"), to_json_text(again));
}

}  // namespace
}  // namespace orvane
