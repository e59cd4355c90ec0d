#!/usr/bin/python3
"""Whole-program runs of the real movral1 binary, one CTest test per case.

  run_case.py --list     prints the case names
  run_case.py NAME       runs one case; exit status 0 when it behaves as expected

Each case runs in a fresh folder holding copies of the fixtures it names, so
paths in the messages are the short names given on the command line. The
environment gives the binary (MOVRAL1), the launcher (MPIRUN, MPIRUN_FLAGS) and
the repository (SOURCE_DIR).
"""
import functools
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

from harness import EXAMPLE, FIXTURES, launch

START = ["Movra-L1  ver. 0.7.0", "MPI size = 1,  MPI rank = 0"]
SMALL_READ = ["Reading the input file: small.edf", "  4 nodes  x  5 samples read.",
              "  Requires 160 [bytes] (0 [MiB])"]
ALL_LISTS = ["All genes are regarded as parent candidates.", "All genes are regarded as child candidates."]
ALL_MODULATORS = ["All genes are regarded as modulators."]
SMALL_PREPARED = ["Performing the normalization of the input data.",
                  "Allocating memory for the final results: 0 [MiB].", "Broadcasting the input data."]


def start(np=1, rank=0):
    return ["Movra-L1  ver. 0.7.0", f"MPI size = {np},  MPI rank = {rank}"]


@dataclass
class Case:
    name: str
    args: str
    expect: list            # the log's lines, exactly and in order (a trailing "..." allows more)
    code: int = 1
    np: int = 0             # 0: run the binary alone; else under mpirun -np
    fixtures: list = field(default_factory=list)
    log: str = ""           # "" reads standard error; else the log file of that name
    logs: dict = field(default_factory=dict)  # further log files: name -> expected lines
    max_seconds: float = 60
    before: list = field(default_factory=list)  # runs (argument texts) that must succeed first
    edit: object = None     # then called with the folder, to change what they wrote
    ignore: tuple = ()      # log lines starting with one of these are left out before comparing


def unknown_method(method="nomethod"):
    return f"FATAL ERROR: Unknown method specified: {method}"


SMALL = ["small.edf"]
LISTS = SMALL + ["parents.txt", "targets.txt", "modulator_list.txt", "cv_samples.txt", "final_samples.txt"]

