/*
 * Reports how much space the known Xcode folders take below the home folder, and how many
 * unavailable simulators simctl lists. A home folder and a working xcrun are both needed before
 * anything is measured; without them the usage comes back unavailable with only a message. Each
 * location that exists and has a nonzero allocated size becomes an entry. The entries are sorted
 * largest first and summed into the total with saturation.
 */
#include "cleanup/xcode.h"

#include <sys/stat.h>

#include <algorithm>

#include "cleanup/tool_run.h"
#include "cleanup/xcode_walk.h"
#include "common/path.h"
#include "common/saturating.h"
#include "common/utf8.h"
#include "platform/deep_path.h"
#include "scan/home_volume.h"

namespace orvane {

namespace {

struct XcodeLocation {
  const char* relative_path;
  const char* key;
  const char* label;
  const char* safety;
  const char* reason;
};

// Each relative path is joined to the home folder; key, label, safety and reason are copied into
// the entry as they stand.
constexpr XcodeLocation kXcodeLocations[] = {
    {"Library/Developer/Xcode/DerivedData", "derived", "DerivedData", "safe",
     "빌드 중간 산출물 — 빌드 시 재생성"},
    {"Library/Developer/Xcode/Archives", "archives", "아카이브", "caution",
     "배포 빌드의 dSYM 포함 — 프로덕션 크래시 분석에 필요할 수 있음(주의)"},
    {"Library/Developer/Xcode/iOS DeviceSupport", "ios-devsupport", "iOS DeviceSupport", "safe",
     "기기 디버그 심볼 — 기기 연결 시 재생성"},
    {"Library/Developer/Xcode/watchOS DeviceSupport", "watchos-devsupport", "watchOS DeviceSupport", "safe",
     "기기 디버그 심볼 — 재생성"},
    {"Library/Developer/Xcode/tvOS DeviceSupport", "tvos-devsupport", "tvOS DeviceSupport", "safe",
     "기기 디버그 심볼 — 재생성"},
    {"Library/Developer/CoreSimulator/Caches", "sim-caches", "시뮬레이터 캐시", "safe",
     "시뮬레이터 런타임 캐시 — 재생성"},
};

// available stays false and the entries stay empty; only the message is set.
XcodeUsage unavailable(std::string message) {
  XcodeUsage usage;
  usage.message = std::move(message);
  return usage;
}

}  // namespace

ToolProbe probe_xcrun(std::string_view missing) {
  return probe_tool({"xcrun", "--version"}, missing, "Xcode 명령행 도구가 설치되어 있지만 응답하지 않습니다");
}

void sort_xcode_entries(std::vector<XcodeEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const XcodeEntry& a, const XcodeEntry& b) { return a.size > b.size; });
}

XcodeUsage scan_xcode_usage() {
  Expected<std::string> home = home_folder();
  if (!home) return unavailable(home.error());
  if (ToolProbe probe = probe_xcrun("Xcode 명령행 도구를 찾을 수 없습니다(macOS 전용)."); !probe.works)
    return unavailable(std::move(probe.failure));

  XcodeUsage usage;
  usage.available = true;
  for (const XcodeLocation& row : kXcodeLocations) {
    std::string location = join_path(*home, row.relative_path);
    // Presence is judged through links; the size below never follows one.
    struct stat st;
    // A location that does not exist is skipped rather than recorded with size 0.
    if (deep_stat(location, st, /*follow_last=*/true) != 0) continue;
    std::uint64_t size = measure_allocated_bytes(location);
    // An empty or unreadable folder measures 0 and is left out, so it adds no entry.
    if (size == 0) continue;
    usage.entries.push_back({row.key, row.label, lossy_utf8(location), size, row.safety, row.reason});
    usage.total = saturating_add(usage.total, size);
  }
  sort_xcode_entries(usage.entries);

  ProcessRun list = run_tool(ToolCall::Query, {"xcrun", "simctl", "list", "devices", "--json"});
  // A failed or stopped list leaves unavailable_simulators at 0 while the usage still counts as
  // available.
  if (list.succeeded()) usage.unavailable_simulators = count_unavailable_simulators(list.out);
  return usage;
}

}  // namespace orvane
