// The engine as a scan kind uses it: a forced walk of the root through the scan cache, then the
// root's children with their sizes (which builds the index). With --report it prints the counts,
// the time and the memory the tree and its index hold per entry, both as the tree accounts for
// them and as the process's peak resident size grew.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "scan/scan_cache.h"

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROOT [--report]\n", argv[0]);
    return 2;
  }
  bool report = argc > 2 && std::strcmp(argv[2], "--report") == 0;
  std::string root = argv[1];
  long rss_before = status_kib("VmRSS");
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::atomic<std::uint64_t> files{0}, bytes{0};
  WalkProgress progress = [&](std::uint64_t f, std::uint64_t b, std::string_view) {
    files.store(f, std::memory_order_relaxed);
    bytes.store(b, std::memory_order_relaxed);
  };

  auto t0 = std::chrono::steady_clock::now();
  TreePtr tree = obtain_tree(root, true, cancel, progress);
  auto t1 = std::chrono::steady_clock::now();
  auto top = tree->children_of(root);
  auto t2 = std::chrono::steady_clock::now();

  if (report) {
    std::uint64_t sum = 0;
    for (const auto& c : top) sum += c.size;
    long hwm = status_kib("VmHWM");
    double n = static_cast<double>(tree->size());
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("engine: %zu entries, %llu files, %zu top children, %llu bytes, walk %.1f ms, index %.1f ms\n",
                tree->size(), static_cast<unsigned long long>(tree->file_count()), top.size(),
                static_cast<unsigned long long>(sum), ms(t0, t1), ms(t1, t2));
    std::printf("engine memory: %.1f bytes/entry held by tree+index, %.1f bytes/entry peak RSS growth, "
                "peak RSS %.1f MiB, truncated %s\n",
                tree->memory_bytes() / n, (hwm - rss_before) * 1024.0 / n, hwm / 1024.0,
                tree->truncated() ? "yes" : "no");
  }
  return 0;
}