CASES = [
    # Start-up, loading and broadcast messages, up to a dispatch that ends on an
    # unknown method (the methods' own output is tested with the methods).
    Case("small_defaults", "-m nomethod small.edf",
         START + SMALL_READ + ALL_LISTS + ALL_MODULATORS + SMALL_PREPARED
         + ["  n=5, pD=4, pZ=4, pX=4", unknown_method()], fixtures=SMALL),
    Case("small_all_lists_verbose",
         "-m NoMethod -v 1 -x parents.txt -y targets.txt -z modulator_list.txt"
         " -s cv_samples.txt --fix-cv-mui -S final_samples.txt --fix-final-mui small.edf",
         START + SMALL_READ
         + ["Reading the parent candidate file: parents.txt", "  3 genes deteced.", "  index list = {0, 1, 3}",
            "Reading the child candidate file: targets.txt", "  2 genes detected.", "  y_list = {2, 0}",
            "Reading the modulator list file: modulator_list.txt", "  1 genes detected.", "  z_list = {1}",
            "Reading the sample index file for CV: cv_samples.txt", "Reading the data matrix.",
            "  3 nodes  x  1 samples read.", "  Requires 24 [bytes] (0 [MiB])", "  3 samples.",
            "Reading the sample index file: final_samples.txt", "Reading the data matrix.",
            "  2 nodes  x  1 samples read.", "  Requires 16 [bytes] (0 [MiB])", "  2 samples."]
         + SMALL_PREPARED + ["  n=5, pD=4, pZ=4, pX=3", unknown_method("NoMethod")], fixtures=LISTS),
    Case("matrix_input_with_modulator_data",
         "-m nomethod -t MATRIX -Z modulators.edf --Z-type Edf small.tsv",
         START + ["Reading the input file: small.tsv", "Reading the data matrix.", "  3 nodes  x  5 samples read.",
                  "  Requires 120 [bytes] (0 [MiB])"] + ALL_LISTS
         + ["Reading the modulator data file: modulators.edf", "  2 nodes  x  5 samples read.",
            "  Requires 80 [bytes] (0 [MiB])"] + ALL_MODULATORS + SMALL_PREPARED
         + ["  n=5, pD=3, pZ=2, pX=3", unknown_method()], fixtures=["small.tsv", "modulators.edf"]),
    Case("example_data", "-m nomethod all-200x128.edf",
         START + ["Reading the input file: all-200x128.edf", "  200 nodes  x  128 samples read.",
                  "  Requires 204,800 [bytes] (0 [MiB])"] + ALL_LISTS + ALL_MODULATORS
         + ["Performing the normalization of the input data.",
            "Allocating memory for the final results: 0 [MiB].", "Broadcasting the input data.",
            "  n=128, pD=200, pZ=200, pX=200", unknown_method()], fixtures=[EXAMPLE]),
    # Under mpirun rank 0 logs to the file "log" (log mode 0), the others nowhere;
    # with log mode 1 every rank writes its own file.
    Case("example_data_np3", "-m nomethod all-200x128.edf", np=3, log="log",
         expect=start(3) + ["Reading the input file: all-200x128.edf", "  200 nodes  x  128 samples read.",
                            "  Requires 204,800 [bytes] (0 [MiB])"] + ALL_LISTS + ALL_MODULATORS
         + ["Performing the normalization of the input data.",
            "Allocating memory for the final results: 0 [MiB].", "Broadcasting the input data.",
            "  n=128, pD=200, pZ=200, pX=200", unknown_method()], fixtures=[EXAMPLE]),
    Case("small_np3_every_rank_log", "-L 1 --log-file run -m nomethod -z modulator_list.txt small.edf", np=3,
         log="run.000000",
         expect=start(3) + SMALL_READ + ALL_LISTS
         + ["Reading the modulator list file: modulator_list.txt", "  1 genes detected."] + SMALL_PREPARED
         + ["  n=5, pD=4, pZ=4, pX=4", unknown_method()],
         logs={f"run.00000{r}": start(3, r) + ["Broadcasting the input data.", "  n=5, pD=4, pZ=4, pX=4",
                                               "Memory allocated for the slave process: 0 [MiB].",
                                               unknown_method()] for r in (1, 2)},
         fixtures=["small.edf", "modulator_list.txt"]),

    # The option-combination rules, in order.
    Case("rule1_needs_modulators", "small.edf", START + ["ERROR: Specify -Z or -z argument."], fixtures=SMALL),
    Case("rule1_vkpenet", "-m VKPenet small.edf", START + ["ERROR: Specify -Z or -z argument."], fixtures=SMALL),
    Case("rule1_first_of_all", "--out-list-type 3 -B out -s cv_samples.txt small.edf",
         START + ["ERROR: Specify -Z or -z argument."], fixtures=SMALL),
    Case("rule1_np3", "small.edf", np=3, log="log", expect=start(3) + ["ERROR: Specify -Z or -z argument."],
         fixtures=SMALL),
    Case("rule2_list_type_3", "-z modulator_list.txt --out-list-type 3 small.edf",
         START + ["ERROR: Specify --fix-final-mui or --fix-final-z for --out-list-type 3."], fixtures=SMALL),
    Case("rule2_passes_with_fix_final_z", "-m nomethod --out-list-type 3 --fix-final-z small.edf",
         START + SMALL_READ + ["..."], fixtures=SMALL),
    Case("rule3_B_with_fix_final_mui", "-z modulator_list.txt -B out --fix-final-mui small.edf",
         START + ["ERROR: -B does not support --fix-final-mui."], fixtures=SMALL),
    Case("rule3_B_with_fix_final_z", "-z modulator_list.txt -B out --fix-final-z small.edf",
         START + ["ERROR: -B does not support --fix-final-mui."], fixtures=SMALL),
    Case("rule4_cv_samples", "-z modulator_list.txt -s cv_samples.txt small.edf",
         START + ["ERROR: --select-sample-cv requires --fix-cv-mui"], fixtures=SMALL),
    Case("rule5_final_samples", "-z modulator_list.txt -S final_samples.txt small.edf",
         START + ["ERROR: --select-sample requires --fix-final-mui"], fixtures=SMALL),

    # Loading errors.
    Case("no_input_file", "-m nomethod", START + ["ERROR: Input file not specified."]),
    Case("unknown_input_type", "-m nomethod -t csv small.edf",
         START + ["Reading the input file: small.edf", "ERROR: Unknown file type specified for input file: csv"],
         fixtures=SMALL),
    Case("unknown_modulator_type", "-m nomethod -Z small.edf --Z-type list small.edf",
         START + SMALL_READ + ALL_LISTS + ["Reading the modulator data file: small.edf",
                                           "ERROR: Unknown file type specified for -z: list"], fixtures=SMALL),
    Case("missing_edf", "-m nomethod missing.edf",
         START + ["Reading the input file: missing.edf", "MRQ_EDF: Cannot open file: missing.edf",
                  "ERROR: Failed to read the EDF file: missing.edf"]),
    Case("missing_matrix", "-m nomethod -t matrix missing.tsv",
         START + ["Reading the input file: missing.tsv", "WARNING: Cannot open file: missing.tsv",
                  "ERROR: Failed to read the matrix file: missing.tsv"]),
    Case("missing_modulator_matrix", "-m nomethod -Z missing.tsv --Z-type matrix small.edf",
         START + SMALL_READ + ALL_LISTS + ["Reading the modulator data file: missing.tsv",
                                           "WARNING: Cannot open file: missing.tsv",
                                           "ERROR: Failed to read the matrix file: missing.tsv"], fixtures=SMALL),
    Case("inconsistent_samples", "-m nomethod -Z six_samples.edf small.edf",
         START + SMALL_READ + ALL_LISTS
         + ["Reading the modulator data file: six_samples.edf", "  2 nodes  x  6 samples read.",
            "  Requires 96 [bytes] (0 [MiB])",
            "ERROR: Inconsistent number of samples in the input file and the modulator file: "
            "[5 (input) vs 6 (modulator)]"], fixtures=SMALL + ["six_samples.edf"]),
    Case("missing_sample_file", "-m nomethod -s missing.txt --fix-cv-mui small.edf",
         START + SMALL_READ + ALL_LISTS + ALL_MODULATORS
         + ["Reading the sample index file for CV: missing.txt", "WARNING: Cannot open file: missing.txt",
            "ERROR: Failed to read index file."], fixtures=SMALL),
    Case("missing_final_sample_file", "-m nomethod -S missing.txt --fix-final-mui small.edf",
         START + SMALL_READ + ALL_LISTS + ALL_MODULATORS
         + ["Reading the sample index file: missing.txt", "WARNING: Cannot open file: missing.txt",
            "ERROR: Failed to read index file."], fixtures=SMALL),
]


