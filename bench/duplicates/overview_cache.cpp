// Runs the category overview of a folder twice in one process: the first run walks, the second is
// served from the scan cache. Prints both times in milliseconds and their ratio.
#include <chrono>
#include <cstdio>
#include <memory>

#include "analyses/overview.h"
#include "scan/scan_cache.h"

namespace {

class NullSink : public orvane::EventSink {
 public:
  void emit(std::string_view, const orvane::json&) override {}
};

double run_ms(const orvane::ScanRequest& req, const orvane::AppHandle& app) {
  auto start = std::chrono::steady_clock::now();
  auto r = orvane::scan_overview_task(req, app);
  if (!r) std::fprintf(stderr, "%s\n", r.error().c_str());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  orvane::AppHandle app{std::make_shared<NullSink>()};
  orvane::ScanRequest req;
  req.scan_id = "bench";
  req.root = argv[1];
  req.cancel = std::make_shared<std::atomic<bool>>(false);
  double walked = run_ms(req, app);
  double cached = run_ms(req, app);
  std::printf("overview walked %.1f ms, from the cache %.1f ms, ratio %.3f\n", walked, cached, cached / walked);
  return 0;
}
