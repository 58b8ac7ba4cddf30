# Shared by scripts/run and scripts/test: Debian packages, installed only when missing.
# shellcheck shell=bash

build_packages=(g++ cmake ninja-build pkg-config libssl-dev libcurl4-openssl-dev libdeflate-dev
  nlohmann-json3-dev libfmt-dev libpugixml-dev libncurses-dev libqrencode-dev)
test_packages=(libgtest-dev libgmock-dev python3 python3-botocore python3-boto3
  python3-cryptography python3-yaml tmux shellcheck nginx openssl curl unzip hyperfine
  systemd iproute2 nftables procps openssh-client openssh-server tzdata zbar-tools groff man-db dpkg-dev zsh fish
  clang-16 libc++-16-dev libc++abi-16-dev)

ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(uname)" != Linux ] || ! command -v apt-get >/dev/null; then
    echo "missing packages: ${missing[*]} (install them with your package manager)" >&2
    return 1
  fi
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

cpu_count() { nproc 2>/dev/null || sysctl -n hw.ncpu; }

# Configures a build tree once; ccache, when installed, speeds up rebuilds.
configure_build() {
  local source=$1 build=$2
  shift 2
  [ -f "$build/build.ninja" ] && return 0
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$source" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
}