def bad_index(name, file, line, value):
    return Case(name, f"-m nomethod -s {file} --fix-cv-mui small.edf",
                START + SMALL_READ + ALL_LISTS + ALL_MODULATORS
                + [f"Reading the sample index file for CV: {file}", "Reading the data matrix.", "..."]
                + [f"ERROR: Sample index out of range (1 to 5) at line {line} of {file}: {value}"],
                fixtures=SMALL + [file])


CASES += [
    bad_index("sample_index_zero", "index_zero.txt", 2, "0"),
    bad_index("sample_index_negative", "index_negative.txt", 2, "-1"),
    bad_index("sample_index_too_large", "index_too_large.txt", 3, "6"),
    # A value that is not a number is refused by the reader, naming the file.
    Case("sample_index_not_a_number", "-m nomethod -s index_not_a_number.txt --fix-cv-mui small.edf",
         START + SMALL_READ + ALL_LISTS + ALL_MODULATORS
         + ["Reading the sample index file for CV: index_not_a_number.txt", "Reading the data matrix.", "...",
            "ERROR: *index_not_a_number.txt*"], fixtures=SMALL + ["index_not_a_number.txt"]),
    # Modulator blocks of "-q" consecutive genes must lie inside the modulator data.
    Case("q_zero", "-Z modulators.edf -q 0 small.edf",
         START + ["...", "ERROR: -q must be 1 or more: 0"], fixtures=SMALL + ["modulators.edf"]),
    Case("q_past_the_modulators", "-Z modulators.edf -q 2 small.edf",
         START + ["...", "  n=5, pD=4, pZ=2, pX=4",
                  "ERROR: -q 2 is too large for modulator gene 2: it needs genes 2 to 3, the modulator data has 2."],
         fixtures=SMALL + ["modulators.edf"]),
    Case("q_np3", "-Z modulators.edf -q 3 small.edf", np=3, log="log",
         expect=start(3) + ["...", "ERROR: -q 3 is too large for modulator gene 1: it needs genes 1 to 3, the modulator data has 2."], fixtures=SMALL + ["modulators.edf"]),
    # An input error on rank 0 ends every rank, promptly.
    Case("input_error_ends_all_ranks_np3", "-m nomethod missing.edf", np=3, log="log",
         expect=start(3) + ["Reading the input file: missing.edf", "MRQ_EDF: Cannot open file: missing.edf",
                            "ERROR: Failed to read the EDF file: missing.edf"], max_seconds=20),
    Case("missing_parent_list_np3", "-m nomethod -x missing.txt small.edf", np=3, log="log",
         expect=start(3) + SMALL_READ + ["Reading the parent candidate file: missing.txt",
                                         "ERROR: cannot open file: missing.txt"], fixtures=SMALL, max_seconds=20),
    Case("bad_sample_index_np3", "-m nomethod -S index_too_large.txt --fix-final-mui small.edf", np=3, log="log",
         expect=start(3) + ["...", "ERROR: Sample index out of range (1 to 5) at line 3 of index_too_large.txt: 6"],
         fixtures=SMALL + ["index_too_large.txt"], max_seconds=20),
    Case("unknown_method_np3", "-m SEM -z modulator_list.txt small.edf", np=3, log="log",
         expect=start(3) + ["...", unknown_method("SEM")], fixtures=SMALL + ["modulator_list.txt"]),
    Case("vkpenet_is_not_a_method", "-m vkpenet -z modulator_list.txt small.edf",
         START + ["...", unknown_method("vkpenet")], fixtures=SMALL + ["modulator_list.txt"]),
    # The closing lines after a method: task total, time, and the rate or the
    # dry-run prediction (4 targets at 2 tasks per second: 2 seconds).
    Case("closing_lines_of_a_dry_run", "-m SemLasso --dryrun --dryrun-time 2 small.edf",
         START + ["...", "  n=5, pD=4, pZ=4, pX=4", "...", "All the calculations finished. [Total tasks = 4]",
                  "All time: *day*", "X-ALL-TIME:\t*.*", "DRY RUN PRIDICTED TIME: 0 day 00 hour 00 min 02 sec"],
         code=0, fixtures=SMALL),
    Case("closing_lines_of_a_dry_run_without_rate", "-m semlasso --dryrun small.edf",
         START + ["...", "All the calculations finished. [Total tasks = 4]", "All time: *day*",
                  "X-ALL-TIME:\t*.*"], code=0, fixtures=SMALL),
    Case("closing_lines_of_a_run_np3", "-m semlasso small.edf", np=3, log="log",
         expect=start(3) + ["...", "All the calculations finished. [Total tasks = 4]", "All time: *day*",
                            "X-ALL-TIME:\t*.*", "Tasks/sec:\t*.*"], code=0, fixtures=SMALL),
    # The validation mode needs both files; with one the run goes on as usual.
    Case("only_v1_runs_the_method", "-m nomethod --v1 a.txt small.edf", START + ["...", unknown_method()],
         fixtures=SMALL),
]


