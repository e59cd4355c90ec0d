#!/usr/bin/env bash
# Installs the dependencies, builds movral1 and runs both methods on the example
# data under mpirun -np 3, writing the results into one folder.
#   examples/run.sh [output-folder]      (default: example-output)
#   MOVRAL1=path/to/movral1 examples/run.sh [output-folder]
# Without MOVRAL1 the build runs JOBS parallel jobs (default: one per core, at most 8).
set -euo pipefail
if [[ -n ${MOVRAL1:-} ]]; then MOVRAL1=$(realpath -- "$MOVRAL1"); fi
cd "$(dirname "$0")/.."
out=${1:-example-output}

# With MOVRAL1 naming a binary, that binary runs and nothing is installed or built.
if [[ -n ${MOVRAL1:-} ]]; then
  bin=$MOVRAL1
else
  scripts/install-deps.sh
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j "${JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}" --target movral1
  bin=$PWD/build/release/src/movral1
fi

# All ranks on this one machine: the ob1 messaging layer over shared memory (vader) and self,
# without probing network transports at start-up.
mpi_flags=(--oversubscribe --bind-to none --mca pml ob1 --mca btl self,vader)
if [[ $(id -u) -eq 0 ]]; then mpi_flags+=(--allow-run-as-root); fi
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-4}
mkdir -p "$out/semlasso" "$out/vkplasso"

# Runs one method (its name, then its options) under mpirun, logging into its folder.
run() {
  local method=$1
  shift
  if ! mpirun -np 3 "${mpi_flags[@]}" -x OMP_NUM_THREADS "$bin" -m "$method" -L 2 "$@" 2> "$out/$method/log"; then
    echo "$method failed; see $out/$method/log" >&2
    exit 1
  fi
}

# Plain method: every gene a target of every other gene.
run semlasso --out-list "$out/semlasso/list" -B "$out/semlasso/coef" examples/all-200x128.edf

# Kernel-weighted method: three targets, two modulators, bandwidths by cross-validation.
run vkplasso -y examples/targets.txt -z examples/modulators.txt --out-list "$out/vkplasso/list" \
  examples/all-200x128.edf

echo "semlasso: list files $out/semlasso/list.000001, .000002 (list.000000 holds the task index lines),"
echo "          coefficient matrices $out/semlasso/coef.000001 .. coef.000200, log $out/semlasso/log"
echo "vkplasso: list files $out/vkplasso/list.000001, .000002 (list.000000 holds the task index lines),"
echo "          log $out/vkplasso/log"
