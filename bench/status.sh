#!/usr/bin/env bash
# Wall time of "vorn status" against a server that drops every packet: the
# command probes its four listeners at once (about 8 s, the longest time-out),
# asking the (fake) cloud for the instance and its console meanwhile, where
# probing one after the other (bench_status_sequential) takes the sum of the
# time-outs, about 23 s. Binds ports 22, 80, 443 and 8443 of a random
# 127.x.y.z, so it needs root or CAP_NET_BIND_SERVICE.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
build_release vorn bench_status_sequential
HOME=$(mktemp -d)
export HOME
coproc SILENT { exec python3 "$root/bench/silent_server.py"; }
eval "$("$root/tests/fakecloud/start-fakecloud")"
trap 'kill "$SILENT_PID" "$FAKECLOUD_PID" 2>/dev/null; rm -rf "$HOME" "$FAKECLOUD_DIR"' EXIT
export AWS_ENDPOINT_URL="$FAKECLOUD_URL" AWS_ACCESS_KEY_ID=AKIAFAKECLOUD0000001 \
  AWS_SECRET_ACCESS_KEY=fakecloud/secret/key/for/tests/only/000000
read -r address <&"${SILENT[0]}"
instance=$(curl -fsS -XPOST "$FAKECLOUD_URL/__admin/seed" \
  -d '{"kind": "instance", "tags": {"ManagedBy": "vorn", "VornDeploymentId": "be0c0001"}}' |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
curl -fsS -XPOST "$FAKECLOUD_URL/__admin/update" -o /dev/null \
  -d "{\"kind\": \"instance\", \"id\": \"$instance\", \"console_output\": \"vorn-provision: ready\\n\"}"
mkdir -m 700 "$HOME/.vorn"
printf '{"id": "be0c0001", "region": "ap-northeast-2", "instance_id": "%s", "public_ip": "%s", "sni": "www.example.com"}\n' \
  "$instance" "$address" >"$HOME/.vorn/be0c0001.json"
export RUNS=${RUNS:-3} WARMUP=${WARMUP:-0}
concurrent=$(median_of "$build/vorn" status be0c0001)
sequential=$(median_of "$build/bench/bench_status_sequential" "$address")
printf 'vorn status, every packet dropped: %.1f s (probes one after another: %.1f s)\n' \
  "$concurrent" "$sequential"
