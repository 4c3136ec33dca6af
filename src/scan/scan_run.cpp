/*
 * Carries a scan run through its steps: begin checks the root, starts the ticker and obtains the
 * tree, and every tick and done event starts from the scan_id payload.
 */
#include "scan/scan_run.h"

namespace orvane {

Expected<TreePtr> ScanRun::begin(const ScanStart& how, Ticker::Tick tick, const WalkProgress& progress) {
  // Skipped when the caller already read the root, so a root lost since then walks as an empty
  // tree.
  if (!how.root_already_read && !root_is_readable(req_.root)) return Failure{unreadable_root_text(req_.root)};
  auto started = ticker_.start(std::move(tick));
  if (!started) return Failure{std::string(how.interrupted_text) + started.error()};
  return obtain_tree(req_.root, req_.force, req_.cancel, progress);
}

json ScanRun::payload() const {
  json p = json::object();
  p["scan_id"] = req_.scan_id;
  return p;
}

Ticker::Tick ScanRun::counter_tick(const char* event, std::initializer_list<TickField> fields) const {
  // The fields are copied because the list's array ends with this call; `this` is captured, so the
  // run must outlive its ticker.
  return [this, event, fields = std::vector<TickField>(fields)] {
    json t = payload();
    for (const TickField& f : fields) t[f.name] = f.counter->load(std::memory_order_relaxed);
    app_.emit(event, t);
  };
}

void ScanRun::done(std::string_view event, json payload) {
  stop();
  payload["canceled"] = is_cancelled(req_.cancel);
  app_.emit(event, payload);
}

}  // namespace orvane
