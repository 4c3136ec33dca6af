/*
 * Turns each answer record into a JSON object keyed by the record's field names. An absent
 * optional message or error becomes JSON null rather than a missing key. Vectors of records,
 * including a treemap node's children, go through the array template of answers.h, which calls
 * back into these overloads.
 */
#include "app/answers.h"

namespace orvane {

json to_json(const TreemapNode& node) {
  json out = json::object();
  out["name"] = node.name;
  out["path"] = node.path;
  out["size"] = node.size;
  out["is_dir"] = node.is_dir;
  // The vector template calls this overload for every child, so the nesting goes as deep as the
  // built tree. A leaf's empty children vector becomes [].
  out["children"] = to_json(node.children);
  return out;
}

json to_json(const CleanupItem& item) {
  json out = json::object();
  out["path"] = item.path;
  out["name"] = item.name;
  out["category"] = item.category;
  out["group"] = item.group;
  out["safety"] = item.safety;
  out["reason"] = item.reason;
  out["size"] = item.size;
  out["paths"] = item.paths;
  return out;
}

json to_json(const XcodeUsage& usage) {
  json entries = json::array();
  for (const XcodeEntry& e : usage.entries) {
    entries.push_back({{"key", e.key},
                       {"label", e.label},
                       {"path", e.path},
                       {"size", e.size},
                       {"safety", e.safety},
                       {"reason", e.reason}});
  }
  // An empty optional message gives null, so the page always finds the key.
  return {{"available", usage.available},
          {"message", usage.message ? json(*usage.message) : json(nullptr)},
          {"entries", std::move(entries)},
          {"unavailable_simulators", usage.unavailable_simulators},
          {"total", usage.total}};
}

json to_json(const SimulatorCleanupResult& result) { return {{"ok", result.ok}, {"message", result.message}}; }

json to_json(const DockerUsage& usage) {
  json sections = json::array();
  for (const DockerSection& s : usage.sections) {
    sections.push_back({{"key", s.key},
                        {"label", s.label},
                        {"count", s.count},
                        {"active", s.active},
                        {"size", s.size},
                        {"reclaimable", s.reclaimable},
                        {"risky", s.risky}});
  }
  // The status is nested as its own object under "status", beside the sections array and the two
  // reclaimable totals.
  json status = {{"installed", usage.status.installed},
                 {"running", usage.status.running},
                 {"message", usage.status.message ? json(*usage.status.message) : json(nullptr)}};
  return {{"status", std::move(status)},
          {"sections", std::move(sections)},
          {"safe_reclaimable", usage.safe_reclaimable},
          {"total_reclaimable", usage.total_reclaimable}};
}

json to_json(const DockerPruneResult& result) {
  return {{"ok", result.ok}, {"reclaimed", result.reclaimed}, {"message", result.message}};
}

// ok and error both come from the one optional, so they can never disagree. An empty error gives
// ok true with error null; a set error gives ok false with its text.
json to_json(const RemovalResult& result) {
  json r = json::object();
  r["path"] = result.path;
  r["ok"] = !result.error.has_value();
  r["error"] = result.error ? json(*result.error) : json(nullptr);
  return r;
}

}  // namespace orvane
