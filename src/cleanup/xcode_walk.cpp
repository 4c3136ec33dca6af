#include "cleanup/xcode_walk.h"

#include <memory>

#include <tbb/combinable.h>
#include <tbb/parallel_for_each.h>

#include "common/saturating.h"
#include "platform/dir_reader.h"

namespace orvane {

namespace {

using platform::DirEntry;
using platform::DirListing;

// A report of disk use counts what a link itself takes; a listing that fails part-way still counts
// what it read.
constexpr platform::ListingRules kSizing{.size_links = true, .keep_on_failure = true};

using OpenDir = std::shared_ptr<const UniqueFd>;

// A folder still to be read, named relative to its parent's open descriptor so that no path is
// ever rebuilt and deep trees do not run into the path length limit.
struct Pending {
  OpenDir parent;  // null: `name` is the location itself
  std::string name;
};

// A link in the folder's place is never followed, the location's own included: one swapped in after
// it was looked at is still not measured through.
OpenDir open_folder(const Pending& item) {
  auto dir = std::make_shared<UniqueFd>();
  int err = item.parent ? platform::open_dir_at(item.parent->get(), item.name, *dir)
                        : platform::open_dir(item.name, platform::FollowLast::no, *dir);
  return err ? nullptr : dir;
}

}  // namespace

std::uint64_t measure_allocated_bytes(const std::string& location) {
  DirEntry top;
  if (platform::describe_path(location, kSizing, top) != 0) return 0;
  if (!top.is_dir()) return top.alloc_size;

  tbb::combinable<std::uint64_t> sums([] { return std::uint64_t{0}; });
  std::vector<Pending> roots{{nullptr, location}};
  tbb::parallel_for_each(roots.begin(), roots.end(), [&](const Pending& item, tbb::feeder<Pending>& feeder) {
    OpenDir dir = open_folder(item);
    if (!dir) return;
    // The feeder only queues, so no other listing runs on this thread before this one is done.
    thread_local DirListing listing;
    platform::read_dir(dir->get(), listing, kSizing);
    std::uint64_t& sum = sums.local();
    for (const DirEntry& e : listing.entries) {
      if (e.is_dir())
        feeder.add({dir, std::string(listing.name(e))});
      else
        sum = saturating_add(sum, e.alloc_size);
    }
  });
  return sums.combine([](std::uint64_t a, std::uint64_t b) { return saturating_add(a, b); });
}

}  // namespace orvane
