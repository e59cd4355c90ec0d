#!/usr/bin/python3
"""Whole-program runs of the two estimation methods, one CTest test per case.

  methods_e2e.py --list     prints the case names, separated by ";"
  methods_e2e.py NAME       runs one case; exit status 0 when it behaves as expected

Each case runs in a fresh folder. The environment gives the binary (MOVRAL1), the
launcher (MPIRUN, MPIRUN_FLAGS) and the repository (SOURCE_DIR). The numbers
themselves are checked against the solver in tests/driver/methods_check.cpp;
here the files: formats, names, agreement between list files and coefficient
matrices, and independence of the process and thread counts.
"""
import glob
import os
import re
import struct
import subprocess
import sys

from harness import EXAMPLE, FIXTURES, check, launch, table_main, write_renamed

SMALL = os.path.join(FIXTURES, "methods_small.edf")
TARGETS = os.path.join(FIXTURES, "methods_targets.txt")
MODULATORS = os.path.join(FIXTURES, "methods_modulators.txt")
ONE_MODULATOR = os.path.join(FIXTURES, "methods_one_modulator.txt")

# Run shapes: (processes, threads); 0 processes runs the binary without mpirun.
SHAPES = [(0, 1), (0, 8), (2, 2), (4, 2)]
SEM_LINE = re.compile(r"^\d+\t\d+\t-?\d+\.\d{6}$")


def run(args, cwd, np=0, threads=1, code=0):
    """Runs movral1 with args; returns its standard error."""
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    cmd = launch(args, np)
    p = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=240)
    check(p.returncode == code, f"{' '.join(cmd)}: exit {p.returncode}, expected {code}\n{p.stderr[-3000:]}")
    return p.stderr


def list_files(folder, prefix):
    return sorted(glob.glob(os.path.join(folder, prefix + ".*")))


def split_index_lines(folder, prefix, np, tasks):
    """Rank 0's file of a run of several processes holds only task index lines."""
    files = list_files(folder, prefix)
    check(len(files) == max(np, 1), f"{len(files)} list files for {max(np, 1)} processes")
    if np <= 1:
        return files
    with open(files[0]) as f:
        index = f.read().splitlines()
    check(len(index) == tasks, f"{len(index)} task index lines for {tasks} tasks")
    for line in index:
        fields = line.split("\t")
        check(all(x.isdigit() for x in fields) and 1 <= int(fields[0]) < np, f"index line {line!r}")
    return files[1:]


def parse_records(path, list_type, samples=None):
    """The records of one list file as (sample, parent, target, modulator, text of v)."""
    out = []
    if list_type == 2:
        data = open(path, "rb").read()
        check(len(data) % 16 == 0, f"{path}: {len(data)} bytes")
        for k in range(0, len(data), 16):
            m, x, y, z, v = struct.unpack(">hhhhd", data[k:k + 16])
            out.append((m, x, y, z, "%f" % v))
        return out
    mui = y = z = 0
    pos = -1
    for line in open(path).read().splitlines():
        f = line.split("\t")
        if list_type == 0:
            check(len(f) == 5 and re.fullmatch(r"-?\d+\.\d{6}", f[4]), f"type 0 line {line!r}")
            out.append((int(f[0]), int(f[1]), int(f[2]), int(f[3]), f[4]))
        elif line.startswith(">"):
            head = [int(v) for v in line[1:].split("\t")]
            check(len(head) == (3 if list_type == 1 else 2), f"header {line!r}")
            if list_type == 1:
                mui, y, z = head
            else:
                y, z = head
                pos = -1
        elif line == "":
            check(list_type == 3, "empty line outside a type-3 block")
            pos += 1
            mui = (samples[pos] if samples else pos + 1)
        else:
            check(len(f) == 2 and re.fullmatch(r"-?\d+\.\d{6}", f[1]), f"entry {line!r}")
            out.append((mui, int(f[0]), y, z, f[1]))
    return out


def coefficient_matrix(path):
    with open(path) as f:
        return [line.split("\t") for line in f.read().splitlines()]


def matrices(folder, prefix):
    return {os.path.basename(p): open(p).read() for p in list_files(folder, prefix)}


