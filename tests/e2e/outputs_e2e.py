#!/usr/bin/python3
"""The run's output files at start-up, one CTest test per case:

  outputs_e2e.py --list     prints the case names, separated by ";"
  outputs_e2e.py NAME       runs one; exit status 0 when it behaves as expected, 77 when
                            it needs a tmpfs mount that is refused here

Before any task runs, rank 0 checks that the folders of the -B prefix and of the
--out-CSML file take new files, locks its list file, and removes the numbered list files
"<prefix>.NNNNNN" that an earlier run of more processes left; a refused run ends on every
rank with its ERROR line and exit status 1, and changes no file. Under mpirun the runs log
with -L 3, so that every rank's lines are on standard error. The environment is the one
run_case.py reads.
"""
import contextlib
import fcntl
import functools
import glob
import os
import re
import subprocess
import sys
import time
from dataclasses import dataclass

from harness import EXAMPLE, FIXTURES, Failure, check, launch, table_main, tmpfs

SMALL = os.path.join(FIXTURES, "methods_small.edf")  # ten genes G1..G10, 24 samples
TARGETS = os.path.join(FIXTURES, "methods_targets.txt")  # G4, G5, G8
MODULATORS = os.path.join(FIXTURES, "methods_modulators.txt")
SEM = ["-m", "semlasso"]
VKP = ["-m", "vkplasso", "-z", MODULATORS, "-H", "0.1,0.5"]


def run(work, args, np=0, code=0):
    """Runs movral1 in work (a one-process run without mpirun when np is 0); returns its
    standard error after checking the exit status."""
    command = launch(["-L", "3" if np else "2"] + args, np)
    done = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=120, env=dict(os.environ, OMP_NUM_THREADS="2"))
    check(done.returncode == code,
          f"{' '.join(command)}: exit {done.returncode}, expected {code}\n{done.stderr[-3000:]}")
    return done.stderr


def snapshot(work):
    """Every file under work (path relative to it) with its bytes and modification time."""
    files = {}
    for top, _, names in os.walk(work):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, work)] = (f.read(), os.stat(path).st_mtime_ns)
    return files


def records(work, prefix, np):
    """The numbered list files "<prefix>.NNNNNN" under work: their own names, the number of
    rank 0's task index lines in a run of several processes, and the records of the other
    files sorted."""
    files = sorted(glob.glob(os.path.join(work, prefix + "." + "[0-9]" * 6)))
    names = [os.path.basename(f) for f in files]
    if np > 1:
        with open(files[0]) as f:
            index_lines = len(f.read().splitlines())
        files = files[1:]
    else:
        index_lines = 0
    lines = []
    for path in files:
        with open(path) as f:
            lines += f.read().splitlines()
    return names, index_lines, sorted(lines)


def numbered(base, np):
    return [f"{base}.{rank:06d}" for rank in range(max(np, 1))]


def expect_refused(stderr, line, np):
    """Every rank ends with the line, and no task ran. Under mpirun the ranks' output is
    interleaved where a rank writes a line in pieces, so a whole line may follow another
    rank's piece: lines are found as text that ends in a newline."""
    count = stderr.count(line + "\n")
    check(count == max(np, 1), f"{count} lines {line!r} for {max(np, 1)} ranks\n{stderr}")
    check("Task: " not in stderr, f"a task ran before the refusal:\n{stderr}")


# ---------------------------------------------------------------- an earlier run's list files


@dataclass
class Rerun:
    earlier: tuple     # (np, args) of the run that leaves its list files first
    later: tuple       # (np, args) of the run whose list files must be all that is left
    warning: str       # the later run's WARNING line, "" for none
    bystanders: tuple = ()  # files under the prefix (not "<prefix>.NNNNNN") that stay untouched
    suffix_off: bool = False  # the later run writes the single list file "list"


