# Shared by scripts/run, scripts/test and scripts/bench. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# Debian packages the build and the tests need.
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config git
  libtbb-dev nlohmann-json3-dev librust-blake3-dev libglib2.0-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libsodium-dev
  libgtest-dev libgmock-dev)
TEST_PACKAGES=(xvfb xauth dbus dbus-x11 webkit2gtk-driver b3sum x11-utils desktop-file-utils xdotool)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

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
