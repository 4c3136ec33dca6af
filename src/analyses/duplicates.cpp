#include "analyses/duplicates.h"

#include <sys/stat.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "analyses/file_hash.h"
#include "analyses/texts.h"
#include "analyses/walk_counters.h"
#include "common/utf8.h"
#include "scan/scan_run.h"

namespace orvane {

namespace {

// Groups at least this large spread their file reads over the pool; smaller ones run on the task
// that holds them.
constexpr std::size_t kParallelMembers = 16;

struct DupCounters {
  std::atomic<std::uint64_t> scanned{0};
  std::atomic<std::uint64_t> groups{0};
  std::atomic<std::uint64_t> reclaimable{0};
};

// One candidate of a size group. Stages narrow the candidates from the cheapest test to the most
// expensive one (logical length, first 64 KiB, whole content); a candidate that fails or stays
// alone at a stage is out, since it can join no group.
struct Member {
  enum class State : std::uint8_t { Out, Listed, Prefix, Hashed };
  std::uint32_t entry = 0;
  State state = State::Out;
  std::string path;
  std::uint64_t length = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  nlink_t links = 0;
  Digest digest{};
};

std::span<std::uint8_t> thread_buffer() {
  // One buffer per pool thread, reused for every file that thread reads.
  thread_local std::vector<std::uint8_t> buffer(kHashReadSize);
  return buffer;
}

template <class F>
void for_each_member(std::vector<std::size_t>& which, F&& f) {
  if (which.size() < kParallelMembers) {
    for (std::size_t k : which) f(k);
    return;
  }
  tbb::parallel_for(std::size_t{0}, which.size(), [&](std::size_t i) { f(which[i]); });
}

// Calls `f` with every run of members that agree on `key`, each run in walk order.
template <class Key, class F>
void for_each_run(std::vector<Member>& members, Member::State state, Key key, F&& f) {
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < members.size(); ++k)
    if (members[k].state == state) order.push_back(k);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    auto ka = key(members[a]), kb = key(members[b]);
    return ka != kb ? ka < kb : members[a].entry < members[b].entry;
  });
  std::size_t start = 0;
  while (start < order.size()) {
    std::size_t end = start + 1;
    while (end < order.size() && key(members[order[end]]) == key(members[order[start]])) ++end;
    f(std::span<const std::size_t>(order.data() + start, end - start));
    start = end;
  }
}

class DuplicateSearch {
 public:
  DuplicateSearch(const ScanTree& tree, const ScanRequest& req, const AppHandle& app, DupCounters& counters)
      : tree_(tree), req_(req), app_(app), counters_(counters) {}