def check_same_across_shapes(results):
    """results: (shape, sorted records, coefficient matrices) per run shape."""
    check(results[0][1], "no coefficient kept")
    for shape, recs, mats in results[1:]:
        check(recs == results[0][1], f"list records of {shape} differ from {results[0][0]}")
        check(mats == results[0][2], f"coefficient matrices of {shape} differ from {results[0][0]}")


# ---------------------------------------------------------------- semlasso

def sem_run(work, shape, data, extra=()):
    np, threads = shape
    folder = os.path.join(work, f"sem_np{np}_t{threads}")
    os.makedirs(folder)
    run(["-m", "semlasso", "-L", "2", "--out-list", "list", "-B", "coef"] + list(extra) + [data],
        folder, np, threads)
    return folder


def sem_records(folder, np, targets):
    recs = []
    for p in split_index_lines(folder, "list", np, targets):
        for line in open(p).read().splitlines():
            check(SEM_LINE.match(line), f"semlasso line {line!r}")
            recs.append(tuple(line.split("\t")))
    return sorted(recs)


def check_sem_against_matrices(folder, recs, genes):
    """Every list line is the kept value of its target's matrix line, the gene's own column is 0."""
    kept = {(x, y): v for x, y, v in recs}
    for y in range(1, genes + 1):
        rows = coefficient_matrix(os.path.join(folder, "coef.%06d" % y))
        check(len(rows) == 1 and len(rows[0]) == genes, f"coef.{y:06d} shape")
        check(rows[0][y - 1] == "0.000000", f"own column of gene {y}: {rows[0][y - 1]}")
        for x, v in enumerate(rows[0], start=1):
            if abs(float(v)) > 1e-05:
                check(kept.get((str(x), str(y))) == v, f"gene {x} -> {y}: matrix {v}, list {kept.get((str(x), str(y)))}")
            else:
                check((str(x), str(y)) not in kept, f"gene {x} -> {y} listed below the threshold")
    check(len(kept) == len(recs), "a (parent, target) pair listed twice")


def case_sem_shapes(work):
    results = []
    for shape in SHAPES:
        folder = sem_run(work, shape, SMALL)
        recs = sem_records(folder, shape[0], 10)
        check_sem_against_matrices(folder, recs, 10)
        results.append((shape, recs, matrices(folder, "coef")))
    check_same_across_shapes(results)


def case_sem_example(work):
    results = []
    for shape in [(0, 8), (3, 2)]:
        folder = sem_run(work, shape, EXAMPLE)
        recs = sem_records(folder, shape[0], 200)
        check_sem_against_matrices(folder, recs, 200)
        results.append((recs, matrices(folder, "coef")))
    check(len(results[0][1]) == 200, "200 coefficient matrices")
    check(results[0] == results[1], "one process and three processes differ")


