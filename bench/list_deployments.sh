#!/usr/bin/env bash
# Median time of listing 1,000 deployment records, as "vorn list" and the
# servers screen do (target: under 50 ms), and of listing none, which is the
# process's own start-up.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
build_release bench_list_deployments
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home/full"
"$build/bench/bench_list_deployments" populate 1000
full=$(median_of "$build/bench/bench_list_deployments" list)
export HOME="$home/one"
"$build/bench/bench_list_deployments" populate 1
one=$(median_of "$build/bench/bench_list_deployments" list)
python3 -c 'import sys; f, o = map(float, sys.argv[1:]); print(f"ListDeployments of 1000 records: median {f * 1000:.1f} ms per run ({(f - o) * 1000:.1f} ms above a run with one record)")' "$full" "$one"
