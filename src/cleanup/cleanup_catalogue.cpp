#include "cleanup/cleanup_catalogue.h"

#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include "common/path.h"
#include "platform/deep_path.h"
#include "platform/trash.h"
#include "scan/home_volume.h"

namespace orvane {

namespace {

bool exists_following_links(const std::string& path) {
  struct stat st;
  return deep_stat(path, st, /*follow_last=*/true) == 0;
}

class LiveProbe final : public MarkerProbe {
 public:
  bool sibling_exists(std::string_view dir, std::string_view marker) const override {
    std::string parent = path_parent(dir);
    return !parent.empty() && exists_following_links(join_path(parent, marker));
  }
  bool child_exists(std::string_view dir, std::string_view marker) const override {
    return exists_following_links(join_path(dir, marker));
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


// Names and path texts are compared as raw bytes. Every name and fragment below is ASCII, and the
// lossy UTF-8 form of a path keeps its ASCII bytes and replaces only invalid sequences with U+FFFD,
// so a raw comparison gives exactly the outcome of comparing the converted texts.
const std::array<CleanupRule, kCleanupKindCount> cleanup_kinds = {{
    {{"trash", "휴지통", "safe", "휴지통 — 비우기"},
     // Only a can by the Trash rules: a name alone makes no Trash here. A volume's ".Trash" holds
     // every user's cans and is never one itself, and any other folder of that name (a copied stick,
     // a backup) is an ordinary folder.
     [](const CleanupSubject& d) {
       return platform::may_be_trash_folder(d.name, d.parent) && is_user_trash(d.path);
     }},
    {{"rust-target", "빌드 산출물", "recoverable", "Rust 빌드 출력 — cargo build로 재생성"},
     [](const CleanupSubject& d) { return d.name == "target" && d.sibling("Cargo.toml"); }},
    {{"swiftpm-build", "빌드 산출물", "recoverable", "Swift Package Manager 빌드 — swift build로 재생성"},
     [](const CleanupSubject& d) { return d.name == ".build" && d.sibling("Package.swift"); }},
    {{"build-cache", "빌드 산출물", "recoverable", "프레임워크 빌드 캐시 — 재빌드로 생성"},
     [](const CleanupSubject& d) {
       return one_of(d.name, {".turbo", ".next", ".vite", ".nuxt", ".output", ".angular", ".svelte-kit", ".parcel-cache"});
     }},
    {{"build-output", "빌드 산출물", "recoverable", "빌드 산출물 — 재빌드로 생성"},
     [](const CleanupSubject& d) {
       return (d.name == "build" || d.name == "dist") &&
              (d.sibling("package.json") || d.sibling("Cargo.toml") || d.sibling("pubspec.yaml"));
     }},
    {{"unity-library", "빌드 산출물", "recoverable", "Unity 임포트 캐시 — 에디터가 재생성"},
     [](const CleanupSubject& d) { return d.name == "Library" && d.sibling("Assets") && d.sibling("ProjectSettings"); }},
    {{"dart-tool", "빌드 산출물", "recoverable", "Dart/Flutter 도구 산출물 — 재빌드로 생성"},
     [](const CleanupSubject& d) { return d.name == ".dart_tool"; }},
    {{"xcode-derived", "빌드 산출물", "safe", "Xcode 파생 데이터 — 빌드 시 재생성"},
     [](const CleanupSubject& d) { return d.name == "DerivedData" && d.xcode; }},
    {{"pycache", "빌드 산출물", "safe", "Python 바이트코드 캐시"},
     [](const CleanupSubject& d) { return d.name == "__pycache__"; }},
    {{"node-modules", "패키지·의존성", "recoverable", "의존성 폴더 — install로 재설치"},
     [](const CleanupSubject& d) { return d.name == "node_modules" && d.sibling("package.json"); }},
    {{"cocoapods", "패키지·의존성", "recoverable", "CocoaPods 의존성 — pod install로 재설치"},
     [](const CleanupSubject& d) { return d.name == "Pods" && d.sibling("Podfile"); }},
    {{"carthage", "패키지·의존성", "recoverable", "Carthage 빌드 — carthage build로 재생성"},
     [](const CleanupSubject& d) { return d.name == "Carthage" && d.sibling("Cartfile"); }},
    {{"python-venv", "패키지·의존성", "recoverable", "Python 가상환경 — 재생성 가능(python -m venv)"},
     [](const CleanupSubject& d) {
       return one_of(d.name, {"env", "venv", ".env", ".venv", "virtualenv", ".virtualenv"}) && d.child("pyvenv.cfg");
     }},
    {{"go-mod", "패키지·의존성", "recoverable", "Go 모듈 캐시 — go mod download로 재생성"},
     [](const CleanupSubject& d) { return d.name == "mod" && d.path_has("/go/pkg/mod"); }},
    {{"pnpm-store", "패키지·의존성", "recoverable", "pnpm 콘텐츠 저장소 — 재설치"},
     [](const CleanupSubject& d) { return d.name == "store" && d.parent == "pnpm"; }},
    {{"gradle-cache", "캐시", "safe", "Gradle 캐시 — 재다운로드"},
     [](const CleanupSubject& d) { return d.name == "caches" && d.parent == ".gradle"; }},
    {{"npm-cache", "캐시", "safe", "npm 캐시 — 재다운로드"},
     [](const CleanupSubject& d) { return d.name == "_cacache"; }},
    {{"pub-cache", "캐시", "safe", "Dart/Flutter 패키지 캐시 — 재다운로드"},
     [](const CleanupSubject& d) { return d.name == ".pub-cache"; }},
    {{"cargo-cache", "캐시", "safe", "Cargo 레지스트리 캐시 — 재다운로드"},
     [](const CleanupSubject& d) { return d.name == "cache" && d.path_has("/.cargo/registry"); }},
    {{"maven-repo", "캐시", "safe", "Maven 로컬 저장소 — 재다운로드"},
     [](const CleanupSubject& d) { return d.name == "repository" && d.parent == ".m2"; }},
    {{"yarn-cache", "캐시", "safe", "Yarn 캐시 — 재다운로드"},
     [](const CleanupSubject& d) { return d.name == "cache" && d.parent == ".yarn"; }},
    {{"conda-pkgs", "캐시", "safe", "conda 패키지 캐시 — 재다운로드"},
     [](const CleanupSubject& d) {
       return d.name == "pkgs" && one_of(d.parent, {"anaconda", "anaconda3", "miniconda", "miniconda3", "miniforge3"});
     }},
    {{"xcode-archives", "개발 도구", "caution",
      "Xcode 아카이브 — 배포 빌드의 dSYM 포함(프로덕션 크래시 분석에 필요할 수 있음)"},
     [](const CleanupSubject& d) { return d.name == "Archives" && d.xcode; }},
    {{"xcode-devicesupport", "개발 도구", "safe", "Xcode 기기 디버그 심볼 — 기기 연결 시 재생성"},
     [](const CleanupSubject& d) {
       return one_of(d.name, {"iOS DeviceSupport", "tvOS DeviceSupport", "watchOS DeviceSupport"}) && d.xcode;
     }},
    // Any name: every rule that could claim the same directory by its name comes before it, but
    // the three below.
    {{"conda-env", "개발 도구", "caution", "conda 가상환경 — 재생성 가능하나 활성 환경일 수 있음(주의)"},
     [](const CleanupSubject& d) { return d.parent == "envs" && d.child("conda-meta"); }},
    {{"ollama-models", "개발 도구", "caution", "Ollama 모델 — 재다운로드 대용량(주의)"},
     [](const CleanupSubject& d) { return d.name == "models" && d.parent == ".ollama"; }},
    {{"cache", "캐시", "safe", "앱 캐시 — 자동 재생성"},
     [](const CleanupSubject& d) { return d.name == "Caches" || d.name == ".cache"; }},
    {{"log", "로그/임시", "safe", "앱 로그"},
     [](const CleanupSubject& d) { return d.name == "Logs" && d.path.ends_with("/Library/Logs"); }},
}};

const CleanupKind* match_cleanup_kind(std::string_view path, const MarkerProbe& probe) {
  CleanupSubject dir{path, {}, {}, path.find("/Library/Developer/Xcode/") != std::string_view::npos, probe};
  name_and_parent(path, dir.name, dir.parent);
  for (const CleanupRule& rule : cleanup_kinds)
    if (rule.holds(dir)) return &rule;
  return nullptr;
}

}  // namespace orvane