RERUNS = {
    # Three processes, then one with other targets: list.000001 and .000002 go.
    "np3_then_one_process": Rerun(
        (3, SEM), (0, SEM + ["-y", TARGETS]),
        "WARNING: Removed 2 list files of an earlier run: out/list.000001 and after.",
        bystanders=("out/list.old", "out/list.1234567", "out/list.00001", "out/list.000001.bak",
                    "out/list.00000x", "out/listx.000005")),
    # Five processes, then three with other targets: list.000003 and .000004 go.
    "np5_then_np3_vkplasso": Rerun(
        (5, VKP), (3, VKP + ["-y", TARGETS]),
        "WARNING: Removed 2 list files of an earlier run: out/list.000003 and after."),
    # A single list file is written: no numbered file of the earlier run is removed.
    "np3_then_single_file": Rerun((3, SEM), (0, SEM + ["-y", TARGETS]), "", suffix_off=True),
}


def rerun_case(case, work):
    os.makedirs(os.path.join(work, "out"))
    for name in case.bystanders:
        with open(os.path.join(work, name), "w") as f:
            f.write(f"kept: {name}\n")
    np, args = case.earlier
    run(work, args + ["--out-list", "out/list", SMALL], np)
    earlier_files = sorted(glob.glob(os.path.join(work, "out", "list.*")))
    before = snapshot(work)

    np, args = case.later
    # What the later run writes into a folder of its own.
    fresh = os.path.join(work, "fresh")
    os.makedirs(fresh)
    single = ["--out-list-suffix", "0"] if case.suffix_off else []
    run(fresh, args + single + ["--out-list", "list", SMALL], np)
    stderr = run(work, args + single + ["--out-list", "out/list", SMALL], np)

    warnings = re.findall(r"WARNING: [^\n]*", stderr)
    check(warnings == ([case.warning] if case.warning else []), f"warnings {warnings}")
    after = snapshot(work)
    for name in case.bystanders:
        check(after.get(name) == before[name], f"{name} changed")
    if case.suffix_off:
        for path in earlier_files:
            name = os.path.relpath(path, work)
            check(after.get(name) == before[name], f"{name} changed")
        with open(os.path.join(work, "out", "list")) as f, open(os.path.join(fresh, "list")) as g:
            check(sorted(f.read().splitlines()) == sorted(g.read().splitlines()), "out/list differs")
        return
    names, index_lines, lines = records(work, "out/list", np)
    check(names == numbered("list", np), f"list files {names}")
    _, fresh_index_lines, fresh_lines = records(fresh, "list", np)
    check(lines and lines == fresh_lines, "the list records are not the later run's alone")
    check(index_lines == fresh_index_lines, f"{index_lines} task index lines, the run has {fresh_index_lines}")


# ---------------------------------------------------------------- output folders


@dataclass
class Destination:
    args: list
    refused: str       # the path the ERROR line names
    setup: object = None  # called with the work folder before the run: a context manager or None


def a_file(name):
    def make(work):
        with open(os.path.join(work, name), "w") as f:
            f.write("a file, not a folder\n")
    return make


def read_only_mount(name):
    def mount(work):
        path = os.path.join(work, name)
        os.makedirs(path)
        return tmpfs(path, "size=64k,mode=0777,ro")
    return mount


DESTINATIONS = {
    "B_folder_missing": Destination(SEM + ["-B", "nodir/coef"], "nodir/coef"),
    "B_read_only_mount": Destination(SEM + ["-B", "ro/coef"], "ro/coef", read_only_mount("ro")),
    "B_folder_is_a_file_vkplasso": Destination(VKP + ["-B", "afile/coef"], "afile/coef", a_file("afile")),
    "csml_folder_missing": Destination(SEM + ["--out-CSML", "nodir/n.csml"], "nodir/n.csml"),
    "csml_read_only_mount": Destination(SEM + ["--out-CSML", "ro/n.csml"], "ro/n.csml", read_only_mount("ro")),
}


def destination_case(case, np, work):
    mount = case.setup(work) if case.setup else None
    before = snapshot(work)
    with mount or contextlib.nullcontext():
        stderr = run(work, case.args + ["--out-list", "list", SMALL], np, code=1)
        after = snapshot(work)
    expect_refused(stderr, f"ERROR: Cannot write into the folder of {case.refused}", np)
    check(after == before, f"files left {sorted(set(after) - set(before))}, changed or removed "
          f"{sorted(k for k in before if after.get(k) != before[k])}")


def vkplasso_ignores_csml(work):
    run(work, VKP + ["-y", TARGETS, "--out-CSML", "nodir/n.csml", SMALL])


