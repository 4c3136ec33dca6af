#pragma once
// Argument texts and event lookups shared by the analysis tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/json.h"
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

// True when every tick comes before the first event of `final_name` and none after it.
inline bool ticks_precede(const Harness& h, std::string_view tick_name, std::string_view final_name) {
  bool final_seen = false;
  for (const auto& name : h.event_names()) {
    if (name == final_name) final_seen = true;
    if (name == tick_name && final_seen) return false;
  }
  return true;
}

}  // namespace orvane::test
