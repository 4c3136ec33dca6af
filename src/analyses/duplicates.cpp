#include "analyses/duplicates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <vector>

#include "analyses/file_hash.h"
#include "analyses/texts.h"
#include "common/unique_fd.h"
#include "common/utf8.h"
#include "platform/deep_path.h"
#include "scan/walk_counters.h"

namespace orvane {

namespace {

// Candidates per task of the pool.
constexpr std::size_t kPiece = 32;
// Candidates per batch of size groups (a larger size group makes a batch of its own).
constexpr std::size_t kBatchMembers = 32768;

// One candidate. Stages narrow the candidates from the cheapest test to the dearest (logical
// length, first 64 KiB, whole content); a candidate that fails or is left alone at a stage is out,
// since it can join no group.
struct Member {
  enum class State : std::uint8_t { Out, Listed, Prefix, Hashed };
  std::uint32_t entry = 0;
  State state = State::Out;
  nlink_t links = 0;
  std::uint64_t length = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  Digest digest{};
};

// A group of copies to report: its members in walk order, and their allocated size.
struct Found {
  std::vector<std::size_t> members;
  std::uint64_t size = 0;
};

// A run of members (positions in the member list) sharing an allocated size, in walk order.
struct SizeGroup {
  std::size_t begin = 0, end = 0;
  std::uint64_t size = 0;
};

std::span<std::uint8_t> thread_buffer() {
  // One buffer per pool thread, reused for every file that thread reads.
  thread_local std::vector<std::uint8_t> buffer(kHashReadSize);
  return buffer;
}

// Calls `f` with every run of members in [begin, end) that are in `state` and agree on `key`, each
// run in walk order.
template <class Key, class F>
void for_each_run(std::vector<Member>& members, const SizeGroup& g, Member::State state, Key key, F&& f) {
  std::vector<std::size_t> order;
  for (std::size_t k = g.begin; k < g.end; ++k)
    if (members[k].state == state) order.push_back(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(members[a]) < key(members[b]); });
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
  DuplicateSearch(const ScanTree& tree, std::string_view root, std::uint64_t min_bytes, const CancelFlag& cancel,
                  const std::function<void(const DuplicateGroup&)>& found)
      : tree_(tree), root_(root), min_bytes_(min_bytes), cancel_(cancel), found_(found) {}

  void run() {
    collect_size_groups();
    // Size groups go through the stages a batch at a time, largest sizes first: each batch is big
    // enough to keep the pool busy, and its groups reach the page before the next batch starts.
    std::size_t first = groups_.size();
    while (first > 0) {
      if (cancelled()) return;
      std::size_t last = first, members = 0;
      while (first > 0 && (members == 0 || members + group_members(first - 1) <= kBatchMembers))
        members += group_members(--first);
      if (!search_batch(std::span<const SizeGroup>(groups_.data() + first, last - first))) return;
    }
  }

 private:
  bool cancelled() const { return is_cancelled(cancel_); }

  std::size_t group_members(std::size_t g) const { return groups_[g].end - groups_[g].begin; }

  // The stages for the size groups of one batch, then their reports; false once cancelled.
  bool search_batch(std::span<const SizeGroup> batch) {
    // Every candidate is opened once. One that fits in a buffer is hashed on the spot (that costs
    // no more than a look at its length would); a longer one is read only when another candidate
    // shares its length.
    std::vector<std::size_t> all;
    for (const auto& g : batch)
      for (std::size_t k = g.begin; k < g.end; ++k) all.push_back(k);
    for_members(all, [&](const platform::RegularFile& file, Member& m) { open_member(file, m); });
    if (cancelled()) return false;

    // Only files of one logical length can share content.
    std::vector<std::size_t> to_read;
    for (const auto& g : batch) {
      for_each_run(members_, g, Member::State::Listed, [](const Member& m) { return m.length; },
                   [&](std::span<const std::size_t> run) {
                     for (std::size_t k : kept_copies(run)) to_read.push_back(k);
                   });
    }
    for_members(to_read, [&](const platform::RegularFile& file, Member& m) { read_member(file, m, true); });
    if (cancelled()) return false;

    // Files longer than one buffer that share their first buffer are read in full.
    std::vector<std::size_t> to_finish;
    for (const auto& g : batch) {
      for_each_run(members_, g, Member::State::Prefix,
                   [](const Member& m) { return std::make_pair(m.length, m.digest); },
                   [&](std::span<const std::size_t> run) {
                     if (run.size() < 2)
                       members_[run.front()].state = Member::State::Out;
                     else
                       to_finish.insert(to_finish.end(), run.begin(), run.end());
                   });
    }
    for_members(to_finish, [&](const platform::RegularFile& file, Member& m) { read_member(file, m, false); });
    if (cancelled()) return false;

    // The groups found, size group by size group in report order. Their records are put together
    // on the pool (each path is built from the tree's names), then handed on in that order.
    std::vector<Found> found;
    std::vector<std::size_t> ends;  // where each size group's groups end in `found`
    for (auto g = batch.rbegin(); g != batch.rend(); ++g) {
      const std::size_t first = found.size();
      for_each_run(members_, *g, Member::State::Hashed, [](const Member& m) { return m.digest; },
                   [&](std::span<const std::size_t> run) {
                     auto kept = kept_copies(run);
                     if (!kept.empty()) found.push_back(Found{std::move(kept), g->size});
                   });
      std::sort(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
                [](const Found& a, const Found& b) { return a.members.front() < b.members.front(); });
      ends.push_back(found.size());
    }
    std::vector<DuplicateGroup> groups(found.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, found.size(), 16), [&](const auto& range) {
      for (std::size_t i = range.begin(); i != range.end(); ++i) groups[i] = group_of(found[i]);
    });
    std::size_t next = 0;
    for (std::size_t end : ends) {
      if (cancelled()) return false;
      for (; next < end; ++next) found_(groups[next]);
    }
    return true;
  }

