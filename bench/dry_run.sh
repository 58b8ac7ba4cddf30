#!/usr/bin/env bash
# Median wall time (target: under 50 ms) and peak memory (target: under
# 20 MB) of "vorn up --dry-run", the command run most often without AWS.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
build_release vorn
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
median=$(median_of "$build/vorn" up --dry-run)
peak=$(/usr/bin/python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024)' "$build/vorn" up --dry-run)
printf 'vorn up --dry-run: median %.1f ms, peak memory %.1f MB\n' \
  "$(/usr/bin/python3 -c "print($median * 1000)")" "$peak"
