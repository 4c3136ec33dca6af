// The project finder over N projects that are siblings in one folder, each a package.json and a
// node_modules folder holding one small file. The folders are made once under ORVANE_BENCH_DATA
// (a stamp marks a finished one) and walked once; every timed run then finds the projects in the
// cached tree, so the figure is the finder's own passes and its two metadata reads per project.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "cleanup/cleanup_scan.h"
#include "cleanup/projects.h"
#include "scan/events.h"
#include "scan/scan_cache.h"

namespace {

class CountingSink : public orvane::EventSink {
 public:
  void emit(std::string_view event, const orvane::json&) override {
    if (event == "project:item") items.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<std::uint64_t> items{0};
};

bool write_file(const std::string& path, const char* text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t n = std::char_traits<char>::length(text);
  bool ok = ::write(fd, text, n) == static_cast<ssize_t>(n);
  return ::close(fd) == 0 && ok;
}

// The folder of `count` sibling projects, made unless its stamp says it is complete. The data folder
// is the home while the benchmark runs: the lists offer only what the removal would take, and that
// is nothing outside the home.
std::string projects_folder(std::int64_t count) {
  const char* data = std::getenv("ORVANE_BENCH_DATA");
  const std::string home = data && *data ? data : "/tmp/orvane-bench";
  setenv("HOME", home.c_str(), 1);
  std::string root = home + "/projects-" + std::to_string(count);
  std::string stamp = root + ".stamp";
  if (::access(stamp.c_str(), F_OK) == 0) return root;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  for (std::int64_t i = 0; i < count; ++i) {
    std::string project = root + "/p" + std::to_string(i);
    std::string deps = project + "/node_modules";
    if (::mkdir(project.c_str(), 0755) != 0 || ::mkdir(deps.c_str(), 0755) != 0 ||
        !write_file(project + "/package.json", "") || !write_file(deps + "/index.js", "x")) {
      std::fprintf(stderr, "cannot make %s\n", project.c_str());
      std::exit(1);
    }
  }
  if (!write_file(stamp, "")) std::exit(1);
  return root;
}

// Times `list` (app, request) → the number of records it made, over the cached tree of the sibling
// projects, and checks that every project gave one.
template <class List>
void time_list(benchmark::State& state, const char* counter, List list) {
  std::string root = projects_folder(state.range(0));
  // A clock that stands still keeps the walked tree in the cache however long the runs take.
  orvane::scan_testing::reset();
  orvane::scan_testing::set_clock([] { return std::chrono::nanoseconds(1); });
  auto sink = std::make_shared<CountingSink>();
  orvane::AppHandle app{sink};
  orvane::ScanRequest req{"bench", root, false, 0, std::make_shared<std::atomic<bool>>(false)};
  if (list(app, req) < 0) {  // walks and caches the tree
    state.SkipWithError("the folder cannot be read");
    return;
  }
  std::int64_t made = 0;
  for (auto _ : state) made = list(app, req);
  if (made != state.range(0)) state.SkipWithError("projects were missed");
  state.counters[counter] = static_cast<double>(made);
  orvane::scan_testing::reset();
}

void BM_SiblingProjects(benchmark::State& state) {
  time_list(state, "projects", [](const orvane::AppHandle& app, const orvane::ScanRequest& req) -> std::int64_t {
    auto& sink = static_cast<CountingSink&>(*app.events);
    sink.items.store(0);
    auto done = orvane::scan_projects_task(req, app);
    return done ? static_cast<std::int64_t>(sink.items.load()) : -1;
  });
}
BENCHMARK(BM_SiblingProjects)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cleanup scan over the same cached tree: each project's node_modules is one item, which the
// removal's guard judges before it is offered.
void BM_CleanupOfSiblingProjects(benchmark::State& state) {
  time_list(state, "items", [](const orvane::AppHandle& app, const orvane::ScanRequest& req) -> std::int64_t {
    auto found = orvane::scan_cleanup_task(req, app);
    return found ? static_cast<std::int64_t>(found->size()) : -1;
  });
}
BENCHMARK(BM_CleanupOfSiblingProjects)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