# The validation mode compares two list files of blocks per (target, modulator).
VALIDATION_RUN = "-z modulator_list.txt -S final_samples.txt --fix-final-mui"
VALIDATION_FILES = SMALL + ["modulator_list.txt", "final_samples.txt"]
VALIDATION_HEAD = ["  n=5, pD=4, pZ=4, pX=4", "", "", "=== Validation Mode ===", "",
                   "parents (x) = 4, targets (y) = 4, modules (z) = 1, samples (n) = 2", "Memory = 256 [byte]",
                   "pD=4"]
REFERENCE_READ = ['Reading: "list3_reference.txt"...', "y=0, z=1", "y=2, z=1", ""]

EXAMPLE_LISTS = "-y example_targets.txt -z example_modulator.txt -S example_final_samples.txt"
EXAMPLE_FILES = [EXAMPLE, "example_targets.txt", "example_modulator.txt", "example_final_samples.txt"]
LIST3_RUN = f"{EXAMPLE_LISTS} --fix-final-z --out-list out --out-list-type 3 all-200x128.edf"
EXAMPLE_VALIDATION = f"{EXAMPLE_LISTS} --fix-final-mui --v1 out.000000 --v2"


def move_first_coefficient(work, delta):
    """Copies out.000000 to changed.txt with its first coefficient moved by delta."""
    lines = open(os.path.join(work, "out.000000")).read().split("\n")
    for i, line in enumerate(lines):
        if line and not line.startswith(">"):
            x, v = line.split("\t")
            lines[i] = f"{x}\t{float(v) + delta:f}"
            break
    else:
        raise AssertionError("the run wrote no coefficient")
    open(os.path.join(work, "changed.txt"), "w").write("\n".join(lines))


