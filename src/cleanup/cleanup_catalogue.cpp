#include "cleanup/cleanup_catalogue.h"

#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include "common/path.h"
#include "platform/deep_path.h"
#include "platform/trash.h"
#include "scan/home_volume.h"

namespace orvane {

const std::array<CleanupKind, kCleanupKindCount> cleanup_kinds = {{
    {"trash", "휴지통", "safe", "휴지통 — 비우기"},
    {"rust-target", "빌드 산출물", "recoverable", "Rust 빌드 출력 — cargo build로 재생성"},
    {"swiftpm-build", "빌드 산출물", "recoverable", "Swift Package Manager 빌드 — swift build로 재생성"},
    {"build-cache", "빌드 산출물", "recoverable", "프레임워크 빌드 캐시 — 재빌드로 생성"},
    {"build-output", "빌드 산출물", "recoverable", "빌드 산출물 — 재빌드로 생성"},
    {"unity-library", "빌드 산출물", "recoverable", "Unity 임포트 캐시 — 에디터가 재생성"},
    {"dart-tool", "빌드 산출물", "recoverable", "Dart/Flutter 도구 산출물 — 재빌드로 생성"},
    {"xcode-derived", "빌드 산출물", "safe", "Xcode 파생 데이터 — 빌드 시 재생성"},
    {"pycache", "빌드 산출물", "safe", "Python 바이트코드 캐시"},
    {"node-modules", "패키지·의존성", "recoverable", "의존성 폴더 — install로 재설치"},
    {"cocoapods", "패키지·의존성", "recoverable", "CocoaPods 의존성 — pod install로 재설치"},
    {"carthage", "패키지·의존성", "recoverable", "Carthage 빌드 — carthage build로 재생성"},
    {"python-venv", "패키지·의존성", "recoverable", "Python 가상환경 — 재생성 가능(python -m venv)"},
    {"go-mod", "패키지·의존성", "recoverable", "Go 모듈 캐시 — go mod download로 재생성"},
    {"pnpm-store", "패키지·의존성", "recoverable", "pnpm 콘텐츠 저장소 — 재설치"},
    {"gradle-cache", "캐시", "safe", "Gradle 캐시 — 재다운로드"},
    {"npm-cache", "캐시", "safe", "npm 캐시 — 재다운로드"},
    {"pub-cache", "캐시", "safe", "Dart/Flutter 패키지 캐시 — 재다운로드"},
    {"cargo-cache", "캐시", "safe", "Cargo 레지스트리 캐시 — 재다운로드"},
    {"maven-repo", "캐시", "safe", "Maven 로컬 저장소 — 재다운로드"},
    {"yarn-cache", "캐시", "safe", "Yarn 캐시 — 재다운로드"},
    {"conda-pkgs", "캐시", "safe", "conda 패키지 캐시 — 재다운로드"},
    {"xcode-archives", "개발 도구", "caution",
     "Xcode 아카이브 — 배포 빌드의 dSYM 포함(프로덕션 크래시 분석에 필요할 수 있음)"},
    {"xcode-devicesupport", "개발 도구", "safe", "Xcode 기기 디버그 심볼 — 기기 연결 시 재생성"},
    {"conda-env", "개발 도구", "caution", "conda 가상환경 — 재생성 가능하나 활성 환경일 수 있음(주의)"},
    {"ollama-models", "개발 도구", "caution", "Ollama 모델 — 재다운로드 대용량(주의)"},
    {"cache", "캐시", "safe", "앱 캐시 — 자동 재생성"},
    {"log", "로그/임시", "safe", "앱 로그"},
}};

namespace {

bool exists_following_links(const std::string& path) {
  struct stat st;
  return deep_stat(path, st, /*follow_last=*/true) == 0;
}

class LiveProbe final : public MarkerProbe {
 public:
  bool sibling_exists(std::string_view dir, std::string_view marker) const override {
    return orvane::sibling_exists(dir, marker);
  }
  bool child_exists(std::string_view dir, std::string_view marker) const override {
    return orvane::child_exists(dir, marker);
  }
};

// Takes the last component off `rest`, skipping trailing separators and "." components after the
// first, as the path helpers do. Gives "/" for the root of an absolute path and false when nothing
// is left.
bool pop_component(std::string_view& rest, std::string_view& comp) {
  while (true) {
    std::size_t end = rest.find_last_not_of('/');
    if (end == std::string_view::npos) {
      if (rest.empty()) return false;
      comp = "/";
      rest = {};
      return true;
    }
    std::size_t slash = rest.find_last_of('/', end);
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    comp = rest.substr(start, end + 1 - start);
    rest = rest.substr(0, start);
    if (comp == "." && !rest.empty()) continue;
    return true;
  }
}

// The name and the parent's name of a directory; the root has no name, so both can be empty.
void name_and_parent(std::string_view path, std::string_view& name, std::string_view& parent) {
  name = parent = {};
  std::string_view rest = path, comp;
  if (!pop_component(rest, comp) || comp == "/") return;
  name = comp;
  if (pop_component(rest, comp) && comp != "/") parent = comp;
}

// The user's Trash cans of this system: the home Trash and the per-volume ones, judged by where
// the folder is, not by its name alone.
bool is_user_trash(std::string_view path) {
  auto home = home_folder();
  return home && platform::is_trash_can(path, *home);
}

bool one_of(std::string_view s, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (s == n) return true;
  return false;
}

}  // namespace

const MarkerProbe& live_marker_probe() {
  static const LiveProbe probe;
  return probe;
}

bool sibling_exists(std::string_view dir, std::string_view marker) {
  std::string parent = path_parent(dir);
  if (parent.empty()) return false;
  return exists_following_links(join_path(parent, marker));
}

bool child_exists(std::string_view dir, std::string_view marker) {
  return exists_following_links(join_path(dir, marker));
}

const CleanupKind* match_cleanup_kind(std::string_view path, const MarkerProbe& probe) {
  // Names and path texts are compared as raw bytes. Every name and fragment below is ASCII, and
  // the lossy UTF-8 form of a path keeps its ASCII bytes and replaces only invalid sequences with
  // U+FFFD, so a raw comparison gives exactly the outcome of comparing the converted texts.
  std::string_view name, parent;
  name_and_parent(path, name, parent);
  const bool xcode = path.find("/Library/Developer/Xcode/") != std::string_view::npos;
  auto kind = [](std::size_t rule) { return &cleanup_kinds[rule - 1]; };
  auto sibling = [&](std::string_view marker) { return probe.sibling_exists(path, marker); };
  auto child = [&](std::string_view marker) { return probe.child_exists(path, marker); };
  auto path_has = [&](std::string_view part) { return path.find(part) != std::string_view::npos; };

  // Rule order decides; within a rule the in-memory tests come first and the probes last, each
  // probe only while the outcome is still open.
  if (name == ".Trash" || (platform::may_be_trash_folder(name, parent) && is_user_trash(path))) return kind(1);
  if (name == "target" && sibling("Cargo.toml")) return kind(2);
  if (name == ".build" && sibling("Package.swift")) return kind(3);
  if (one_of(name, {".turbo", ".next", ".vite", ".nuxt", ".output", ".angular", ".svelte-kit", ".parcel-cache"}))
    return kind(4);
  if ((name == "build" || name == "dist") &&
      (sibling("package.json") || sibling("Cargo.toml") || sibling("pubspec.yaml")))
    return kind(5);
  if (name == "Library" && sibling("Assets") && sibling("ProjectSettings")) return kind(6);
  if (name == ".dart_tool") return kind(7);
  if (name == "DerivedData" && xcode) return kind(8);
  if (name == "__pycache__") return kind(9);
  if (name == "node_modules" && sibling("package.json")) return kind(10);
  if (name == "Pods" && sibling("Podfile")) return kind(11);
  if (name == "Carthage" && sibling("Cartfile")) return kind(12);
  if (one_of(name, {"env", "venv", ".env", ".venv", "virtualenv", ".virtualenv"}) && child("pyvenv.cfg"))
    return kind(13);
  if (name == "mod" && path_has("/go/pkg/mod")) return kind(14);
  if (name == "store" && parent == "pnpm") return kind(15);
  if (name == "caches" && parent == ".gradle") return kind(16);
  if (name == "_cacache") return kind(17);
  if (name == ".pub-cache") return kind(18);
  if (name == "cache" && path_has("/.cargo/registry")) return kind(19);
  if (name == "repository" && parent == ".m2") return kind(20);
  if (name == "cache" && parent == ".yarn") return kind(21);
  if (name == "pkgs" && one_of(parent, {"anaconda", "anaconda3", "miniconda", "miniconda3", "miniforge3"}))
    return kind(22);
  if (name == "Archives" && xcode) return kind(23);
  if (one_of(name, {"iOS DeviceSupport", "tvOS DeviceSupport", "watchOS DeviceSupport"}) && xcode) return kind(24);
  if (parent == "envs" && child("conda-meta")) return kind(25);
  if (name == "models" && parent == ".ollama") return kind(26);
  if (name == "Caches" || name == ".cache") return kind(27);
  if (name == "Logs" && path.ends_with("/Library/Logs")) return kind(28);
  return nullptr;
}

}  // namespace orvane
