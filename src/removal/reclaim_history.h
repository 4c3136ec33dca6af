#pragma once
// The running record of the space the user has won back, kept in "reclaim_history.json" in the
// application's data folder. The file is the only state the core keeps between runs.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace orvane {

struct ReclaimEntry {
  std::uint64_t ts = 0;  // whole Unix seconds, 0 before the epoch
  std::string kind;      // as the page sent it
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

struct ReclaimHistory {
  std::uint64_t total_bytes = 0;  // saturating
  std::uint64_t total_ops = 0;    // saturating
  std::vector<ReclaimEntry> entries;  // newest first
};

inline constexpr std::size_t kReclaimEntryLimit = 100;

// "$XDG_DATA_HOME/com.orvane.app/reclaim_history.json", the data folder defaulting to
// "$HOME/.local/share"; a failure text when neither gives an absolute folder.
Expected<std::string> reclaim_history_path();

// Never fails: a missing, unreadable, non-UTF-8, malformed or wrongly shaped file is the empty
// history, and so is anything but a regular file and a file far larger than a full history.
ReclaimHistory load_reclaim_history(const std::string& path);
// The same judgement over the file's bytes.
ReclaimHistory parse_reclaim_history(std::string_view text);

// The file form: indented by two spaces, keys in field order, no newline at the end.
Expected<std::string> serialize_reclaim_history_pretty(const ReclaimHistory& history);
// The form of the command results, and the file's fields.
json reclaim_history_json(const ReclaimHistory& history);

// Serialises both history commands, so that two recordings never interleave load, change and write.
// Between processes a recording also holds an advisory lock on "reclaim_history.json.lock" beside
// the file; reading needs neither, for a recording replaces the file whole.
std::mutex& reclaim_lock();

Expected<ReclaimHistory> record_reclaim(const std::string& kind, std::uint64_t count, std::uint64_t bytes);
Expected<ReclaimHistory> get_reclaim_history();

}  // namespace orvane
