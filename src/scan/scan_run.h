#pragma once
// One scan run as its worker sees it: the request, the way to the page, and the run's ticker.
// Every worker takes the same steps: check the root, start the ticker, obtain the tree, work on it,
// stop the ticker, then send the final events.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "scan/cancel_registry.h"
#include "scan/events.h"
#include "scan/scan_cache.h"
#include "scan/ticker.h"

namespace orvane {

// What every scan command carries.
struct ScanRequest {
  std::string scan_id;
  std::string root;  // `path` for start_scan, `root` for the others
  bool force = false;
  std::uint64_t min_bytes = 0;  // scan_largefiles and scan_duplicates only
  CancelFlag cancel;
};

struct ScanStart {
  // The command's interrupted text: a ticker thread that cannot start ends the run with it,
  // followed by the system's description.
  std::string_view interrupted_text;
  // The caller has already read the root (the disk scan's listing): no second check, and a walk
  // that can no longer open it gives an empty tree rather than a failure.
  bool root_already_read = false;
};

// One counter of a tick, by its name in the payload.
struct TickField {
  const char* name;
  const std::atomic<std::uint64_t>* counter;
};

// Declare what the ticks read before the run: the run's ticker reads it until the run stops it,
// at the latest when the run is destroyed.
class ScanRun {
 public:
  ScanRun(const ScanRequest& req, AppHandle app) : req_(req), app_(std::move(app)) {}
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;

  // Checks the root's readability (failing with "'{root}' 을(를) 읽을 수 없습니다.", before any ticker
  // or event), starts the ticker with `tick`, and obtains the tree. After a success the ticker runs
  // until stop().
  Expected<TreePtr> begin(const ScanStart& how, Ticker::Tick tick, const WalkProgress& progress);
  // Sets the ticker's done flag and waits for its last tick. Idempotent.
  void stop() { ticker_.stop(); }
  bool ticking() const { return ticker_.running(); }

  // Every payload of a run starts with the run's identifier: {"scan_id": ...}.
  json payload() const;
  // A tick of counters alone: the payload with each counter's value, in the order given.
  Ticker::Tick counter_tick(const char* event, std::initializer_list<TickField> fields) const;
  // The done event, after the ticker's last tick: `payload` (begun by payload()) with "canceled",
  // as the flag is now, last.
  void done(std::string_view event, json payload);

 private:
  const ScanRequest& req_;
  AppHandle app_;
  Ticker ticker_;
};

}  // namespace orvane
