#!/usr/bin/env bash
# Profiles whole runs of the release binary with perf and prints the hottest symbols
# (self time, all threads) of each:
#   bench/profile.sh [threads]      (default 14; needs bench/compare.sh's data in build/bench-work)
# semlasso on the example data and on the synthetic set, vkplasso on the example data with
# the targets and modulators of bench/compare.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
threads=${1:-14}
work=build/bench-work
bin=build/release/src/movral1
[[ -s $work/synthetic-2000x200.edf && -s $work/vkp-targets.txt ]] || {
  echo "run bench/compare.sh first (it makes the data in $work)" >&2
  exit 1
}
cmake --build build/release -j 8 --target movral1 >/dev/null

profile() {
  local name=$1
  shift
  echo "== $name ($threads threads): $*"
  OMP_NUM_THREADS=$threads perf record -q -o "$work/$name.perf.data" -- "$bin" "$@" \
    >/dev/null 2>"$work/$name.log"
  perf report -i "$work/$name.perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null |
    awk '/^ +[0-9]/ && n++ < 15 { sub(/ +- +- *$/, ""); print }'
}

profile semlasso-example examples/all-200x128.edf -m semlasso --out-list "$work/profile-sem-example"
profile semlasso-synthetic "$work/synthetic-2000x200.edf" -m semlasso --out-list "$work/profile-sem-synthetic"
profile vkplasso-example examples/all-200x128.edf -m vkplasso -y "$work/vkp-targets.txt" \
  -z "$work/vkp-modulators.txt" --out-list "$work/profile-vkp"
