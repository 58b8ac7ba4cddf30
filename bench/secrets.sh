#!/usr/bin/env bash
# Median time of one NewSecrets call (target: under 5 ms). The start-up cost
# is taken out by timing 1 and 101 calls.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
build_release bench_secrets
one=$(median_of "$build/bench/bench_secrets" 1)
many=$(median_of "$build/bench/bench_secrets" 101)
python3 -c 'import sys; print(f"NewSecrets median: {(float(sys.argv[2]) - float(sys.argv[1])) / 100 * 1000:.3f} ms")' "$one" "$many"
