# Shared by scripts/run, scripts/test and scripts/bench. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# Debian packages the build and the tests need.
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config git
  libtbb-dev nlohmann-json3-dev librust-blake3-dev libglib2.0-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libsodium-dev
  libgtest-dev libgmock-dev)
TEST_PACKAGES=(xvfb xauth dbus dbus-x11 webkit2gtk-driver b3sum x11-utils desktop-file-utils xdotool trash-cli locales)
# Clang with its sanitizer and libFuzzer run-times and the symboliser, for scripts/test's sanitizer
# builds and for scripts/fuzz.
CHECK_PACKAGES=(clang-14 libclang-rt-14-dev llvm-14)

# Each line carries the time since the script started, so that a run shows what each stage took.
log() { printf '\033[1m==> [%02d:%02d] %s\033[0m\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*" >&2; }

# Installs the Debian packages of the arguments that are missing.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

ensure_node() {
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    ensure_packages nodejs npm
  fi
}

# Installs the page's npm dependencies when the lock file changed since the last install.
ensure_ui_deps() {
  [ -f "$ROOT/ui/package.json" ] || return 0
  ensure_node
  local stamp="$ROOT/ui/node_modules/.orvane-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/ui/package-lock.json" "$stamp"; then
    log "npm ci"
    (cd "$ROOT/ui" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$ROOT/ui/package-lock.json" "$stamp"
  fi
}

build_ui() {
  [ -f "$ROOT/ui/package.json" ] || return 0
  ensure_ui_deps
  log "building the page"
  (cd "$ROOT/ui" && npm run --silent build)
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
  local dir="$1"
  shift
  log "configuring $dir"
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  log "building $dir"
  cmake --build "$dir" -j "$JOBS"
}

# Skips are counted apart from passes, and each is stated with its reason. A skip of a removal,
# Trash or mount test is the removal's safety net not running: where the machine allows those tests
# (root with mount namespaces, as CI runs them) it fails the run; elsewhere it is stated at the end.
SAFETY_TEST_NAMES='^Removal|Trash|Mount|Bind'
SAFETY_SKIP_REASONS='[Mm]ount'
safety_tests_allowed() { [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; }

# note_skip SUITE NAME REASON: adds one skip to the caller's skipped and, for a safety test, to
# safety_skips.
note_skip() {
  local suite="$1" name="$2" reason="$3"
  skipped=$((skipped + 1))
  echo "SKIP $suite: $name: $reason" >&2
  if [[ "$name" =~ $SAFETY_TEST_NAMES ]] || [[ "$reason" =~ $SAFETY_SKIP_REASONS ]]; then
    safety_skips+=("$suite: $name: $reason")
  fi
}

# run_ctest BUILD_DIR LABEL: runs the tree's CTest suites and adds their counts to the caller's
# passed, failed and skipped (and sets status on a failure).
run_ctest() {
  local dir="$1" label="$2" rc line name counts p f
  log "$label"
  rm -f "$dir/ctest.xml"
  set +e
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600 --output-junit ctest.xml) | tee "$dir/ctest.log"
  rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" -eq 0 ] || status=1
  if [ ! -f "$dir/ctest.xml" ] || ! counts=$(python3 "$ROOT/scripts/ctest_summary.py" "$dir/ctest.xml"); then
    failed=$((failed + 1)); status=1
    return 0
  fi
  while IFS= read -r line; do
    if [[ "$line" == SKIP\ * ]]; then
      line="${line#SKIP }"
      name="${line%%: *}"
      note_skip "$label" "$name" "${line#*: }"
    else
      read -r p f _ <<<"$line"
      passed=$((passed + p)); failed=$((failed + f))
    fi
  done <<<"$counts"
}

# report_safety_skips: after every suite, fails the run on a safety skip where the machine allows
# the test, and states the skips otherwise.
report_safety_skips() {
  [ ${#safety_skips[@]} -gt 0 ] || return 0
  if safety_tests_allowed; then
    echo "these removal, Trash or mount tests skipped although this machine allows them:" >&2
    printf '  %s\n' "${safety_skips[@]}" >&2
    skipped=$((skipped - ${#safety_skips[@]})); failed=$((failed + ${#safety_skips[@]})); status=1
  else
    echo "not run here (they need root and mount namespaces; CI runs them):" >&2
    printf '  %s\n' "${safety_skips[@]}" >&2
  fi
}

# ---- Sanitizers and fuzzing ----

LLVM_BIN=/usr/lib/llvm-14/bin

# The sanitizer trees hold the core, its tests and the harness only (no window, no benchmarks),
# at -O1: quick to build, and fast enough under the checks.
sanitizer_tree() { echo "$ROOT/build/test-$1"; }
# The trees build everything again, so they take the heavy headers precompiled and line tables
# alone for debug information (what a report's stack needs): about a third less time.
build_sanitizer_tree() {
  local kind="$1" extra=()
  [ "$kind" = address ] && extra=(-DORVANE_BUILD_FUZZ=ON)
  configure_and_build "$(sanitizer_tree "$kind")" -DCMAKE_C_COMPILER="$LLVM_BIN/clang" \
    -DCMAKE_CXX_COMPILER="$LLVM_BIN/clang++" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DORVANE_BUILD_SHELL=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_TESTS=ON -DORVANE_PRECOMPILE_HEADERS=ON \
    -DORVANE_SANITIZE="$kind" "${extra[@]}"
}

# Every report stops the program with a failure; stacks are symbolised.
sanitizer_env() {
  export ASAN_SYMBOLIZER_PATH="$LLVM_BIN/llvm-symbolizer"
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp"
}

# sanitizer_stage KIND: builds the KIND (address or thread) tree and runs its tests; counts go to
# the caller's passed/failed, a failed build counting as one failure.
sanitizer_stage() {
  local kind="$1"
  if ! build_sanitizer_tree "$kind"; then
    failed=$((failed + 1)); status=1
    return 0
  fi
  sanitizer_env
  run_ctest "$(sanitizer_tree "$kind")" "C++ tests under the $kind sanitizer"
}

# fuzz_target NAME SECONDS CORPUS_DIR LOG [libFuzzer options...]: runs one target of the address tree
# for SECONDS on CORPUS_DIR (which grows) and its hand-made seeds; a crash leaves its input in
# build/fuzz-findings/NAME/. Fails when the target found something.
fuzz_target() {
  local name="$1" seconds="$2" corpus="$3" logfile="$4"
  shift 4
  local findings="$ROOT/build/fuzz-findings/$name" dict=()
  mkdir -p "$corpus" "$findings"
  [ -f "$ROOT/fuzz/$name.dict" ] && dict=(-dict="$ROOT/fuzz/$name.dict")
  "$(sanitizer_tree address)/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 \
    -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$@" \
    "$corpus" "$ROOT/fuzz/corpus/$name" >"$logfile" 2>&1
}

fuzz_names() { (cd "$ROOT/fuzz" && ls ./*.cpp | sed 's|^\./||; s|\.cpp$||'); }

# fuzz_stage SECONDS (after sanitizer_env): each fuzz target for SECONDS from its seeds alone, JOBS
# at a time; a target that ends without a finding counts as one passed test.
fuzz_stage() {
  local seconds="$1" work="$ROOT/build/fuzz-smoke" name
  log "fuzzing each target for ${seconds}s"
  rm -rf "$work"
  mkdir -p "$work"
  for name in $(fuzz_names); do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 0.2; done
    (if fuzz_target "$name" "$seconds" "$work/$name" "$work/$name.log"; then echo 0; else echo 1; fi \
      >"$work/$name.rc") &
  done
  wait
  for name in $(fuzz_names); do
    if [ "$(cat "$work/$name.rc" 2>/dev/null)" = 0 ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1)); status=1
      echo "fuzz_$name found a fault:" >&2
      tail -n 40 "$work/$name.log" >&2
    fi
  done
}