def validation(name, checked, middle, verdict, np=0, extra_files=()):
    log = "log" if np else ""
    return Case(name, f"{VALIDATION_RUN} --v1 list3_reference.txt --v2 {checked} small.edf", np=np, log=log,
                expect=start(np or 1) + ["..."] + VALIDATION_HEAD + REFERENCE_READ
                + [f'Validating: "{checked}"...'] + middle + ["", verdict],
                code=0, fixtures=VALIDATION_FILES + ["list3_reference.txt", *extra_files])


BOTH_BLOCKS = ["y=0, z=1", "y=2, z=1"]
SUCCEEDED = " !! VALIDATION SUCCEEDED !!"
FAILED = " !! VALIDATION FAILED !!"
CASES += [
    validation("validation_same_file", "list3_reference.txt", BOTH_BLOCKS + ["", "TOTAL DIFF NUM = 0"], SUCCEEDED),
    validation("validation_same_file_np3", "list3_reference.txt", BOTH_BLOCKS + ["", "TOTAL DIFF NUM = 0"],
               SUCCEEDED, np=3),
    validation("validation_off_by_0.0015", "list3_off_by_0.0015.txt",
               ["y=0, z=1", "DIFF DETECTED: y=0, z=1, n=0, x=2, diff=0.001500", "y=2, z=1", "",
                "TOTAL DIFF NUM = 1"], FAILED, extra_files=["list3_off_by_0.0015.txt"]),
    validation("validation_off_by_0.0005", "list3_off_by_0.0005.txt", BOTH_BLOCKS + ["", "TOTAL DIFF NUM = 0"],
               SUCCEEDED, extra_files=["list3_off_by_0.0005.txt"]),
    validation("validation_entry_only_in_checked", "list3_extra_entry.txt",
               ["y=0, z=1", "DIFF DETECTED: y=0, z=1, n=0, x=0, diff=0.500000", "y=2, z=1", "",
                "TOTAL DIFF NUM = 1"], FAILED, extra_files=["list3_extra_entry.txt"]),
    validation("validation_empty_checked_file", "list3_empty.txt",
               ["DIFF DETECTED: y=0, z=1, n=0, x=1, missing in the checked file",
                "DIFF DETECTED: y=0, z=1, n=0, x=2, missing in the checked file",
                "DIFF DETECTED: y=0, z=1, n=1, x=3, missing in the checked file",
                "DIFF DETECTED: y=2, z=1, n=0, x=0, missing in the checked file", "", "TOTAL DIFF NUM = 4"],
               FAILED, extra_files=["list3_empty.txt"]),
    validation("validation_truncated_checked_file", "list3_truncated.txt",
               ["y=0, z=1", "DIFF DETECTED: y=2, z=1, n=0, x=0, missing in the checked file", "",
                "TOTAL DIFF NUM = 1"], FAILED, extra_files=["list3_truncated.txt"]),
    validation("validation_skips_malformed_lines", "list3_malformed.txt",
               ["y=0, z=1", "WARNING: Skipping malformed line 4 of list3_malformed.txt: 3\tabc",
                "WARNING: Skipping line 8 of list3_malformed.txt: parent or sample outside the lists",
                "WARNING: Skipping the block of malformed header line 9 of list3_malformed.txt: >3\tx",
                "y=2, z=1",
                "WARNING: Skipping line 17 of list3_malformed.txt: parent or sample outside the lists", "",
                "TOTAL DIFF NUM = 0"], SUCCEEDED, extra_files=["list3_malformed.txt"]),
    # A list file that a kernel-weighted run wrote validates against itself, and
    # against a copy with one coefficient moved by 0.0015 it fails.
    Case("validation_of_a_run_against_itself", f"{EXAMPLE_VALIDATION} out.000000 all-200x128.edf",
         START + ["...", "parents (x) = 200, targets (y) = 2, modules (z) = 1, samples (n) = 5",
                  "Memory = 16,000 [byte]", "pD=200", 'Reading: "out.000000"...', "y=0, z=48", "y=1, z=48", "",
                  'Validating: "out.000000"...', "y=0, z=48", "y=1, z=48", "", "TOTAL DIFF NUM = 0", "",
                  SUCCEEDED], code=0, fixtures=EXAMPLE_FILES, before=[LIST3_RUN]),
    Case("validation_of_a_run_against_a_changed_copy",
         f"{EXAMPLE_VALIDATION} changed.txt all-200x128.edf",
         START + ["...", 'Validating: "changed.txt"...', "y=0, z=48", "DIFF DETECTED: y=0, z=48, n=0, x=3, diff=0.001500",
                  "y=1, z=48", "", "TOTAL DIFF NUM = 1", "", FAILED], code=0,
         fixtures=EXAMPLE_FILES, before=[LIST3_RUN], edit=lambda work: move_first_coefficient(work, 0.0015)),
    Case("validation_of_a_run_against_a_copy_within_tolerance",
         f"{EXAMPLE_VALIDATION} changed.txt all-200x128.edf",
         START + ["...", "", "TOTAL DIFF NUM = 0", "", SUCCEEDED], code=0,
         fixtures=EXAMPLE_FILES, before=[LIST3_RUN], edit=lambda work: move_first_coefficient(work, 0.0005)),
    Case("validation_needs_final_samples", "-z modulator_list.txt --v1 list3_reference.txt --v2 a.txt small.edf",
         START + ["...", "  n=5, pD=4, pZ=4, pX=4", "Unsupport conditions specified."], fixtures=VALIDATION_FILES),
    Case("validation_unopenable_file", f"{VALIDATION_RUN} --v1 list3_reference.txt --v2 missing.txt small.edf",
         START + ["...", "y=2, z=1", "ERROR: Cannot open the validation file: missing.txt"],
         fixtures=VALIDATION_FILES + ["list3_reference.txt"]),
    Case("validation_unopenable_file_np3", f"{VALIDATION_RUN} --v1 missing.txt --v2 list3_reference.txt small.edf",
         np=3, log="log", expect=start(3) + ["...", "pD=4", "ERROR: Cannot open the validation file: missing.txt"],
         fixtures=VALIDATION_FILES + ["list3_reference.txt"]),
]