  void run() {
    // Candidates by allocated size, walk order kept within each size.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> candidates;
    for (std::uint32_t i : tree_.entries_within(req_.root))
      if (!tree_.is_dir(i) && tree_.entry_size(i) >= req_.min_bytes) candidates.emplace_back(tree_.entry_size(i), i);
    counters_.scanned.store(tree_.file_count(), std::memory_order_relaxed);
    if (cancelled()) return;
    std::sort(candidates.begin(), candidates.end());

    std::vector<std::vector<std::uint32_t>> groups;
    for (std::size_t start = 0; start < candidates.size();) {
      std::size_t end = start + 1;
      while (end < candidates.size() && candidates[end].first == candidates[start].first) ++end;
      if (end - start >= 2) {
        auto& g = groups.emplace_back();
        for (std::size_t k = start; k < end; ++k) g.push_back(candidates[k].second);
      }
      start = end;
    }
    // Larger files first, so the longest reads start early and the pool stays busy to the end.
    std::reverse(groups.begin(), groups.end());
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, groups.size(), 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t g = r.begin(); g != r.end(); ++g) search_size_group(groups[g]);
        },
        tbb::simple_partitioner());
  }

 private:
  bool cancelled() const { return is_cancelled(req_.cancel); }

  void search_size_group(const std::vector<std::uint32_t>& entries) {
    if (cancelled()) return;
    const std::uint64_t size = tree_.entry_size(entries.front());
    std::vector<Member> members(entries.size());
    std::vector<std::size_t> all(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      members[k].entry = entries[k];
      all[k] = k;
    }

    for_each_member(all, [&](std::size_t k) { list_member(members[k]); });
    if (cancelled()) return;

    // Only files of one logical length can share content. A file reachable twice (a bind mount
    // inside the root) is one file, not its own copy; real hard links stay, as copies.
    std::vector<std::size_t> to_read;
    for_each_run(members, Member::State::Listed, [](const Member& m) { return m.length; },
                 [&](std::span<const std::size_t> run) {
                   drop_second_sightings(members, run);
                   std::vector<std::size_t> kept;
                   for (std::size_t k : run)
                     if (members[k].state == Member::State::Listed) kept.push_back(k);
                   if (kept.size() < 2) {
                     for (std::size_t k : kept) members[k].state = Member::State::Out;
                     return;
                   }
                   to_read.insert(to_read.end(), kept.begin(), kept.end());
                 });

    std::atomic<bool> abandoned{false};
    // Every file read looks at the flag first, so a cancel stops the search within one read per
    // pool thread.
    auto read_files = [&](std::vector<std::size_t>& which, bool prefix_only) {
      for_each_member(which, [&](std::size_t k) {
        if (abandoned.load(std::memory_order_relaxed) || cancelled()) {
          abandoned.store(true, std::memory_order_relaxed);
          return;
        }
        read_member(members[k], prefix_only);
      });
    };
    read_files(to_read, true);
    if (abandoned.load() || cancelled()) return;

    // Files longer than one buffer that share their first buffer are read in full.
    std::vector<std::size_t> to_finish;
    for_each_run(members, Member::State::Prefix,
                 [](const Member& m) { return std::make_pair(m.length, m.digest); },
                 [&](std::span<const std::size_t> run) {
                   if (run.size() < 2) {
                     members[run.front()].state = Member::State::Out;
                     return;
                   }
                   to_finish.insert(to_finish.end(), run.begin(), run.end());
                 });
    read_files(to_finish, false);
    if (abandoned.load() || cancelled()) return;

    std::vector<std::vector<std::size_t>> found;
    for_each_run(members, Member::State::Hashed, [](const Member& m) { return m.digest; },
                 [&](std::span<const std::size_t> run) {
                   if (run.size() >= 2) found.emplace_back(run.begin(), run.end());
                 });
    std::sort(found.begin(), found.end(),
              [&](const auto& a, const auto& b) { return members[a.front()].entry < members[b.front()].entry; });
    for (const auto& group : found) report(members, group, size);
  }

  // Marks out every later path of a single-link file already seen earlier in the run.
  static void drop_second_sightings(std::vector<Member>& members, std::span<const std::size_t> run) {
    std::vector<std::size_t> by_inode(run.begin(), run.end());
    std::sort(by_inode.begin(), by_inode.end(), [&](std::size_t a, std::size_t b) {
      const Member &x = members[a], &y = members[b];
      if (x.dev != y.dev) return x.dev < y.dev;
      if (x.ino != y.ino) return x.ino < y.ino;
      return x.entry < y.entry;
    });
    for (std::size_t i = 1; i < by_inode.size(); ++i) {
      Member& m = members[by_inode[i]];
      const Member& before = members[by_inode[i - 1]];
      if (m.dev == before.dev && m.ino == before.ino && m.links <= 1) m.state = Member::State::Out;
    }
  }

  void list_member(Member& m) const {
    m.path = tree_.path(m.entry);
    struct stat st;
    if (m.path.find('\0') != std::string::npos || lstat(m.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    m.state = Member::State::Listed;
    m.length = static_cast<std::uint64_t>(st.st_size);
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.links = st.st_nlink;
  }

  static void read_member(Member& m, bool prefix_only) {
    CandidateFile file(m.path);
    HashOutcome h = hash_open_file(file, thread_buffer(), prefix_only);
    m.digest = h.digest;
    switch (h.kind) {
      case HashOutcome::Kind::Failed: m.state = Member::State::Out; break;
      case HashOutcome::Kind::Prefix: m.state = Member::State::Prefix; break;
      case HashOutcome::Kind::Complete: m.state = Member::State::Hashed; break;
    }
  }

  void report(const std::vector<Member>& members, const std::vector<std::size_t>& group, std::uint64_t size) {
    json paths = json::array();
    for (std::size_t k : group) {
      json p = json::object();
      p["path"] = lossy_utf8(members[k].path);
      p["name"] = lossy_utf8(tree_.name(members[k].entry));
      paths.push_back(std::move(p));
    }
    const std::uint64_t count = group.size();
    counters_.groups.fetch_add(1, std::memory_order_relaxed);
    counters_.reclaimable.fetch_add((count - 1) * size, std::memory_order_relaxed);
    json g = json::object();
    g["scan_id"] = req_.scan_id;
    g["hash"] = digest_hex(members[group.front()].digest);
    g["size"] = size;
    g["count"] = count;
    g["paths"] = std::move(paths);
    app_.emit("dup:group", g);
  }

  const ScanTree& tree_;
  const ScanRequest& req_;
  const AppHandle& app_;
  DupCounters& counters_;
};

}  // namespace

CommandResult scan_duplicates_task(const ScanRequest& req, const AppHandle& app) {
  DupCounters counters;
  Ticker ticker;
  auto tick = [&] {
    json t = json::object();
    t["scan_id"] = req.scan_id;
    t["scanned"] = counters.scanned.load(std::memory_order_relaxed);
    t["groups"] = counters.groups.load(std::memory_order_relaxed);
    t["reclaimable"] = counters.reclaimable.load(std::memory_order_relaxed);
    app.emit("dup:tick", t);
  };
  auto tree = begin_scan(req, {{}, kDuplicatesInterrupted}, ticker, tick, count_files_into(counters.scanned));
  if (!tree) return CommandResult::failure(tree.error());

  DuplicateSearch(**tree, req, app, counters).run();
  ticker.stop();

  json done = json::object();
  done["scan_id"] = req.scan_id;
  done["groups"] = counters.groups.load(std::memory_order_relaxed);
  done["reclaimable"] = counters.reclaimable.load(std::memory_order_relaxed);
  done["canceled"] = is_cancelled(req.cancel);
  app.emit("dup:done", done);
  return CommandResult::success();
}

}  // namespace orvane
