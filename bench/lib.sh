# Shared by the benchmark scripts: a release build of the given targets.
# shellcheck shell=bash
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"
# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"

build_release() {
  ensure_packages "${build_packages[@]}" hyperfine
  [ -f "$build/build.ninja" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$@" >/dev/null
}

# Median seconds of one run of "$@", from hyperfine.
median_of() {
  local json
  json=$(mktemp)
  hyperfine -N --warmup "${WARMUP:-3}" --runs "${RUNS:-30}" --export-json "$json" "$*" >/dev/null
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
  rm -f "$json"
}
