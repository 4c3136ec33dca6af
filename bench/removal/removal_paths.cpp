// delete_paths given many paths against delete_paths given one folder that holds as many files: the
// cost the guard and the re-check before each act add per path. Three cases, each of N paths or
// files in a scratch home under ORVANE_BENCH_DATA that has the protected areas a desktop home has:
//   files    N ordinary files, every one removed;
//   repos    N repository roots (a folder holding .git), every one refused;
//   folder   one folder holding N files, removed whole.
// Only the command is timed, from its call to its answer, as the page sees it; the files are made
// again before each run, untimed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/command.h"
#include "app/router.h"

namespace {

constexpr int kPaths = 2000;

bool write_file(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

bool make_dirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec;
}

// A fresh home with the folders a desktop keeps (so that the protected areas are there to be
// looked up, as on a real machine) and the settings file that names its special folders.
std::string make_home() {
  const char* data = std::getenv("ORVANE_BENCH_DATA");
  std::string base = std::string(data && *data ? data : "/tmp/orvane-bench") + "/removal";
  std::filesystem::remove_all(base);
  std::string home = base + "/home";
  for (const char* dir : {"Documents", "Desktop", "Pictures", "Music", "Videos", "Downloads", ".ssh", ".gnupg",
                          ".config", ".local/share/keyrings", ".local/share/Trash", "Library/Application Support",
                          "Library/Caches", "work"})
    if (!make_dirs(home + "/" + dir)) return "";
  const char* dirs =
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
  if (!write_file(home + "/.config/user-dirs.dirs", dirs)) return "";
  return home;
}

// The home of every case, made once; HOME names it and the XDG variables are left to their defaults.
const std::string& bench_home() {
  static const std::string home = [] {
    std::string h = make_home();
    if (h.empty()) return h;
    setenv("HOME", h.c_str(), 1);
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(v);
    return h;
  }();
  return home;
}

orvane::CommandResult call(const std::string& command, const std::vector<std::string>& paths) {
  auto promise = std::make_shared<std::promise<orvane::CommandResult>>();
  auto answer = promise->get_future();
  orvane::json args = orvane::json::object();
  args["paths"] = paths;
  orvane::AppHandle app;
  orvane::CommandCall c{command, std::move(args),
                        [promise](orvane::CommandResult r) { promise->set_value(std::move(r)); }};
  if (!orvane::dispatch_command(app, std::move(c))) return orvane::CommandResult::failure("no such command");
  return answer.get();
}

// How many results of the answer are ok; -1 for an answer that is no list of `expected` results.
int oks(const orvane::CommandResult& r, std::size_t expected) {
  if (!r.ok || !r.value.is_array() || r.value.size() != expected) return -1;
  int n = 0;
  for (const auto& rec : r.value) n += rec["ok"].get<bool>() ? 1 : 0;
  return n;
}

template <class Setup>
void time_command(benchmark::State& state, Setup setup, int want_ok) {
  const std::string& home = bench_home();
  if (home.empty()) {
    state.SkipWithError("the scratch home cannot be made");
    return;
  }
  for (auto _ : state) {
    std::vector<std::string> paths;
    if (!setup(home, paths)) {
      state.SkipWithError("the files cannot be made");
      return;
    }
    auto start = std::chrono::steady_clock::now();
    auto r = call("delete_paths", paths);
    auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    if (oks(r, paths.size()) != want_ok) {
      state.SkipWithError(("unexpected answer: " + orvane::to_json_text(r.value).substr(0, 300)).c_str());
      return;
    }
  }
  state.counters["paths"] = kPaths;
}

void BM_DeleteFiles(benchmark::State& state) {
  time_command(
      state,
      [](const std::string& home, std::vector<std::string>& paths) {
        const std::string dir = home + "/Library/Caches/files";
        if (!make_dirs(dir)) return false;
        for (int i = 0; i < kPaths; ++i) {
          paths.push_back(dir + "/f" + std::to_string(i));
          if (!write_file(paths.back(), "data")) return false;
        }
        return true;
      },
      kPaths);
}

void BM_DeleteRepositoryRoots(benchmark::State& state) {
  time_command(
      state,
      [](const std::string& home, std::vector<std::string>& paths) {
        for (int i = 0; i < kPaths; ++i) {
          paths.push_back(home + "/work/r" + std::to_string(i));
          if (!make_dirs(paths.back() + "/.git")) return false;
        }
        return true;
      },
      0);
}

void BM_DeleteOneFolder(benchmark::State& state) {
  time_command(
      state,
      [](const std::string& home, std::vector<std::string>& paths) {
        const std::string dir = home + "/Library/Caches/folder";
        if (!make_dirs(dir)) return false;
        for (int i = 0; i < kPaths; ++i)
          if (!write_file(dir + "/f" + std::to_string(i), "data")) return false;
        paths.push_back(dir);
        return true;
      },
      1);
}

BENCHMARK(BM_DeleteOneFolder)->Name("delete_paths/one_folder_of_files")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFiles)->Name("delete_paths/files")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteRepositoryRoots)->Name("delete_paths/repository_roots")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
