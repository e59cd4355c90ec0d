#!/usr/bin/env bash
# Side-by-side performance run on this machine, written to bench/results.md:
#   1. the semlasso lasso paths through our solver and through glmnet (ms per path);
#   2. the whole "semlasso" run against a glmnet loop and huge's neighbourhood selection;
#   3. parallel efficiency of "vkplasso" over OpenMP threads and over mpirun ranks, beside the
#      machine's own ceiling: independent one-thread copies of the path benchmark run at once;
#   4. genome scale: "semlasso" on all cores but one over the whole ALL leukaemia set (12,625
#      probes x 128 samples) and over a synthetic 20,000 x 200 set, wall time and peak resident
#      memory, against the glmnet loop projected from 20 random targets' paths; and the whole
#      process on a synthetic 1,000 x 128 set against the glmnet loop, on all cores but one and
#      on one;
# and the precision and recall of the semlasso edges on a synthetic network.
#   bench/compare.sh [SECTION...]   (installs the R packages it needs, builds, runs; ~30 min)
#   bench/compare.sh genome         (the genome-scale sections alone: genome_all genome_synthetic
#                                    whole1000; ~10 min)
# Sections: paths semlasso recovery ceiling vkplasso genome_all genome_synthetic whole1000
# (recovery needs one of the first two); the arguments, else SECTIONS, else all of them.
# Environment: RUNS (best of, default 3), PATH_REPEATS (default 10 on the example data).
# The ALL set is exported from Debian's r-bioc-all package (a benchmark dependency only, like
# glmnet and huge: r-bioc-all, r-cran-glmnet, r-cran-huge).
# shellcheck disable=SC2317  # the sections are called by name from SECTIONS
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-3}
all_sections="paths semlasso recovery ceiling vkplasso genome_all genome_synthetic whole1000"
requested=("$@")
((${#requested[@]})) || read -ra requested <<<"${SECTIONS:-$all_sections}"
sections=()
for section in "${requested[@]}"; do
  if [[ $section == genome ]]; then sections+=(genome_all genome_synthetic whole1000); else sections+=("$section"); fi
done
PATH_REPEATS=${PATH_REPEATS:-10}
THREADS_LIST=(1 2 4 8 12 14)
RANKS_LIST=(2 3 4 5)
RANK_THREADS=3
work=build/bench-work
bin=build/release/src/movral1
paths_bench=build/release/bench/semlasso_paths_bench
results=bench/results.md
example=examples/all-200x128.edf
synthetic=$work/synthetic-2000x200.edf
synthetic_edges=$work/synthetic-2000x200.edges.tsv
python=/usr/bin/python3
mkdir -p "$work"
# All cores but one: the thread count of the genome-scale runs.
many=$(($(nproc) > 1 ? $(nproc) - 1 : 1))
declare -A data_file=([example]=$example [synthetic]=$synthetic [synthetic1000]=$work/synthetic-1000x128.edf
  [all]=$work/all-12625x128.edf [synthetic20000]=$work/synthetic-20000x200.edf)
declare -A sem_ratio sem_ratio_net sem_one_thread sem_speedup ceiling_efficiency semlasso_failure

# Packages for the comparison only (CI does not need them).
install_bench_packages() {
  local missing=() p
  for p in r-base-core r-cran-glmnet r-cran-huge r-bioc-all python3-numpy; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
}

# The release binary and the path benchmark, both in the release tree that scripts/build.sh
# release configures.
build() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMOVRA_BENCH=ON >/dev/null
  cmake --build build/release -j 8 --target movral1 semlasso_paths_bench >/dev/null
}

# shellcheck disable=SC2054  # "self,vader" is one value
mpirun_flags=(--oversubscribe --bind-to none --mca pml ob1 --mca btl self,vader)
[[ $(id -u) -ne 0 ]] || mpirun_flags+=(--allow-run-as-root)

# Arithmetic and formatting.
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# Value after KEY in a "key value" text.
field() { awk -v k="$2" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }' "$1"; }
verdict() { awk -v v="$1" -v t="$3" -v op="$2" 'BEGIN { ok = op == "<=" ? v <= t : v >= t; print ok ? "met" : "NOT met" }'; }

# "wall cpu peak" of the fastest of RUNS runs of a command: seconds (cpu = user + system of the
# process and its children) and the peak resident kilobytes of its process; prints "failed"
# when it fails (its standard error is kept in $work/failed.err).
best_wall() {
  local best="" cpu="" peak="" t0 t1 s r
  for ((r = 0; r < RUNS; ++r)); do
    t0=$(date +%s.%N)
    if ! /usr/bin/time -o "$work/last.time" -f "%U %S %M" "$@" >"$work/last.out" 2>"$work/last.err"; then
      cp "$work/last.err" "$work/failed.err"
      echo failed
      return
    fi
    t1=$(date +%s.%N)
    s=$(calc "%.3f" "$t1 - $t0")
    if [[ -z $best ]] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then
      best=$s
      cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$work/last.time")
      peak=$(awk '{ print $3 }' "$work/last.time")
    fi
  done
  echo "$best $cpu $peak"
}

run_r() { OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 Rscript bench/reference.R "$@"; }

out() { printf '%s\n' "$*" | tee -a "$results.new"; }

paths_section() {
  out "## 1. Lasso paths, one core (ms per path; each gene on all others, 100 penalties, dfmax n/2)"
  out ""
  out "| data | paths | ours ms/path | glmnet ms/path | ours/glmnet | target | | same selected model | max coef. diff |"
  out "|---|---|---|---|---|---|---|---|---|"
  local name file repeats target ours mine r_out ratio
  for name in example synthetic; do
    if [[ $name == example ]]; then file=$example repeats=$PATH_REPEATS r_repeats=3 target=0.1
    else file=$synthetic repeats=3 r_repeats=1 target=0.2; fi
    mine=$work/paths-$name.bin
    ours=$(OMP_NUM_THREADS=1 "$paths_bench" "$file" "$repeats" "$mine")
    r_out=$work/paths-$name.r.txt
    run_r paths "$file" "$r_repeats" "$mine" >"$r_out"
    local ms_ours ms_glmnet
    ms_ours=$(field <(echo "$ours") ms_best)
    ms_glmnet=$(field "$r_out" glmnet_ms_best)
    ratio=$(calc "%.3f" "$ms_ours / $ms_glmnet")
    out "| $(basename "$file") | $(field <(echo "$ours") paths) | $ms_ours | $ms_glmnet | $ratio |" \
      "<= $target | $(verdict "$ratio" "<=" "$target") | $(awk '$1 == "same_selected_support" { print $2 " of " $4 }' "$r_out") |" \
      "$(calc "%.2g" "$(field "$r_out" max_coef_diff_same_support)") |"
  done
  out ""
  out "Ours as \"semlasso\" runs them: the Gram matrix of all genes once (its time shared out over"
  out "the paths), then each path gathering its Gram rows from it. Best of $PATH_REPEATS (example) or"
  out "3 (synthetic) runs for ours, of 3 or 1 for glmnet 4.1 (covariance updates, standardize=FALSE,"
  out "intercept=FALSE, lambda/n, pmax n/2, default thresh)."
  out "\"Same selected model\": targets whose AICc-selected glmnet step has exactly our support;"
  out "the coefficient difference is over those targets (our solver stops at tol 1e-05)."
  out ""
}

# semlasso run of our binary, one process; prints the wall seconds.
semlasso_run() {
  local threads=$1 file=$2 prefix=$3
  shift 3
  OMP_NUM_THREADS=$threads best_wall "$bin" "$file" -m semlasso --out-list "$prefix" "$@" | cut -d' ' -f1
}

# Whole "semlasso" runs against the glmnet loop and huge, one row per named data set
# (example, synthetic, synthetic1000).
semlasso_table() {
  local title=$1
  shift
  out "## $title (seconds, wall clock, best of $RUNS; R on one core)"
  out ""
  out "| data | ours 1 thread | ours $many threads | glmnet loop | huge mb | glmnet/ours$many | huge/ours$many |" \
    "ours$many dry run | glmnet/(ours$many - dry run) | ours1/glmnet | 1t/${many}t |"
  out "|---|---|---|---|---|---|---|---|---|---|---|"
  local name file t1 tm dry glmnet huge
  for name in "$@"; do
    file=${data_file[$name]}
    t1=$(semlasso_run 1 "$file" "$work/sem-$name-1t")
    tm=$(semlasso_run "$many" "$file" "$work/sem-$name")
    dry=$(semlasso_run "$many" "$file" "$work/sem-$name-dry" --dryrun)
    glmnet=$(field <(run_r semlasso "$file") glmnet_loop_s)
    huge=$(field <(run_r huge "$file") huge_mb_s)
    if [[ $t1 == failed || $tm == failed ]]; then
      out "| $(basename "$file") | $t1 | $tm | $glmnet | $huge | - | - | - | - | - | - |"
      semlasso_failure[$name]=$(head -1 "$work/failed.err")
      continue
    fi
    sem_ratio[$name]=$(calc "%.1f" "$glmnet / $tm")
    sem_ratio_net[$name]=$(calc "%.1f" "$glmnet / ($tm - $dry)")
    sem_one_thread[$name]=$(calc "%.3f" "$t1 / $glmnet")
    sem_speedup[$name]=$(calc "%.1f" "$t1 / $tm")
    out "| $(basename "$file") | $t1 | $tm | $glmnet | $huge | ${sem_ratio[$name]} | $(calc "%.1f" "$huge / $tm") |" \
      "$dry | ${sem_ratio_net[$name]} | ${sem_one_thread[$name]} | ${sem_speedup[$name]} |"
  done
  out ""
  for name in "$@"; do
    if [[ -n ${semlasso_failure[$name]:-} ]]; then
      out "- $name: our semlasso run failed: ${semlasso_failure[$name]}"
      continue
    fi
    out "- $name: $many threads >= 50x the glmnet loop: ${sem_ratio[$name]}x $(verdict "${sem_ratio[$name]}" ">=" 50)" \
      "(${sem_ratio_net[$name]}x without the dry run: $(verdict "${sem_ratio_net[$name]}" ">=" 50)); one thread <= 1/10" \
      "of the loop: ${sem_one_thread[$name]} $(verdict "${sem_one_thread[$name]}" "<=" 0.1); $many threads >= 8x one" \
      "thread: ${sem_speedup[$name]}x $(verdict "${sem_speedup[$name]}" ">=" 8)."
  done
  out ""
  out "Ours: the whole process (MPI start, reading, standardising, all regressions, list files);"
  out "dry run: the same command with \"--dryrun\" (MPI start, reading, standardising, no regression)."
  out "R: from after loading the packages (reading, standardising, all paths; the glmnet loop also"
  out "selects by AICc)."
  out "huge: method \"mb\", nlambda 100, lambda.min.ratio 0.1, its own scaling."
  out ""
}

semlasso_section() { semlasso_table '2. Whole "semlasso" run' example synthetic; }

recovery_section() {
  out "## Edge recovery on the synthetic network (no target)"
  out ""
  local lists=("$work"/sem-synthetic.[0-9]*) source
  if [[ -e ${lists[0]} && -z ${semlasso_failure[synthetic]:-} ]]; then
    source="semlasso list file of the $many-thread run"
    "$python" bench/edge_recovery.py "$synthetic_edges" --lists "${lists[@]}" >"$work/recovery.txt"
  else
    source="selected coefficients of the path benchmark (semlasso run not available)"
    "$python" bench/edge_recovery.py "$synthetic_edges" --coefficients "$work/paths-synthetic.bin" 2000 \
      >"$work/recovery.txt"
  fi
  out "Source: $source; $(awk 'NR == 1 { print $5 }' "$work/recovery.txt") true edges."
  out ""
  out "| rule | precision | recall | estimated edges |"
  out "|---|---|---|---|"
  while read -r rule precision recall found _; do out "| $rule | $precision | $recall | $found |"; done <"$work/recovery.txt"
  out ""
  out "OR: an edge when either gene enters the other's regression; AND: when both do."
  out ""
}

# Starts COPIES one-thread copies of the path benchmark at once and prints each copy's mean ms
# per path (over all its repeats, i.e. while the others run), one a line.
ceiling_batch() {
  local copies=$1 i pids=()
  for ((i = 0; i < copies; ++i)); do
    OMP_NUM_THREADS=1 "$paths_bench" "$example" "$PATH_REPEATS" >"$work/ceiling-$i.txt" &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i"; done
  for ((i = 0; i < copies; ++i)); do field "$work/ceiling-$i.txt" ms_mean; done
}

ceiling_section() {
  out "## Machine scaling ceiling: independent one-thread path benchmarks at once (example data, no target)"
  out ""
  out "| copies | ms/path, fastest copy | ms/path, slowest copy | speedup | efficiency |"
  out "|---|---|---|---|---|"
  local copies r ms rate best_rate best_fast best_slow alone=""
  for copies in "${THREADS_LIST[@]}"; do
    best_rate=""
    for ((r = 0; r < RUNS; ++r)); do
      ms=$(ceiling_batch "$copies")
      # Aggregate throughput of the batch in paths per ms: the sum of the copies' rates.
      rate=$(awk '{ s += 1 / $1 } END { printf "%.6f", s }' <<<"$ms")
      if [[ -z $best_rate ]] || awk -v a="$rate" -v b="$best_rate" 'BEGIN { exit !(a > b) }'; then
        best_rate=$rate
        best_fast=$(sort -g <<<"$ms" | head -1)
        best_slow=$(sort -g <<<"$ms" | tail -1)
      fi
    done
    [[ -n $alone ]] || alone=$best_fast
    local speedup
    speedup=$(calc "%.2f" "$best_rate * $alone")
    ceiling_efficiency[$copies]=$(calc "%.2f" "$best_rate * $alone / $copies")
    out "| $copies | $best_fast | $best_slow | $speedup | ${ceiling_efficiency[$copies]} |"
  done
  out ""
  out "Each copy is the one-thread path benchmark of section 1 ($PATH_REPEATS repeats of its 200 paths,"
  out "cache-resident, nothing shared between copies); ms/path is a copy's mean over its repeats."
  out "Speedup = the sum of the copies' rates over the rate of one copy alone, the best of $RUNS"
  out "batches each, as the vkplasso figures below are; efficiency = speedup / copies: what this"
  out "machine gives independent compute, the most that threads of one process can be expected to"
  out "reach here. This host's speed drifts from minute to minute, a lone copy's too, so both tables"
  out "move between runs: compare the figures of one run."
  out ""
}

# vkplasso on the example data, a few targets and modulators, default bandwidths.
vkp_args() {
  echo "$example" -m vkplasso -y "$work/vkp-targets.txt" -z "$work/vkp-modulators.txt" --out-list "$work/vkp" \
    --log-file "$work/log"
}

# Prints "whole compute cpu" seconds of a vkplasso run: its wall time, that time minus a dry
# run of the same command (start-up, reading, task registration: the serial part), and the
# CPU time of the run.
vkp_seconds() {
  local t cpu dry
  # shellcheck disable=SC2046
  read -r t cpu _ <<<"$(best_wall "$@" $(vkp_args))"
  [[ $t != failed ]] || { echo failed; return; }
  # shellcheck disable=SC2046
  dry=$(best_wall "$@" $(vkp_args) --dryrun | cut -d' ' -f1)
  echo "$t $(calc "%.3f" "$t - $dry") $cpu"
}

vkp_row() {
  local label=$1 threads=$2 t=$3 c=$4 cpu=$5
  out "| $label | $threads | $t | $c | $cpu | $(calc "%.2f" "$base_t / $t") |" \
    "$(calc "%.2f" "$base_t / $t / $threads") | $(calc "%.2f" "$base_c / $c") |" \
    "$(calc "%.2f" "$base_c / $c / $threads") |"
}

vkplasso_section() {
  grep -v '^\$' "$example" | cut -f1 | sed -n '1,4p' >"$work/vkp-targets.txt"
  grep -v '^\$' "$example" | cut -f1 | sed -n '11,13p' >"$work/vkp-modulators.txt"
  out "## 3. \"vkplasso\" parallel efficiency (example data, 4 targets x 3 modulators, default bandwidths)"
  out ""
  out "| run | computing threads | whole s | compute s | CPU s | speedup | efficiency | compute speedup |" \
    "compute efficiency |"
  out "|---|---|---|---|---|---|---|---|---|"
  local threads np r t c cpu c12="" c14="" c_np5="" t12="" t14="" t_np5=""
  base_t="" base_c=""
  for threads in "${THREADS_LIST[@]}"; do
    r=$(OMP_NUM_THREADS=$threads vkp_seconds "$bin")
    if [[ $r == failed ]]; then
      out "| 1 process | $threads | failed | | | | | | |"
      vkp_failure=$(head -1 "$work/failed.err")
      break
    fi
    read -r t c cpu <<<"$r"
    [[ -n $base_t ]] || base_t=$t base_c=$c
    [[ $threads != 12 ]] || t12=$t c12=$c
    [[ $threads != 14 ]] || t14=$t c14=$c
    vkp_row "1 process" "$threads" "$t" "$c" "$cpu"
  done
  if [[ -z ${vkp_failure:-} ]]; then
    for np in "${RANKS_LIST[@]}"; do
      threads=$(((np - 1) * RANK_THREADS))
      r=$(vkp_seconds mpirun -np "$np" "${mpirun_flags[@]}" -x OMP_NUM_THREADS="$RANK_THREADS" "$bin")
      [[ $r != failed ]] || { out "| mpirun -np $np | $threads | failed | | | | | | |"; continue; }
      read -r t c cpu <<<"$r"
      [[ $np != 5 ]] || t_np5=$t c_np5=$c
      vkp_row "mpirun -np $np x $RANK_THREADS threads" "$threads" "$t" "$c" "$cpu"
    done
  fi
  out ""
  if [[ -n ${vkp_failure:-} ]]; then
    out "Our vkplasso run failed: $vkp_failure"
  else
    local e14 e14w r5 r5w
    e14=$(calc "%.2f" "$base_c / $c14 / 14")
    e14w=$(calc "%.2f" "$base_t / $t14 / 14")
    r5=$(calc "%.2f" "$c12 / $c_np5")
    r5w=$(calc "%.2f" "$t12 / $t_np5")
    out "- efficiency at 14 threads: compute $e14, whole run $e14w."
    if [[ -n ${ceiling_efficiency[14]:-} ]]; then
      local rc rcw
      rc=$(calc "%.2f" "$e14 / ${ceiling_efficiency[14]}")
      rcw=$(calc "%.2f" "$e14w / ${ceiling_efficiency[14]}")
      out "- at least 0.9 of the machine's ceiling (14 independent copies reach ${ceiling_efficiency[14]}, see above):" \
        "compute $rc $(verdict "$rc" ">=" 0.9), whole run $rcw $(verdict "$rcw" ">=" 0.9)."
    fi
    out "- mpirun -np 5 (4 workers x 3 threads) >= 0.9 of the one-process 12-thread rate: compute $r5" \
      "$(verdict "$r5" ">=" 0.9), whole run $r5w $(verdict "$r5w" ">=" 0.9)."
  fi
  out ""
  out "Whole = wall time of the run (both phases, MPI start, reading); compute = whole minus a"
  out "\"--dryrun\" of the same command, i.e. the two balancer runs. Rank 0 of an mpirun is the"
  out "master and computes nothing. CPU = user + system time of all processes; CPU well above the"
  out "one-thread figure means threads waiting or slowed by contention, wall well above CPU / threads"
  out "means threads not getting a core (see the load average)."
  out ""
}

# A synthetic set of the generator, drawn once: NAME GENES SAMPLES MODULES.
synthetic_set() {
  local file=${data_file[$1]}
  [[ -s $file ]] || "$python" bench/synthetic_network.py "$file" "${file%.edf}.edges.tsv" --genes "$2" \
    --samples "$3" --modules "$4" --seed 1
}

# The whole ALL leukaemia set of r-bioc-all (12,625 probes x 128 samples, the expression values
# the example was cut from) as EDF, written as the example is.
all_set() {
  local file=${data_file[all]}
  # shellcheck disable=SC2016  # R code
  [[ -s $file ]] || Rscript -e '
    suppressPackageStartupMessages(library(ALL))
    data(ALL)
    x <- Biobase::exprs(ALL)
    values <- apply(x, 1, function(r) paste(sprintf("%f", r), collapse = "\t"))
    writeLines(c("$Version\t1.0", paste(rownames(x), values, sep = "\t")), commandArgs(trailingOnly = TRUE))' "$file"
}

# One "semlasso" run on $many threads with --out-list only: "wall_seconds peak_rss_bytes", or
# "failed" (its standard error kept in $work/failed.err).
semlasso_peak() {
  local wall kib
  read -r wall _ kib <<<"$(RUNS=1 OMP_NUM_THREADS=$many best_wall "$bin" "$1" -m semlasso --out-list "$2")"
  [[ $wall != failed ]] || { echo failed; return; }
  echo "$(calc "%.2f" "$wall") $(calc "%.0f" "$kib * 1024")"
}

# Runs a genome-scale case (ours, then glmnet on 20 random targets), writes its table and the
# line of our failure or of our time against the projected loop, and sets g_genes g_samples
# g_wall g_rss (g_wall "failed" when ours failed).
genome_case() {
  local name=$1 title=$2 file=${data_file[$1]} load r_out failure loop ratio
  g_genes=$(grep -vc '^\$' "$file")
  g_samples=$(awk -F'\t' '!/^\$/ { sub(/\t$/, ""); print NF - 1; exit }' "$file")
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  read -r g_wall g_rss <<<"$(semlasso_peak "$file" "$work/genome-$name")"
  load="$load / $(cut -d' ' -f1-3 /proc/loadavg)"
  [[ $g_wall != failed ]] || failure=$(grep -m1 -E 'ERROR|FATAL' "$work/failed.err" || tail -1 "$work/failed.err")
  r_out=$work/genome-$name.r.txt
  run_r sampled "$file" 20 1 >"$r_out"
  loop=$(field "$r_out" glmnet_projected_loop_s)
  out "## $title"
  out ""
  out "| data | genes x samples | ours, $many threads, s | peak RSS, GB | glmnet ms/path (20 targets) |" \
    "projected glmnet loop, s | loop/ours | load average before / after ours |"
  out "|---|---|---|---|---|---|---|---|"
  if [[ $g_wall == failed ]]; then
    out "| $(basename "$file") | $g_genes x $g_samples | failed | - | $(field "$r_out" glmnet_sampled_ms_per_path) |" \
      "$(calc "%.0f" "$loop") | - | $load |"
    out ""
    out "- our semlasso run failed: $failure"
  else
    ratio=$(calc "%.0f" "$loop / $g_wall")
    out "| $(basename "$file") | $g_genes x $g_samples | $g_wall | $(calc "%.2f" "$g_rss / 1e9") |" \
      "$(field "$r_out" glmnet_sampled_ms_per_path) | $(calc "%.0f" "$loop") | $ratio | $load |"
    out ""
    out "- completes on $many threads in at most 1/50 of the projected glmnet loop: 1/$ratio" \
      "$(verdict "$ratio" ">=" 50)."
  fi
}

genome_notes() {
  out "Ours: the whole process (MPI start, reading, standardising, all $g_genes regressions, list"
  out "files only), one run; peak RSS = maximum resident set size from /usr/bin/time (GB = 1e9"
  out "bytes). glmnet: the paths of 20 random targets (seed 1), each on all other genes, as in"
  out "section 1 (rows standardised, no intercept, standardize=FALSE, 100 penalties down to 0.1"
  out "of the largest, pmax n/2), timed one by one on one core; projected loop = their mean x"
  out "$g_genes."
  out ""
}

genome_all_section() {
  all_set
  genome_case all "4a. Genome scale, real: the whole ALL leukaemia set, \"semlasso\", --out-list only"
  if [[ $g_wall != failed ]]; then
    out "- peak resident memory under 3 GB: $(calc "%.2f" "$g_rss / 1e9") GB $(verdict "$g_rss" "<=" 3e9)."
  fi
  out ""
  out "Data: Debian's r-bioc-all (exprs(ALL): 12,625 probes x 128 samples), exported to EDF."
  genome_notes
}

genome_synthetic_section() {
  synthetic_set synthetic20000 20000 200 10
  genome_case synthetic20000 "4b. Genome scale, synthetic: 20,000 x 200, \"semlasso\", --out-list only"
  local p=$g_genes n=$g_samples gram data workspaces bound
  gram=$(calc "%.0f" "8 * ($p * $p + $n * $p + $p)")
  data=$(calc "%.0f" "16 * $n * $p")
  workspaces=$(calc "%.0f" "$many * 8 * $p * ($n + int($n / 2))")
  bound=$(calc "%.0f" "$gram + $data + $workspaces")
  if [[ $g_wall != failed ]]; then
    out "- peak resident memory at most 1.5 x (Gram matrix $(calc "%.2f" "$gram / 1e9") GB + data" \
      "$(calc "%.3f" "$data / 1e9") GB + $many workspaces $(calc "%.2f" "$workspaces / 1e9") GB =" \
      "$(calc "%.2f" "$bound / 1e9") GB): $(calc "%.2f" "$g_rss / 1e9") GB = $(calc "%.2f" "$g_rss / $bound") x" \
      "$(verdict "$(calc "%.4f" "$g_rss / $bound")" "<=" 1.5)."
  fi
  out ""
  out "Data: bench/synthetic_network.py --genes 20000 --samples 200 --modules 10 --seed 1 (ten"
  out "independent 2,000-gene modules of about 3,000 edges each). For p genes and n samples: Gram"
  out "matrix with the standardised columns and their lengths, 8 (p^2 + n p + p) bytes; data, the"
  out "expression and modulator values, 16 n p; a thread's workspace, its problem matrix and Gram"
  out "rows, 8 p (n + n/2)."
  genome_notes
}

whole1000_section() {
  synthetic_set synthetic1000 1000 128 1
  semlasso_table '4c. Whole "semlasso" process on a synthetic 1,000 x 128 set' synthetic1000
}

main() {
  local section
  for section in "${sections[@]}"; do
    declare -F "${section}_section" >/dev/null || { echo "unknown section: $section (sections: $all_sections genome)" >&2; exit 2; }
  done
  install_bench_packages
  build
  [[ -s $synthetic ]] || "$python" bench/synthetic_network.py "$synthetic" "$synthetic_edges" --seed 1
  rm -f "$results.new"
  out "# movral1 performance, $(date -u '+%Y-%m-%d %H:%M UTC')"
  out ""
  out "Machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1), load average at start" \
    "$(cut -d' ' -f1-3 /proc/loadavg); commit $(git rev-parse --short HEAD)."
  out ""
  local section
  for section in "${sections[@]}"; do "${section}_section"; done
  out "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
  mv "$results.new" "$results"
  echo "written: $results"
}

# One line: bash has read the exit before it runs, so editing this file mid-run is harmless.
main "$@"; exit
