#include "scan/scan_run.h"

namespace orvane {

Expected<TreePtr> begin_scan(const ScanRequest& req, const ScanStart& how, Ticker& ticker, Ticker::Tick tick,
                             const WalkProgress& progress) {
  if (!how.root_already_read && !root_is_readable(req.root))
    return Failure{how.unreadable_error.empty() ? unreadable_root_text(req.root) : how.unreadable_error};
  auto started = ticker.start(std::move(tick));
  if (!started) return Failure{how.ticker_failure_prefix + started.error()};
  return obtain_tree(req.root, req.force, req.cancel, progress);
}

}  // namespace orvane