# ---------------------------------------------------------------- the lock


# (args, np, the locked file): the test holds the lock of the run's list files itself.
LOCKED = {
    "semlasso": (SEM, 0, "list.000000"),
    "semlasso_np3": (SEM, 3, "list.000000"),
    # Refused before its cross-validation, although it opens its list files after it.
    "vkplasso_np3": (VKP, 3, "list.000000"),
    "single_file": (SEM + ["--out-list-suffix", "0"], 0, "list"),
}


def locked_case(args, np, locked, work):
    # An earlier run's files: the refused run would otherwise truncate the first and
    # remove the higher-numbered ones.
    for name in ["list", "list.000000", "list.000001", "list.000007"]:
        with open(os.path.join(work, name), "w") as f:
            f.write(f"records of an earlier run in {name}\n")
    before = snapshot(work)
    with open(os.path.join(work, locked), "a") as holder:
        fcntl.flock(holder, fcntl.LOCK_EX)
        start = time.monotonic()
        stderr = run(work, args + ["--out-list", "list", SMALL], np, code=1)
        seconds = time.monotonic() - start
    expect_refused(stderr, f"ERROR: Another run is writing the list files {locked}", np)
    check(snapshot(work) == before, "the refused run changed the files under the prefix")
    check(seconds < 60, f"the refused run took {seconds:.0f} s")


def two_runs_at_once(work):
    """Two runs into one prefix, started together: one is refused, or they did not overlap;
    either way the list files left are exactly one run's. The runs differ in targets and
    process counts, so that a mixture shows."""
    with open(EXAMPLE) as f:
        genes = [l.split("\t")[0] for l in f if l[0] not in "$@#"]
    runs = {"A": (3, genes[:100]), "B": (2, genes[100:])}
    expected = {}
    for name, (np, targets) in runs.items():
        with open(os.path.join(work, f"targets_{name}.txt"), "w") as f:
            f.write("\n".join(targets) + "\n")
        alone = os.path.join(work, f"alone_{name}")
        os.makedirs(alone)
        run(alone, SEM + ["-y", f"../targets_{name}.txt", "--out-list", "list", EXAMPLE], np)
        expected[name] = records(alone, "list", np)
    os.makedirs(os.path.join(work, "shared"))
    started = {}
    for name, (np, _) in runs.items():
        command = launch(["-L", "3"] + SEM + ["-y", f"targets_{name}.txt", "--out-list", "shared/list", EXAMPLE], np)
        started[name] = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True, env=dict(os.environ, OMP_NUM_THREADS="1"))
    outcome = {}
    for name, p in started.items():
        _, stderr = p.communicate(timeout=120)
        refused = "ERROR: Another run is writing the list files shared/list.000000" in stderr.splitlines()
        check(p.returncode == 0 or (p.returncode == 1 and refused), f"run {name}: exit {p.returncode}\n{stderr[-3000:]}")
        outcome[name] = "refused" if p.returncode else "done"
    check("done" in outcome.values(), "both runs refused")
    left = {name: records(work, "shared/list", np) for name, (np, _) in runs.items()}
    whose = [name for name in runs if left[name] == expected[name]]
    check(len(whose) == 1, f"the list files left are not one run's ({outcome})")
    check(outcome[whose[0]] == "done", f"the files are those of run {whose[0]}, which was refused")
    print(f"runs {outcome}; the list files are run {whose[0]}'s")


CASES = {}
for _name, _case in RERUNS.items():
    CASES[f"earlier_lists.{_name}"] = functools.partial(rerun_case, _case)
for _name, _case in DESTINATIONS.items():
    for _np in (0, 3):
        CASES[f"destination.{_name}.np{max(_np, 1)}"] = functools.partial(destination_case, _case, _np)
CASES["destination.vkplasso_ignores_csml"] = vkplasso_ignores_csml
for _name, (_args, _np, _locked) in LOCKED.items():
    CASES[f"locked.{_name}"] = functools.partial(locked_case, _args, _np, _locked)
# -np 3 and -np 2 at once: five processes.
CASES["two_runs_at_once.np5"] = two_runs_at_once


if __name__ == "__main__":
    sys.exit(table_main(CASES, "outputs", keep_failed=True))