  // Candidates by allocated size; sizes held by a single candidate cost nothing further.
  void collect_size_groups() {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> candidates;
    // Devices, FIFOs and sockets are never opened: opening one can have effects of its own.
    for (std::uint32_t i : tree_.entries_within(root_))
      if (tree_.is_regular(i) && tree_.entry_size(i) >= min_bytes_) candidates.emplace_back(tree_.entry_size(i), i);
    std::sort(candidates.begin(), candidates.end());
    members_.reserve(candidates.size());
    for (std::size_t start = 0; start < candidates.size();) {
      std::size_t end = start + 1;
      while (end < candidates.size() && candidates[end].first == candidates[start].first) ++end;
      if (end - start >= 2) {
        SizeGroup g{members_.size(), 0, candidates[start].first};
        for (std::size_t k = start; k < end; ++k) members_.push_back(Member{.entry = candidates[k].second});
        g.end = members_.size();
        groups_.push_back(g);
      }
      start = end;
    }
  }

  // Runs `f` on the pool for each of `which`, with the member opened relative to the tree's root
  // (one descriptor for the whole pass, so no folder is looked up by its full path for every piece
  // of files: opening is what costs, small files being syscall bound). A path too long to pass
  // whole is opened folder by folder. Every file looks at the flag first, so a cancel stops the
  // search within one file per pool thread.
  template <class F>
  void for_members(const std::vector<std::size_t>& which, F&& f) {
    if (which.empty()) return;
    const UniqueFd root(deep_open(tree_.root(), O_PATH | O_DIRECTORY));
    const int root_fd = root.get();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, which.size(), kPiece), [&](const auto& range) {
      std::string rel;
      for (std::size_t i = range.begin(); i != range.end(); ++i) {
        Member& m = members_[which[i]];
        if (root_fd < 0 || cancelled()) {
          m.state = Member::State::Out;
          continue;
        }
        relative_path(m.entry, rel);
        if (rel.size() < PATH_MAX) {
          platform::RegularFile file(root_fd, rel);
          f(file, m);
        } else {
          platform::RegularFile file(tree_.path(m.entry));
          f(file, m);
        }
      }
    });
  }

  // The entry's path below the tree's root.
  void relative_path(std::uint32_t entry, std::string& out) const {
    thread_local std::vector<std::uint32_t> chain;
    chain.clear();
    for (std::uint32_t k = entry; k != kNoEntry; k = tree_.parent(k)) chain.push_back(k);
    out.clear();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!out.empty()) out.push_back('/');
      out.append(tree_.name(*it));
    }
  }

  static void open_member(const platform::RegularFile& file, Member& m) {
    if (!file.ok()) return;
    const struct stat& st = file.status();
    m.length = static_cast<std::uint64_t>(st.st_size);
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.links = st.st_nlink;
    if (m.length > kHashReadSize) {
      m.state = Member::State::Listed;
      return;
    }
    HashOutcome h = hash_open_file(file, thread_buffer(), false);
    m.digest = h.digest;
    m.state = h.kind == HashOutcome::Kind::Complete ? Member::State::Hashed : Member::State::Out;
  }

  // Reads a member listed earlier, provided it is still the file of the length it was listed with.
  void read_member(const platform::RegularFile& file, Member& m, bool prefix_only) const {
    const struct stat& st = file.status();
    if (!file.ok() || st.st_dev != m.dev || st.st_ino != m.ino || static_cast<std::uint64_t>(st.st_size) != m.length) {
      m.state = Member::State::Out;
      return;
    }
    HashOutcome h = hash_open_file(file, thread_buffer(), prefix_only, cancel_.get());
    m.digest = h.digest;
    switch (h.kind) {
      case HashOutcome::Kind::Failed: m.state = Member::State::Out; break;
      case HashOutcome::Kind::Prefix: m.state = Member::State::Prefix; break;
      case HashOutcome::Kind::Complete: m.state = Member::State::Hashed; break;
    }
  }

  // The run's members that are copies of one another: a file reachable twice (a bind mount inside
  // the root) is one file, not its own copy, so a later path of a single-link file seen earlier is
  // dropped; real hard links stay, as copies. Fewer than two left: none, and the rest are out.
  std::vector<std::size_t> kept_copies(std::span<const std::size_t> run) {
    drop_second_sightings(run);
    std::vector<std::size_t> kept;
    for (std::size_t k : run)
      if (members_[k].state != Member::State::Out) kept.push_back(k);
    if (kept.size() < 2) {
      for (std::size_t k : kept) members_[k].state = Member::State::Out;
      kept.clear();
    }
    return kept;
  }

  // Marks out every later path of a single-link file already seen earlier in the run.
  void drop_second_sightings(std::span<const std::size_t> run) {
    std::vector<std::size_t> by_inode(run.begin(), run.end());
    std::stable_sort(by_inode.begin(), by_inode.end(), [&](std::size_t a, std::size_t b) {
      const Member &x = members_[a], &y = members_[b];
      return x.dev != y.dev ? x.dev < y.dev : x.ino < y.ino;
    });
    for (std::size_t i = 1; i < by_inode.size(); ++i) {
      Member& m = members_[by_inode[i]];
      const Member& before = members_[by_inode[i - 1]];
      if (m.dev == before.dev && m.ino == before.ino && m.links <= 1) m.state = Member::State::Out;
    }
  }

  DuplicateGroup group_of(const Found& found) const {
    DuplicateGroup g{digest_hex(members_[found.members.front()].digest), found.size, {}};
    g.copies.reserve(found.members.size());
    for (std::size_t k : found.members) {
      const std::uint32_t entry = members_[k].entry;
      g.copies.push_back({lossy_utf8(tree_.path(entry)), lossy_utf8(tree_.name(entry))});
    }
    return g;
  }

  const ScanTree& tree_;
  std::string_view root_;
  std::uint64_t min_bytes_;
  const CancelFlag& cancel_;
  const std::function<void(const DuplicateGroup&)>& found_;
  std::vector<Member> members_;  // the candidates of every size group, in size then walk order
  std::vector<SizeGroup> groups_;
};

}  // namespace

