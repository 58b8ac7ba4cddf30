#!/usr/bin/env bash
# Wall time of "vorn status" against a server that drops every packet: the
# command probes its four listeners at once (about 8 s, the longest time-out)
# where probing one after the other (bench_status_sequential) takes the sum
# of the time-outs, about 23 s. Binds ports 22, 80, 443 and 8443 of a random
# 127.x.y.z, so it needs root or CAP_NET_BIND_SERVICE.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
build_release vorn bench_status_sequential
HOME=$(mktemp -d)
export HOME
coproc SILENT { exec python3 "$root/bench/silent_server.py"; }
trap 'kill "$SILENT_PID" 2>/dev/null; rm -rf "$HOME"' EXIT
read -r address <&"${SILENT[0]}"
mkdir -m 700 "$HOME/.vorn"
printf '{"id": "be0c0001", "region": "ap-northeast-2", "public_ip": "%s", "sni": "www.example.com"}\n' \
  "$address" >"$HOME/.vorn/be0c0001.json"
export RUNS=${RUNS:-3} WARMUP=${WARMUP:-0}
concurrent=$(median_of "$build/vorn" status be0c0001)
sequential=$(median_of "$build/bench/bench_status_sequential" "$address")
printf 'vorn status, every packet dropped: %.1f s (probes one after another: %.1f s)\n' \
  "$concurrent" "$sequential"