# The methods' own log lines, in order, on one computing thread: two targets (g3, g1) with
# the modulator g2 and one bandwidth, so every printed value follows from the lists. The
# balancer's own lines are left out; at verbose 0 no trace may appear.
BALANCER_LINES = ("DLB", "MRQ_DLB", "  (block size", "Allocating thread local working memory.",
                  "  Memory allocated: ")
TWO_TARGETS = ["All genes are regarded as parent candidates.", "Reading the child candidate file: targets.txt",
               "  2 genes detected.", "Reading the modulator list file: modulator_list.txt", "  1 genes detected."]
VKP_RUN = "-y targets.txt -z modulator_list.txt -H 0.5 -B coef --out-list list small.edf"
VKP_START = ["Kestrin with lasso mode (vkplasso) started.", "H = {0.500000}"]
CROSS_VALIDATED = ["", "Cross validation finished. Start to calculate the final results.", ""]
RUN_CLOSED = ["All time: *day*", "X-ALL-TIME:\t*.*", "Tasks/sec:\t*.*"]
# (target position, target gene number, its parent-list position)
VKP_TARGETS = [(0, 3, 2), (1, 1, 0)]


def vkp_cv_lines(yi, y):
    return ([f"Task: y = {y}, z = 2, h = 0.500000, mui = {s}" for s in range(1, 6)]
            + [f"  y = {y}, z = 2, h = 0.500000, H_idx = {yi}"])


