#!/usr/bin/env bash
# Median time of answering a key press with a full-screen render and flush to
# a real ncurses terminal (target: well under 50 ms) on a page whose text
# view holds 3,000 tagged progress lines while a thread writes more: the key
# scrolls the view, so all of its rows change. At 80 x 24 and 200 x 60. Start-up is taken out by timing 1 and 201
# frames.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
build_release bench_ui_render
for size in 80x24 200x60; do
  width=${size%x*} height=${size#*x}
  one=$(median_of "$build/bench/bench_ui_render" "$width" "$height" 1)
  many=$(median_of "$build/bench/bench_ui_render" "$width" "$height" 201)
  python3 -c 'import sys; s, o, m = sys.argv[1:]; print(f"render + flush at {s}: {(float(m) - float(o)) / 200 * 1000:.3f} ms per frame")' "$size" "$one" "$many"
done
