#pragma once
// The first steps every scan worker takes: check the root, start the ticker, obtain the tree.
#include <string>
#include <string_view>

#include "app/tasks.h"
#include "scan/scan_cache.h"
#include "scan/ticker.h"

namespace orvane {

struct ScanStart {
  std::string unreadable_error;  // empty: the usual "'{root}' 을(를) 읽을 수 없습니다."
  std::string ticker_failure_prefix;  // the command's interrupted text
  // The caller has already read the root (the disk scan's listing): no second check, and a walk
  // that can no longer open it gives an empty tree rather than a failure.
  bool root_already_read = false;
};

// Checks the root's readability (failing with the unreadable text, before any ticker or event),
// starts `ticker` with `tick`, and obtains the tree. After a success the ticker runs: the worker
// stops it before its final events.
Expected<TreePtr> begin_scan(const ScanRequest& req, const ScanStart& how, Ticker& ticker, Ticker::Tick tick,
                             const WalkProgress& progress);

}  // namespace orvane