def vkp_final_lines(yi, y, pos):
    return [line for s in range(5)
            for line in (f"Task: y_idx = {yi}, y = {y}, z = 2, h = 0.500000, mui = {s + 1}",
                         "Outputting to the list file.",
                         f"  y_idx = {yi}, z_idx = 0, mui = {s}, xP = 4, pos1 = {pos}")]


CASES += [
    Case("vkplasso_log", VKP_RUN,
         START + SMALL_READ + TWO_TARGETS + SMALL_PREPARED + ["  n=5, pD=4, pZ=4, pX=4"] + VKP_START
         + [line for yi, y, _ in VKP_TARGETS for line in vkp_cv_lines(yi, y)] + CROSS_VALIDATED
         + ["Outputting to the list file: list.000000"]
         + [line for t in VKP_TARGETS for line in vkp_final_lines(*t)]
         + ["All the calculations finished. [Total tasks = 20]"] + RUN_CLOSED,
         code=0, fixtures=SMALL + ["targets.txt", "modulator_list.txt"], ignore=BALANCER_LINES),
    # Traces at verbose 1, among the balancer's: the table size, the start id, the
    # calls, the sizes of each regression and the selected bandwidths.
    Case("vkplasso_log_verbose", f"-v 1 -I 7 {VKP_RUN}",
         START + ["..."] + VKP_START + ["Start ID = 7", "|H| = 2", "...",
                                        "movral1_vkp_lasso_slave_cv() called. [task id = 0]", "...",
                                        "Task: y = 3, z = 2, h = 0.500000, mui = 1",
                                        "Calling the main routine. [num = *, p = 2]*", "  Finished.",
                                        " err = *.*", "...",
                                        "movral1_vkp_lasso_reduce_cv2() called. [task id = 4]", "...",
                                        "  y = 3, z = 2, h = 0.500000, H_idx = 0", "..."]
         + CROSS_VALIDATED + ["Selected H:", "y = 3, z = 2, h = 0.500000", "y = 1, z = 2, h = 0.500000", "",
                              "...", "movral1_vkp_lasso_slave_final() called. [task id = 0]", "...",
                              "fix_final_z=0, y_idx=0, z_idx=0, nz=1", "...",
                              "Task: y_idx = 0, y = 3, z = 2, h = 0.500000, mui = 1",
                              "Calling the main routine. [num = *, p = 2]*", "Outputting to the list file.",
                              "...", "movral1_vkp_lasso_reduce_final() called.", "...",
                              "  y_idx = 0, z_idx = 0, mui = 0, xP = 4, pos1 = 2", "...",
                              "All the calculations finished. [Total tasks = 20]"] + RUN_CLOSED,
         code=0, fixtures=SMALL + ["targets.txt", "modulator_list.txt"]),
    # The plain method writes its list lines without announcing each target's; two
    # targets of 5 samples make its Gram matrix of 4 parents pay.
    Case("semlasso_log", "-m semlasso -y targets.txt --out-list list -B coef small.edf",
         START + SMALL_READ + TWO_TARGETS[:3] + ALL_MODULATORS + SMALL_PREPARED + ["  n=5, pD=4, pZ=4, pX=4"]
         + ["Structural Equation Modeling with lasso mode (semlasso) started.",
            "Outputting to the list file: list.000000",
            "Gram matrix of all genes: 0 [MiB] (one copy for 1 processes on this node).",
            "Task: y = 3", "Task: y = 1",
            "All the calculations finished. [Total tasks = 2]"] + RUN_CLOSED,
         code=0, fixtures=SMALL + ["targets.txt"], ignore=BALANCER_LINES),
]


