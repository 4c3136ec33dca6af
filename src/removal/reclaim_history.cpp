#include "removal/reclaim_history.h"

#include <chrono>
#include <optional>
#include <set>
#include <system_error>

#include "common/json_depth.h"
#include "common/path.h"
#include "common/saturating.h"
#include "common/sys_error.h"
#include "common/utf8.h"
#include "platform/protected_areas.h"
#include "platform/small_file.h"
#include "scan/home_volume.h"

namespace orvane {

namespace {

constexpr const char* kFileName = "reclaim_history.json";
constexpr const char* kAppFolder = "com.orvane.app";
std::uint64_t now_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

// ---- Reading ----

// The history holds at most 100 entries; a file many times that size is not one this program
// wrote, and reading it whole would cost time and memory for nothing.
constexpr std::size_t kReadLimit = 1 << 20;

// Reads the file only when it is a regular file of at most kReadLimit bytes, without following a
// link in its place: the history is this program's own file, never one that stands elsewhere.
bool read_history_file(const std::string& path, std::string& out) {
  return platform::read_small_file(path, kReadLimit, platform::FileLinks::refuse, out) == 0;
}

// The parser keeps the last of two equal keys, so a repeated field is caught while parsing. Only the
// fields of the history and of its entries count; other keys are skipped, repeated or not.
class RepeatedFieldCheck {
 public:
  bool on_event(json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        stack_.push_back({true, pending_key(), {}});
        break;
      case json::parse_event_t::array_start:
        stack_.push_back({false, pending_key(), {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!stack_.empty()) stack_.pop_back();
        break;
      case json::parse_event_t::key: {
        last_key_ = parsed.is_string() ? parsed.get<std::string>() : std::string();
        if (stack_.empty()) break;
        Frame& top = stack_.back();
        if (!top.keys.insert(last_key_).second && is_field_here(last_key_)) repeated_ = true;
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    return true;
  }
  bool repeated() const { return repeated_; }

 private:
  struct Frame {
    bool object;
    std::string key_in_parent;
    std::set<std::string> keys;
  };

  std::string pending_key() const {
    return !stack_.empty() && stack_.back().object ? last_key_ : std::string();
  }

  bool is_field_here(const std::string& key) const {
    if (stack_.size() == 1)
      return key == "total_bytes" || key == "total_ops" || key == "entries";
    if (stack_.size() == 3 && !stack_[1].object && stack_[1].key_in_parent == "entries")
      return key == "ts" || key == "kind" || key == "count" || key == "bytes";
    return false;
  }

  std::vector<Frame> stack_;
  std::string last_key_;
  bool repeated_ = false;
};

bool take_u64(const json& object, const char* key, std::uint64_t& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

bool take_history(const json& value, ReclaimHistory& out) {
  if (!value.is_object()) return false;
  if (!take_u64(value, "total_bytes", out.total_bytes) || !take_u64(value, "total_ops", out.total_ops))
    return false;
  auto entries = value.find("entries");
  if (entries == value.end() || !entries->is_array()) return false;
  for (const json& e : *entries) {
    if (!e.is_object()) return false;
    ReclaimEntry entry;
    auto kind = e.find("kind");
    if (kind == e.end() || !kind->is_string()) return false;
    entry.kind = kind->get<std::string>();
    if (!take_u64(e, "ts", entry.ts) || !take_u64(e, "count", entry.count) ||
        !take_u64(e, "bytes", entry.bytes))
      return false;
    out.entries.push_back(std::move(entry));
  }
  return true;
}

// ---- Writing ----

// A temporary file older than this was left by a write that never finished (the process was
// killed between creating it and renaming it); a write in progress is seconds old at most.
constexpr std::chrono::seconds kStaleTempAge{10 * 60};

// A mutex reports a failure to lock by throwing; here it becomes the command's message.
class ReclaimGuard {
 public:
  ReclaimGuard() {
    try {
      lock_ = std::unique_lock(reclaim_lock());
    } catch (const std::system_error&) {
    }
  }
  bool held() const { return lock_.owns_lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

constexpr const char* kLockFailedText = "락 획득 실패";

// Another process of the program (a second window, when no session bus joins them into one) writes
// the same file, and the mutex above does not reach it: an advisory lock on a file beside the
// history keeps their load, change and write from interleaving.
std::optional<std::string> take_file_lock(const std::string& history_path, platform::FileLock& lock) {
  platform::FileLock::Step failed;
  int err = lock.take(history_path + ".lock", failed);
  if (!err) return std::nullopt;
  if (failed == platform::FileLock::Step::open) return "기록 저장 실패: " + system_error_text(err);
  return std::string(kLockFailedText);
}

}  // namespace

Expected<std::string> reclaim_history_path() {
  auto data = platform::xdg_base_dir(
      "XDG_DATA_HOME",
      []() -> Expected<std::string> {
        auto home = home_folder();
        if (!home) return Failure{"앱 데이터 경로를 찾을 수 없습니다: " + home.error()};
        if (home->empty() || home->front() != '/')
          return Failure{"앱 데이터 경로를 찾을 수 없습니다: " + std::string(kHomeMissingText)};
        return home;
      },
      ".local/share");
  if (!data) return data;
  return join_path(join_path(*data, kAppFolder), kFileName);
}

ReclaimHistory parse_reclaim_history(std::string_view text) {
  if (text.size() > kReadLimit || !is_valid_utf8(text)) return {};
  // The parser would skip a byte-order mark; the file form allows only whitespace around the value.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) return {};
  // The parser takes a NUL byte for the end of its input, so a valid value followed by a NUL and
  // anything at all would load; no JSON text holds a raw NUL, inside a string or out of one.
  if (text.find('\0') != std::string_view::npos) return {};
  if (json_nests_deeper_than(text, kCommandNestingLimit)) return {};
  RepeatedFieldCheck check;
  json value = json::parse(
      text, [&check](int, json::parse_event_t event, json& parsed) { return check.on_event(event, parsed); },
      /*allow_exceptions=*/false);
  if (value.is_discarded() || check.repeated()) return {};
  ReclaimHistory history;
  if (!take_history(value, history)) return {};
  return history;
}

ReclaimHistory load_reclaim_history(const std::string& path) {
  std::string text;
  if (!read_history_file(path, text)) return {};
  return parse_reclaim_history(text);
}

json reclaim_history_json(const ReclaimHistory& history) {
  json entries = json::array();
  for (const ReclaimEntry& e : history.entries) {
    json entry = json::object();
    entry["ts"] = e.ts;
    entry["kind"] = e.kind;
    entry["count"] = e.count;
    entry["bytes"] = e.bytes;
    entries.push_back(std::move(entry));
  }
  json out = json::object();
  out["total_bytes"] = history.total_bytes;
  out["total_ops"] = history.total_ops;
  out["entries"] = std::move(entries);
  return out;
}

Expected<std::string> serialize_reclaim_history_pretty(const ReclaimHistory& history) {
  try {
    return reclaim_history_json(history).dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception& e) {
    return Failure{"직렬화 실패: " + std::string(e.what())};
  }
}

std::mutex& reclaim_lock() {
  static std::mutex m;
  return m;
}

Expected<ReclaimHistory> record_reclaim(const std::string& kind, std::uint64_t count, std::uint64_t bytes) {
  ReclaimGuard guard;
  if (!guard.held()) return Failure{kLockFailedText};
  auto path = reclaim_history_path();
  if (!path) return Failure{path.error()};
  if (count == 0 && bytes == 0) return load_reclaim_history(*path);

  if (int err = platform::make_folders(path_parent(*path))) return Failure{"디렉토리 생성 실패: " + system_error_text(err)};
  platform::FileLock file_lock;
  if (auto failed = take_file_lock(*path, file_lock)) return Failure{*failed};
  ReclaimHistory history = load_reclaim_history(*path);
  history.total_bytes = saturating_add(history.total_bytes, bytes);
  history.total_ops = saturating_add(history.total_ops, 1);
  history.entries.insert(history.entries.begin(), ReclaimEntry{now_seconds(), kind, count, bytes});
  if (history.entries.size() > kReclaimEntryLimit) history.entries.resize(kReclaimEntryLimit);

  auto text = serialize_reclaim_history_pretty(history);
  if (!text) return Failure{text.error()};
  // A file the loader would refuse for its size would lose every entry at the next load; the old
  // file stays instead, and only this entry is lost.
  if (text->size() > kReadLimit)
    return Failure{"직렬화 실패: the history would exceed " + std::to_string(kReadLimit) + " bytes"};
  platform::remove_stale_temporaries(*path, kStaleTempAge);
  if (int err = platform::replace_small_file(*path, *text)) return Failure{"기록 저장 실패: " + system_error_text(err)};
  return history;
}

Expected<ReclaimHistory> get_reclaim_history() {
  ReclaimGuard guard;
  if (!guard.held()) return Failure{kLockFailedText};
  auto path = reclaim_history_path();
  if (!path) return Failure{path.error()};
  return load_reclaim_history(*path);
}

}  // namespace orvane
