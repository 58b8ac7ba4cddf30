#!/usr/bin/env bash
# Median time of answering a key press with a full-screen render and flush to
# a real ncurses terminal (target: well under 50 ms) on a page whose text
# view holds 3,000 tagged progress lines while a thread writes more: the key
# scrolls the view, so all of its rows change; and, as the worst case, with
# every other frame showing another page. At 80 x 24 and 200 x 60. Start-up is taken out by timing 1 and 201
# frames.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
build_release bench_ui_render
for size in 80x24 200x60; do
  width=${size%x*} height=${size#*x}
  for mode in scroll switch; do
    extra=()
    [ "$mode" = switch ] && extra=(switch)
    one=$(median_of "$build/bench/bench_ui_render" "$width" "$height" 1 "${extra[@]}")
    many=$(median_of "$build/bench/bench_ui_render" "$width" "$height" 201 "${extra[@]}")
    python3 -c 'import sys; s, k, o, m = sys.argv[1:]; print(f"render + flush at {s} ({k}): {(float(m) - float(o)) / 200 * 1000:.3f} ms per frame")' "$size" "$mode" "$one" "$many"
  done
done
