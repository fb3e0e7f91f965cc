# Shared by the set-up commands: packages, privilege, and the build.
# shellcheck shell=bash

TARNWICK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything the application, its tests and benchmarks need on Debian 12.
TARNWICK_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev
  libssl-dev openssl libsqlite3-dev libexiv2-dev exiv2 libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxxhash-dev
  gnome-keyring dbus dbus-x11 xvfb xauth fonts-dejavu-core
  util-linux mount e2fsprogs exfatprogs exfat-fuse fuse3 mtools rsync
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

# build [BUILD_DIR]: configure and build everything; warnings are errors under CI.
build() {
  local dir=${1:-"$TARNWICK_ROOT/build"}
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$TARNWICK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARNWICK_WERROR="$werror"
  cmake --build "$dir" --parallel "$(nproc)"
}

# The cloud tests run a real S3-compatible server (node packages pinned by a lock file). A machine
# that already has node and npm from elsewhere keeps them; Debian's own packages otherwise.
TARNWICK_TEST_PACKAGES=()
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  TARNWICK_TEST_PACKAGES+=(nodejs npm)
fi