def matches(pattern, line):
    if pattern.endswith("*") and pattern.count("*") == 2:  # "PREFIX*PART*": a prefix, then a part
        prefix, part, _ = pattern.split("*")
        return line.startswith(prefix) and part in line
    return pattern == line


def compare(expect, lines):
    """The lines must match expect in order; "..." stands for any lines."""
    @functools.lru_cache(maxsize=None)
    def walk(i, j):
        if i == len(expect):
            return j == len(lines)
        if expect[i] == "...":
            return any(walk(i + 1, k) for k in range(j, len(lines) + 1))
        return j < len(lines) and matches(expect[i], lines[j]) and walk(i + 1, j + 1)
    return walk(0, 0)


def run(case):
    # One computing thread, every rank's too: the order of the records in a list file
    # (which the validation cases read back) then does not depend on thread scheduling.
    env = dict(os.environ, OMP_NUM_THREADS="1")
    with tempfile.TemporaryDirectory(prefix=f"movral1-{case.name}-") as work:
        for f in case.fixtures:
            shutil.copy(f if os.path.isabs(f) else os.path.join(FIXTURES, f), work)
        for args in case.before:
            earlier = subprocess.run(launch(shlex.split(args), case.np), cwd=work, stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, timeout=300, env=env)
            if earlier.returncode != 0:
                print(f"the run {args} before the case ended with {earlier.returncode}:\n{earlier.stderr}")
                return 1
        if case.edit:
            case.edit(work)
        command = launch(shlex.split(case.args), case.np)
        began = time.monotonic()
        done = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=max(case.max_seconds, 1) * 3, env=env)
        seconds = time.monotonic() - began
        failures = []
        if done.returncode != case.code:
            failures.append(f"exit status {done.returncode}, expected {case.code}")
        if seconds > case.max_seconds:
            failures.append(f"took {seconds:.1f} s, expected at most {case.max_seconds} s")
        logs = {case.log: case.expect, **case.logs}
        texts = {}
        for name, expect in logs.items():
            if name:
                path = os.path.join(work, name)
                texts[name] = open(path).read() if os.path.exists(path) else None
            else:
                texts[name] = done.stderr
            if texts[name] is None:
                failures.append(f"no log file {name}")
            elif not compare(expect, [l for l in texts[name].splitlines() if not l.startswith(case.ignore)]):
                failures.append(f"log {name or 'stderr'} differs from\n  " + "\n  ".join(expect))
        if failures:
            print(f"command: {' '.join(command)}")
            print("\n".join(failures))
            for name, text in texts.items():
                print(f"--- {name or 'stderr'}:\n{text}")
            if case.log:
                print(f"--- stderr:\n{done.stderr}")
            return 1
        return 0


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(c.name for c in CASES))
        return 0
    by_name = {c.name: c for c in CASES}
    return run(by_name[sys.argv[1]])


if __name__ == "__main__":
    sys.exit(main())