def case_sem_list_type_and_names(work):
    """The list type does not change the plain method's lines; gene names name the matrices."""
    base = sem_run(work, (0, 2), SMALL)
    typed = os.path.join(work, "typed")
    os.makedirs(typed)
    log = run(["-m", "SemLasso", "--out-list", "list", "--out-list-type", "2", "--out-list-suffix", "0",
               "-B", "coef", "--out-B-name", "1", SMALL], typed, 0, 2)
    check("Structural Equation Modeling with lasso mode (semlasso) started." in log, "start line")
    check("Outputting to the list file: list\n" in log, "bare list file name")
    check(sorted(open(os.path.join(typed, "list")).read().splitlines()) ==
          sorted(open(os.path.join(base, "list.000000")).read().splitlines()), "type 2 changed the lines")
    names = ["G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "M1", "M2"]
    for k, name in enumerate(names, start=1):
        check(open(os.path.join(typed, "coef." + name)).read() == open(os.path.join(base, "coef.%06d" % k)).read(),
              f"coef.{name}")


def case_sem_dry_run(work):
    log = run(["-m", "semlasso", "--out-list", "list", "-B", "coef", "--dryrun", "--dryrun-time", "100", SMALL],
              work)
    check("DLB: DRY RUN.\n" in log, "dry-run line")
    check(log.endswith("DRY RUN PRIDICTED TIME: 0 day 00 hour 00 min 00 sec"), f"prediction: {log[-200:]!r}")
    check("All the calculations finished. [Total tasks = 10]" in log, "task total")
    check(os.path.getsize(os.path.join(work, "list.000000")) == 0, "records in a dry run")
    check("Task: y" not in log, "a task ran in a dry run")


def case_sem_network_option(work):
    """--out-CSML gathers the coefficients in every run shape and writes the network file."""
    log = run(["-m", "semlasso", "-L", "2", "--out-CSML", "net.csml", "--out-list", "list", SMALL], work, np=3,
              threads=2)
    check("CSML: Going to output a network in CSML format..." in log, log[-500:])
    check("WARNING: Coefficients of" not in log, "targets missing from the store")
    check(os.path.exists(os.path.join(work, "net.csml")), "no network file")


def unsafe_names_fixture(work):
    """Gene names that would leave the folder or repeat one another."""
    with open(SMALL) as f:
        write_renamed(os.path.join(work, "names.edf"), f.readlines(),
                      [b"../up", b"a/b", b".", b"..", b"dup", b"dup", b"G7", b"G8", b"M1", b"M2"])
    return "names.edf"


def case_sem_unsafe_gene_names(work):
    os.makedirs(os.path.join(work, "out"))
    data = unsafe_names_fixture(work)
    log = run(["-m", "semlasso", "-B", "out/coef", "--out-B-name", "1", data], work)
    files = sorted(os.listdir(os.path.join(work, "out")))
    check(files == ["coef.000001", "coef.000002", "coef.000003", "coef.000004", "coef.000006", "coef.G7",
                    "coef.G8", "coef.M1", "coef.M2", "coef.dup"], f"files {files}")
    check(not os.path.exists(os.path.join(work, "up")), "a file outside the prefix's folder")
    for name, number in [("../up", 1), ("a/b", 2), (".", 3), ("..", 4), ("dup", 6)]:
        check(f'WARNING: Gene name "{name}" cannot name a coefficient file; writing out/coef.{number:06d} instead.'
              in log, f"warning for {name}")


def case_list_errors(work):
    """List settings that would lose or corrupt records end the run before any task."""
    log = run(["-m", "semlasso", "--out-list", "list", "--out-list-suffix", "0", "-L", "3", SMALL], work, np=2,
              code=1)
    check("ERROR: --out-list-suffix 0 needs a run of one process: all 2 processes would write list." in log, log)
    for method in ["semlasso", "vkplasso"]:
        log = run(["-m", method, "-z", ONE_MODULATOR, "--out-list-type", "4", SMALL], work, code=1)
        check("ERROR: --out-list-type must be 0, 1, 2 or 3: 4" in log, log)
    # 16-bit fields of the binary records: 32768 samples do not fit.
    with open(os.path.join(work, "wide.edf"), "w") as f:
        f.write("$Version\t1.0\n")
        for g in range(3):
            f.write("W%d" % g + "".join("\t%d" % ((s * (g + 3)) % 11) for s in range(32768)) + "\n")
    with open(os.path.join(work, "wide_modulator.txt"), "w") as f:
        f.write("W0\n")
    log = run(["-m", "vkplasso", "-z", "wide_modulator.txt", "--out-list", "list", "--out-list-type", "2",
               "wide.edf"], work, code=1)
    check("ERROR: --out-list-type 2 stores numbers up to 32767, but there are 32768 samples." in log, log[-500:])
    check("Task:" not in log, "a task ran")


def case_write_errors(work):
    """A result file that cannot be written ends the run naming it."""
    log = run(["-m", "semlasso", "--out-list", "/dev/full", "--out-list-suffix", "0", SMALL], work, code=1)
    check("ERROR: Failed to write file: /dev/full" in log, log[-500:])
    os.symlink("/dev/full", os.path.join(work, "coef.000001"))
    log = run(["-m", "semlasso", "-B", "coef", SMALL], work, code=1)
    check("ERROR: Failed to write file: coef.000001" in log, log[-500:])


# ---------------------------------------------------------------- vkplasso

def vkp_args(extra=()):
    return ["-L", "2", "-y", TARGETS, "-H", "0.05,0.3,2"] + list(extra) + [SMALL]


def vkp_run(work, name, shape, extra):
    np, threads = shape
    folder = os.path.join(work, f"{name}_np{np}_t{threads}")
    os.makedirs(folder)
    log = run(vkp_args(extra), folder, np, threads)
    return folder, log


def vkp_final_tasks(extra, targets=3, modulators=2, samples=24):
    if "--fix-final-z" in extra:
        return targets
    return targets * modulators * (1 if "--fix-final-mui" in extra else samples)


def check_vkp_against_matrices(folder, recs, modulator):
    """With one modulator, every record is the kept value of its sample's matrix line."""
    kept = {(m, x, y): v for m, x, y, z, v in recs}
    check(all(z == modulator for _, _, _, z, _ in recs), "a record of another modulator")
    for y in [4, 5, 8]:
        rows = coefficient_matrix(os.path.join(folder, "coef.%06d" % y))
        check(len(rows) == 24 and all(len(r) == 10 for r in rows), f"coef.{y:06d} shape")
        for m, row in enumerate(rows, start=1):
            check(row[y - 1] == "0.000000" and row[modulator - 1] == "0.000000", f"left-out columns, sample {m}")
            for x, v in enumerate(row, start=1):
                if abs(float(v)) > 1e-05:
                    check(kept.get((m, x, y)) == v, f"sample {m}, gene {x} -> {y}: matrix {v}, list {kept.get((m, x, y))}")
    check(len(kept) == len(recs), "a record listed twice")


def vkp_shapes(work, name, extra):
    results = []
    for shape in SHAPES:
        folder, _ = vkp_run(work, name, shape, ["-z", ONE_MODULATOR, "--out-list", "list", "-B", "coef"] + extra)
        recs = []
        for p in split_index_lines(folder, "list", shape[0], vkp_final_tasks(extra, modulators=1)):
            recs += parse_records(p, 0)
        recs.sort()
        check_vkp_against_matrices(folder, recs, 9)
        results.append((shape, recs, matrices(folder, "coef")))
    check_same_across_shapes(results)


def case_vkp_shapes(work):
    vkp_shapes(work, "loo", [])


def case_vkp_shapes_fix_cv_mui(work):
    vkp_shapes(work, "fixcv", ["--fix-cv-mui"])


def case_vkp_matrices_of_two_modulators(work):
    """With -B and two modulators each sample line holds the last modulator's coefficients
    (gene 10, M2), the same in every run shape."""
    results = []
    for shape in SHAPES:
        folder, _ = vkp_run(work, "twomod", shape, ["-z", MODULATORS, "--out-list", "list", "-B", "coef"])
        recs = []
        for p in split_index_lines(folder, "list", shape[0], vkp_final_tasks([], modulators=2)):
            recs += parse_records(p, 0)
        recs.sort()
        check_vkp_against_matrices(folder, [r for r in recs if r[3] == 10], 10)
        results.append((shape, recs, matrices(folder, "coef")))
    check_same_across_shapes(results)


def case_vkp_tied_bandwidths(work):
    """Bandwidths whose leave-one-out errors tie: every run shape selects the same one."""
    small = os.path.join(FIXTURES, "small.edf")
    args = ["-L", "2", "-z", os.path.join(FIXTURES, "modulator_list.txt"), "-H", "0.5,1.0", small]
    selected = {}
    for shape in [(0, 1), (0, 8), (3, 2)]:
        folder = os.path.join(work, f"tie_np{shape[0]}_t{shape[1]}")
        os.makedirs(folder)
        log = run(args, folder, *shape)
        selected[shape] = sorted(re.findall(r"^  y = \d+, z = \d+, h = [0-9.]+, H_idx = \d+$", log, re.M))
    first = selected[(0, 1)]
    check(len(first) == 4, f"four selected bandwidths, got {first}")
    for shape, lines in selected.items():
        check(lines == first, f"shape {shape} selects {lines}, one thread {first}")


def case_vkp_list_types(work):
    """Types 0 to 3 carry the same records, under two run shapes."""
    common = ["-z", MODULATORS, "--fix-final-mui", "--out-list", "list"]
    sets = {}
    for list_type in range(4):
        for shape in [(0, 4), (3, 2)]:
            folder, _ = vkp_run(work, f"type{list_type}", shape, common + ["--out-list-type", str(list_type)])
            recs = []
            for p in split_index_lines(folder, "list", shape[0], vkp_final_tasks(["--fix-final-mui"])):
                recs += parse_records(p, list_type)
            sets[(list_type, shape)] = sorted(recs)
    first = sets[(0, (0, 4))]
    check(first, "no coefficient kept")
    for key, recs in sets.items():
        check(recs == first, f"records of type {key[0]}, shape {key[1]} differ from type 0")


def case_vkp_final_variants(work):
    """--fix-final-z, --fix-final-mui with -S, and -s with --fix-cv-mui keep the regressions."""
    base, _ = vkp_run(work, "base", (0, 4), ["-z", MODULATORS, "--out-list", "list"])
    full = sorted(parse_records(os.path.join(base, "list.000000"), 0))
    by_target, log = vkp_run(work, "fixz", (0, 4), ["-z", MODULATORS, "--fix-final-z", "--out-list", "list",
                                                    "--out-list-type", "3"])
    check(sorted(parse_records(os.path.join(by_target, "list.000000"), 3)) == full, "--fix-final-z records")
    check("DLB: 3 = 3 tasks registered." in log, "one final task per target")
    with open(os.path.join(work, "final.txt"), "w") as f:
        f.write("4\n2\n")
    picked, log = vkp_run(work, "samples", (0, 1), ["-z", MODULATORS, "--fix-final-mui", "-S",
                                                    os.path.join(work, "final.txt"), "--out-list", "list",
                                                    "--out-list-type", "3"])
    got = sorted(parse_records(os.path.join(picked, "list.000000"), 3, samples=[4, 2]))
    check(got == [r for r in full if r[0] in (2, 4)], "-S records")
    check("Task: y_idx = 0, y = 4, z = 9, h = " in log and ", mui = 2\n" in log, "the -S loop position in Task lines")
    with open(os.path.join(work, "cv.txt"), "w") as f:
        f.write("1\n5\n9\n13\n")
    cv, log = vkp_run(work, "cv", (0, 4), ["-z", MODULATORS, "--fix-cv-mui", "-s", os.path.join(work, "cv.txt")])
    check("Cross validation finished. Start to calculate the final results." in log, "phase line")
    check(len(re.findall(r"^  y = \d+, z = \d+, h = [\d.]+, H_idx = \d+$", log, re.M)) == 6, "six selected pairs")


def case_vkp_self_modulated_pairs(work):
    """A target that is its own modulator is skipped in both runs."""
    with open(os.path.join(work, "z.txt"), "w") as f:
        f.write("G4\nM1\n")
    folder, log = vkp_run(work, "self", (0, 2), ["-z", os.path.join(work, "z.txt"), "--out-list", "list"])
    check(log.count("  y == z. Skip this parameter set.\n") == 3 * 24 + 24,
          "skip lines: one per cross-validation task (3 bandwidths x 24 samples) and per final task")
    check(all(z != 4 or y != 4 for _, _, y, z, _ in parse_records(os.path.join(folder, "list.000000"), 0)),
          "records of the skipped pair")


def case_vkp_dry_run(work):
    log = run(vkp_args(["-z", MODULATORS, "--out-list", "list", "--dryrun"]), work)
    check(log.count("DLB: DRY RUN.\n") == 2, "two dry runs")
    total = 3 * 2 * 3 * 24 + 3 * 2 * 24
    check(f"All the calculations finished. [Total tasks = {total}]" in log, "task total")
    check(os.path.getsize(os.path.join(work, "list.000000")) == 0, "records in a dry run")


def case_vkp_option_errors(work):
    cases = [
        (["-z", MODULATORS, "-H", "0"], "ERROR: Unknown argument specified: -H"),
        (["-z", MODULATORS, "-H", "0.1,-2"], "ERROR: Unknown argument specified: -H"),
        (["-Z", SMALL, "-q", "0"], "ERROR: -q must be 1 or more: 0"),
        (["-Z", SMALL, "-q", "2"], "ERROR: -q 2 is too large for modulator gene 10"),
        (["-z", MODULATORS, "--out-list-type", "3"],
         "ERROR: Specify --fix-final-mui or --fix-final-z for --out-list-type 3."),
        (["-z", MODULATORS, "-B", "coef", "--fix-final-z"], "ERROR: -B does not support --fix-final-mui."),
        (["-z", MODULATORS, "-S", MODULATORS], "ERROR: --select-sample requires --fix-final-mui"),
        (["-z", MODULATORS, "-s", MODULATORS], "ERROR: --select-sample-cv requires --fix-cv-mui"),
    ]
    for extra, line in cases:
        log = run(vkp_args(extra), work, code=1)
        check(line in log, f"{extra}: {log[-400:]}")
        check("Task:" not in log, f"{extra}: a task ran")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


if __name__ == "__main__":
    sys.exit(table_main(CASES, "methods", keep_failed=True))
