# Shared by the set-up commands: packages, privilege, and the build.
# shellcheck shell=bash

TARNWICK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything the application, its tests and benchmarks need on Debian 12.
TARNWICK_PACKAGES=(
  cmake ninja-build g++ lld ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev
  libssl-dev openssl libsqlite3-dev libexiv2-dev exiv2 libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxxhash-dev
  gnome-keyring dbus dbus-x11 xvfb xauth fonts-dejavu-core
  util-linux mount e2fsprogs exfatprogs exfat-fuse fuse3 mtools rsync xxhash
  libglib2.0-bin desktop-file-utils lua5.1
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  local p
  for p in "${TARNWICK_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# build [BUILD_DIR [CMAKE_ARGS...]]: configure and build everything; warnings are errors under CI.
build() {
  local dir=${1:-"$TARNWICK_ROOT/build"}
  shift || true
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$TARNWICK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARNWICK_WERROR="$werror" "$@"
  cmake --build "$dir" --parallel "${TARNWICK_BUILD_JOBS:-$(nproc)}"
}

# build_sanitized [BUILD_DIR]: the whole project and its tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (no benchmarks), for the second test pass.
build_sanitized() {
  build "${1:-"$TARNWICK_ROOT/build-asan"}" -DTARNWICK_SANITIZE=ON -DTARNWICK_BUILD_BENCH=OFF
}

# sanitizer_environment: how the sanitized tests report. Any finding, a leak included, ends the
# test process with an error; only leaks inside the system libraries we call are suppressed
# (scripts/lsan.supp says which and why).
sanitizer_environment() {
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$TARNWICK_ROOT/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

# The cloud tests run a real S3-compatible server (node packages pinned by a lock file). A machine
# that already has node and npm from elsewhere keeps them; Debian's own packages otherwise.
TARNWICK_TEST_PACKAGES=()
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  TARNWICK_TEST_PACKAGES+=(nodejs npm)
fi
