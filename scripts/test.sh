#!/usr/bin/env bash
# Installs the dependencies, checks the formatting, then builds and runs the whole test
# suite twice:
# a Release build with warnings as errors, and an AddressSanitizer +
# UndefinedBehaviorSanitizer build. JOBS sets the parallel build jobs and the tests run
# at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Leaks are errors, but for what scripts/lsan-suppressions.txt names (Open MPI's own
# allocations and the run settings kept for the whole process). The full unwinder
# sees through Open MPI's frames; the MCA components stay loaded so that their
# frames keep their names.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
export OMPI_MCA_mca_base_component_disable_dlclose=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export OMPI_MCA_rmaps_base_oversubscribe=1

for kind in release asan; do
  echo "== $kind build"
  scripts/build.sh "$kind"
  echo "== $kind tests"
  ctest --test-dir "build/$kind" --output-on-failure -j "${JOBS:-$(nproc)}"
done
