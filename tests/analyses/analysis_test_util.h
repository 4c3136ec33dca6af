#pragma once
// Argument texts and event lookups shared by the analysis tests.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.h"
#include "scan/scan_cache.h"
#include "support/harness.h"

namespace orvane::test {

// {"scanId":..., "<root_key>":..., ["minBytes":...,] ["force":...]} as the page sends it.
inline std::string scan_args(std::string_view scan_id, std::string_view root_key, std::string_view root,
                             std::optional<std::uint64_t> min_bytes = std::nullopt, bool force = false) {
  json a = json::object();
  a["scanId"] = std::string(scan_id);
  a[std::string(root_key)] = std::string(root);
  if (min_bytes) a["minBytes"] = *min_bytes;
  if (force) a["force"] = true;
  return a.dump();
}

// The one event of this name; fails the test when there is not exactly one.
inline json only_event(const Harness& h, std::string_view name) {
  auto all = h.events_named(name);
  EXPECT_EQ(all.size(), 1u) << name;
  return all.empty() ? json() : all.front();
}

// The paths of the large-file search's items, sorted.
inline std::vector<std::string> item_paths(const Harness& h) {
  std::vector<std::string> out;
  for (const auto& e : h.events_named("large:item")) out.push_back(e["path"]);
  std::sort(out.begin(), out.end());
  return out;
}

// Each duplicate group as its sorted paths, for comparisons that do not depend on the order of groups.
inline std::set<std::vector<std::string>> groups_of(const Harness& h) {
  std::set<std::vector<std::string>> out;
  for (const auto& g : h.events_named("dup:group")) {
    std::vector<std::string> paths;
    for (const auto& p : g["paths"]) paths.push_back(p["path"]);
    std::sort(paths.begin(), paths.end());
    out.insert(paths);
  }
  return out;
}

// The overview's category rows by key.
struct Tally {
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};
inline std::map<std::string, Tally> categories_of(const json& done) {
  std::map<std::string, Tally> out;
  for (const auto& row : done["categories"]) out[row["key"]] = {row["bytes"], row["count"]};
  return out;
}

// True when there are ticks, and every tick comes before the first event of `final_name` and none
// after it.
inline bool ticks_precede(const Harness& h, std::string_view tick_name, std::string_view final_name) {
  bool final_seen = false, ticked = false;
  for (const auto& name : h.event_names()) {
    if (name == final_name) final_seen = true;
    if (name == tick_name) {
      if (final_seen) return false;
      ticked = true;
    }
  }
  return ticked;
}

// Holds each walk, and each run the cache serves, until `h` has recorded a `tick`, so that every
// run has ticks to check whatever the timing. scan_testing::reset() lets go.
inline void hold_until_first_tick(const Harness& h, const std::string& tick) {
  auto hold = [&h, tick](std::string_view) { EXPECT_TRUE(h.wait_for_event(tick)) << "no " << tick << " within its bound"; };
  scan_testing::set_before_walk(hold);
  scan_testing::set_on_cached(hold);
}

}  // namespace orvane::test