void find_duplicates(const ScanTree& tree, std::string_view root, std::uint64_t min_bytes, const CancelFlag& cancel,
                     const std::function<void(const DuplicateGroup&)>& found) {
  DuplicateSearch(tree, root, min_bytes, cancel, found).run();
}

Expected<bool> scan_duplicates_task(const ScanRequest& req, const AppHandle& app) {
  std::atomic<std::uint64_t> scanned{0}, groups{0}, reclaimable{0};
  ScanRun run(req, app);
  auto tick =
      run.counter_tick("dup:tick", {{"scanned", &scanned}, {"groups", &groups}, {"reclaimable", &reclaimable}});
  auto tree = run.begin({kDuplicatesInterrupted}, tick, count_files_into(scanned));
  if (!tree) return Failure{tree.error()};
  scanned.store((*tree)->file_count(), std::memory_order_relaxed);

  find_duplicates(**tree, req.root, req.min_bytes, req.cancel, [&](const DuplicateGroup& g) {
    groups.fetch_add(1, std::memory_order_relaxed);
    reclaimable.fetch_add((g.copies.size() - 1) * g.size, std::memory_order_relaxed);
    json paths = json::array();
    for (const DuplicateCopy& copy : g.copies) {
      json p = json::object();
      p["path"] = copy.path;
      p["name"] = copy.name;
      paths.push_back(std::move(p));
    }
    json event = run.payload();
    event["hash"] = g.hash;
    event["size"] = g.size;
    event["count"] = static_cast<std::uint64_t>(g.copies.size());
    event["paths"] = std::move(paths);
    app.emit("dup:group", event);
  });
  run.stop();

  json done = run.payload();
  done["groups"] = groups.load(std::memory_order_relaxed);
  done["reclaimable"] = reclaimable.load(std::memory_order_relaxed);
  run.done("dup:done", std::move(done));
  return true;
}

}  // namespace orvane
