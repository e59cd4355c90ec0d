#!/usr/bin/env bash
# Configures and builds movral1 into a build folder, with JOBS parallel jobs (default:
# one per core).
#   [JOBS=N] scripts/build.sh [release|asan] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
dir=${2:-build/$kind}
case $kind in
  release) flags=(-DCMAKE_BUILD_TYPE=Release -DMOVRA_WERROR=ON -DMOVRA_BENCH=ON) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVRA_SANITIZE=ON -DMOVRA_WERROR=ON) ;;
  *) echo "usage: scripts/build.sh [release|asan] [build-dir]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
