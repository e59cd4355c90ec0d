#!/usr/bin/python3
"""Whole-program runs of the memory check under a lower address-space limit, one CTest
test per case.

  memory_e2e.py --list     prints the case names, separated by ";"
  memory_e2e.py NAME       runs one case; exit status 0 when it behaves as expected

The real binary runs under prlimit --as, which the available-memory reader honours, so
that no large machine is needed. The environment gives the binary (MOVRAL1), the
launcher (MPIRUN, MPIRUN_FLAGS).
"""
import os
import re
import signal
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np

from harness import EXAMPLE, Failure, check, launch, table_main, tmpfs

MiB = 1 << 20


def write_edf(path, genes, samples):
    """Genes of a random linear network: each gene adds up to two earlier ones."""
    rng = np.random.default_rng(7)
    x = rng.standard_normal((genes, samples))
    for g in range(1, genes):
        k = rng.integers(0, 3)
        if k:
            x[g] += rng.uniform(0.4, 0.8, size=k) @ x[rng.integers(0, g, size=k)]
    with open(path, "w") as out:
        out.write("$Version\t1.0\n")
        for g in range(genes):
            out.write(f"G{g + 1:05d}\t" + "\t".join(f"{v:f}" for v in x[g]) + "\n")


def movral1(args, cwd, np_=0, threads=1, mca=(), wrap=(), env=None):
    """movral1 (under mpirun -np np_ with extra --mca pairs when np_), each process started
    through `wrap`, with the extra environment variables of env: exit status and standard
    error."""
    p = subprocess.run(launch(args, np_, mca, wrap), cwd=cwd, env=run_env(threads, env), stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, timeout=240)
    return p.returncode, p.stderr


def run_env(threads, extra=None):
    return dict(os.environ, OMP_NUM_THREADS=str(threads), **(extra or {}))


def run(args, cwd, limit, np_=0, threads=1):
    """movral1 under an address-space limit of `limit` bytes (each rank under mpirun):
    exit status, standard error, peak resident kilobytes."""
    code, log = movral1(args, cwd, np_, threads, wrap=["/usr/bin/time", "-f", "PEAK %M", "prlimit", f"--as={limit}"])
    peaks = [int(k) for k in re.findall(r"^PEAK (\d+)$", log, re.M)]
    return code, log, max(peaks, default=0)


def commas(v):
    return f"{v:,}"


NEEDS = re.compile(r"^ERROR: The run needs ([\d,]+) MiB, more than the ([\d,]+) MiB available\.$", re.M)


def expect_memory_error(code, log, limit, largest):
    check(code == 1, f"exit {code}, expected 1\n{log[-3000:]}")
    m = NEEDS.search(log)
    check(m is not None, f"no memory ERROR line\n{log[-3000:]}")
    # What the limit leaves beside the address space the process has mapped at its start.
    left = int(m.group(2).replace(",", ""))
    check(limit >> 21 < left <= limit >> 20, f"available {m.group(2)} MiB under a limit of {limit >> 20} MiB")
    check(int(m.group(1).replace(",", "")) > left, "the needs do not exceed the available memory")
    check(f"\n  The largest part is {largest}" in log, f"largest part {largest} not named\n{log[-3000:]}")
    # The check comes before any large allocation: no allocation line, no allocation failure.
    check("Cannot allocate" not in log and "Failed to allocate" not in log, "an allocation ran before the check")


def root_store(np_):
    """A vkplasso B store of 1,500 targets x 100 samples x 1,500 parents (1,716 MiB) under a
    limit of 1 GiB: rank 0 stops before allocating it, and under mpirun the whole job ends."""
    def case(work):
        write_edf(os.path.join(work, "d.edf"), 1500, 100)
        with open(os.path.join(work, "z.txt"), "w") as out:
            out.write("G00001\n")
        limit = 1 << 30
        code, log, _ = run(["-L", "2", "-m", "vkplasso", "-z", "z.txt", "-B", "coef", "d.edf"], work, limit,
                           np_, threads=2)
        store = 1500 * 8 + 1500 * 100 * 1500 * 8
        expect_memory_error(code, log, limit, f"the final results: {commas(store >> 20)} MiB.\n")
        check("Allocating memory for the final results" not in log, "the store's line came before the check")
    return case


def root_store_counted_once(work):
    """A vkplasso B store of 1,000 targets x 100 samples x 1,000 parents (763 MiB) fits once
    under a limit of 1.5 GiB but not twice: the plan made before the store is allocated is
    not checked again once the store is mapped, and the dry run ends well."""
    write_edf(os.path.join(work, "d.edf"), 1000, 100)
    with open(os.path.join(work, "z.txt"), "w") as out:
        out.write("G00001\n")
    code, log, _ = run(["-m", "vkplasso", "-z", "z.txt", "-B", "coef", "--dryrun", "d.edf"], work, 1536 * MiB,
                       threads=2)
    check(code == 0, f"exit {code}\n{log[-3000:]}")
    check("Allocating memory for the final results: 762 [MiB]." in log, f"no store line\n{log[-3000:]}")


def worker_workspaces(work):
    """Rank 0 only dispatches and fits; its 100 threads' count makes every worker's
    workspaces exceed 1 GiB: the workers stop and no rank is left waiting."""
    write_edf(os.path.join(work, "d.edf"), 1000, 1000)
    limit = 1 << 30
    code, log, _ = run(["-L", "3", "-m", "semlasso", "--out-list", "r", "d.edf"], work, limit, 3, threads=100)
    expect_memory_error(code, log, limit, "the thread local working memory: ")


GRAM_HELD = re.compile(r"^Gram matrix of all genes: ([\d,]+) \[MiB\] \(one copy for (\d+) processes on this node\)\.$")
GRAM_NOT_HELD = re.compile(r"^Gram matrix of all genes not held \((.+)\): each path computes its rows\.$")
GRAM_NEEDS = re.compile(r"^it needs ([\d,]+) MiB, ([\d,]+) MiB available$")


def gram_line(log):
    """The run's one Gram line: ("held", MiB, processes) or ("not held", reason)."""
    lines = re.findall(r"^Gram matrix.*$", log, re.M)
    check(len(lines) == 1, f"{len(lines)} Gram lines, expected 1\n{log[-3000:]}")
    held, not_held = GRAM_HELD.match(lines[0]), GRAM_NOT_HELD.match(lines[0])
    check(held is not None or not_held is not None, f"malformed Gram line: {lines[0]}")
    if held:
        return "held", int(held.group(1).replace(",", "")), int(held.group(2))
    return "not held", not_held.group(1)


def expect_held(log, mib, processes):
    line = gram_line(log)
    check(line == ("held", mib, processes), f"Gram line {line}, expected {mib} MiB held by {processes}")


def gram_bytes(genes, samples):
    """The matrix of all genes as parents, with their centred rows and squared lengths."""
    return 8 * (genes * genes + genes * samples + genes)


def shared_gram_or_rows(work):
    """4,000 parents x 30 samples: the shared Gram matrix (122 MiB) fits in half of 1 GiB; an
    address-space limit of twice the matrix that run reports, less 1 MiB, leaves less than
    half for it (the MPI start-up maps its part), so the paths build their own rows and the
    Gram line gives the figures. Same list files."""
    write_edf(os.path.join(work, "d.edf"), 4000, 30)
    lists, peaks, logs = {}, {}, {}

    def run_under(limit):
        folder = os.path.join(work, str(limit))
        os.mkdir(folder)
        code, logs[limit], peaks[limit] = run(["-m", "semlasso", "--out-list", "r", "../d.edf"], folder, limit,
                                              threads=2)
        check(code == 0, f"limit {limit}: exit {code}\n{logs[limit][-3000:]}")
        lists[limit] = sorted_list(os.path.join(folder, "r.000000"))

    held = 1 << 30
    run_under(held)
    gram_mib = gram_bytes(4000, 30) >> 20
    expect_held(logs[held], gram_mib, 1)
    small = (2 * gram_mib - 1) * MiB
    run_under(small)
    line = gram_line(logs[small])
    check(line[0] == "not held", f"Gram line {line} under a limit of {small >> 20} MiB")
    needs = GRAM_NEEDS.match(line[1])
    check(needs is not None, f"not held for another reason: {line[1]}")
    need, left = (int(v.replace(",", "")) for v in needs.groups())
    check(need == gram_mib + 1 and left < need and left <= (small >> 20) // 2, f"figures of {line[1]}")
    gram_kib = 4000 * 4000 * 8 // 1024
    check(peaks[held] > gram_kib, f"peak {peaks[held]} KiB: the shared matrix was not held")
    check(peaks[small] < gram_kib, f"peak {peaks[small]} KiB: the shared matrix was held")
    check(len(lists[held]) > 1000, "too few coefficients to compare")
    check(lists[held] == lists[small], "the shared matrix and the per-path rows disagree")


def gram_line_example(work):
    """The example holds its matrix in one process and shares it between the two computing
    ranks of -np 3, where only rank 0 prints the line (-L 1 gives every rank a log file);
    one target is too few for it; vkplasso has none. The records are the same."""
    def semlasso(name, extra, np_=0):
        folder = os.path.join(work, name)
        os.mkdir(folder)
        logs = ["-L", "1", "--log-file", "log"] if np_ else ["-L", "2"]
        code, log = movral1(logs + ["-m", "semlasso", "--out-list", "r"] + extra + [EXAMPLE], folder, np_, threads=2)
        check(code == 0, f"{name}: exit {code}\n{log[-3000:]}")
        if not np_:
            return log
        for rank in (1, 2):
            with open(os.path.join(folder, f"log.{rank:06d}")) as f:
                check("Gram matrix" not in f.read(), f"rank {rank} printed a Gram line")
        with open(os.path.join(folder, "log.000000")) as f:
            return f.read()

    expect_held(semlasso("one", []), 0, 1)
    rows = sorted_list(os.path.join(work, "one", "r.000000"))
    expect_held(semlasso("np3", [], 3), 0, 2)
    check(workers_list(os.path.join(work, "np3")) == rows, "np 3 and one process disagree")
    with open(EXAMPLE) as f:
        gene19 = f.readlines()[19].split("\t")[0]
    with open(os.path.join(work, "y.txt"), "w") as out:
        out.write(gene19 + "\n")
    line = gram_line(semlasso("few", ["-y", "../y.txt"]))
    check(line == ("not held", "few targets"), f"Gram line {line} for one target")
    few = sorted_list(os.path.join(work, "few", "r.000000"))
    check(few and few == [r for r in rows if r.split("\t")[1] == "19"], "one target's records differ")
    code, log = movral1(["-m", "vkplasso", "-y", "y.txt", "-z", "y.txt", EXAMPLE], work)
    check(code == 0, f"vkplasso: exit {code}\n{log[-3000:]}")
    check("Gram matrix" not in log, "vkplasso printed a Gram line")


def sorted_list(path):
    with open(path) as f:
        return sorted(f.read().splitlines())


def workers_list(folder):
    """The records of the computing ranks under mpirun: each writes its own r.<rank>."""
    return sorted(line for rank in (1, 2) for line in sorted_list(os.path.join(folder, f"r.{rank:06d}")))


def one_process_list(work):
    os.mkdir(os.path.join(work, "one"))
    code, log = movral1(["-m", "semlasso", "--out-list", "r", "../d.edf"], os.path.join(work, "one"))
    check(code == 0, f"one process: exit {code}\n{log[-3000:]}")
    return sorted_list(os.path.join(work, "one", "r.000000"))


def small_backing_directory(work):
    """Two computing ranks share the matrix of 2,000 parents (32 MB) in a window whose file
    Open MPI puts in its backing directory, here a 16 MiB tmpfs: the node falls back to
    per-path rows instead of aborting, with the list of one process."""
    write_edf(os.path.join(work, "d.edf"), 2000, 30)
    shm = os.path.join(work, "shm")
    os.mkdir(shm)
    with tmpfs(shm, "size=16m,mode=0777"):
        os.mkdir(os.path.join(work, "np3"))
        code, log = movral1(["-L", "2", "-m", "semlasso", "--out-list", "r", "../d.edf"], os.path.join(work, "np3"),
                            3, mca=[("osc_sm_backing_directory", shm)])
        check(code == 0, f"exit {code}\n{log[-3000:]}")
        check(os.listdir(shm) == [], f"files left in the backing directory: {os.listdir(shm)}")
        line = gram_line(log)
        check(line == ("not held", f"no room in {shm}"), f"Gram line {line}")
    rows = one_process_list(work)
    check(len(rows) > 500, "too few coefficients to compare")
    check(workers_list(os.path.join(work, "np3")) == rows, "np 3 and one process disagree")


def rank_under_address_space_limit(work):
    """Rank 2 alone runs under an address-space limit of 250 MiB, of which its MPI start-up
    already maps most: its plan must not count on the 122 MiB matrix of 4,000 parents. The
    run ends with the memory ERROR or falls back to per-path rows; it never crashes and leaves
    no window file behind."""
    write_edf(os.path.join(work, "d.edf"), 4000, 30)
    shm = os.path.join(work, "shm")
    os.mkdir(shm)
    os.mkdir(os.path.join(work, "np3"))
    limit = 250 * MiB
    wrap = ["sh", "-c", f'[ "$OMPI_COMM_WORLD_RANK" = 2 ] && exec prlimit --as={limit} "$@"; exec "$@"', "rank"]
    code, log = movral1(["-L", "2", "-m", "semlasso", "--out-list", "r", "../d.edf"], os.path.join(work, "np3"), 3,
                        mca=[("osc_sm_backing_directory", shm)], wrap=wrap)
    check(os.listdir(shm) == [], f"files left in the backing directory: {os.listdir(shm)}")
    if code == 1:
        check(NEEDS.search(log) is not None, f"exit 1 without the memory ERROR\n{log[-3000:]}")
        return
    check(code == 0, f"exit {code}\n{log[-3000:]}")
    line = gram_line(log)
    check(line[0] == "not held" and GRAM_NEEDS.match(line[1]), f"Gram line {line}")
    check(workers_list(os.path.join(work, "np3")) == one_process_list(work),
          "np 3 and one process disagree")


# A set whose matrix (279 MiB) is held in a backing directory at a few hundred MiB: 60
# targets are just enough for it to pay, so that a run takes about a second.
BACKED_GENES, BACKED_SAMPLES, BACKED_TARGETS = 6000, 100, 60


def backed_set(work):
    """The data set, its targets file and its one-process list records."""
    write_edf(os.path.join(work, "d.edf"), BACKED_GENES, BACKED_SAMPLES)
    with open(os.path.join(work, "y.txt"), "w") as out:
        out.write("".join(f"G{g + 1:05d}\n" for g in range(BACKED_TARGETS)))
    os.mkdir(os.path.join(work, "one"))
    code, log = movral1(["-m", "semlasso", "--out-list", "r", "-y", "../y.txt", "../d.edf"],
                        os.path.join(work, "one"), threads=2)
    check(code == 0, f"one process: exit {code}\n{log[-3000:]}")
    return sorted_list(os.path.join(work, "one", "r.000000"))


def backing_setting(how, work, shm):
    """The environment of a run whose backing directory is shm, set by the variable of the
    environment or by the MCA parameter file of the user's home."""
    if how == "env":
        return {"OMPI_MCA_osc_sm_backing_directory": shm}
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".openmpi"), exist_ok=True)
    with open(os.path.join(home, ".openmpi", "mca-params.conf"), "w") as out:
        out.write(f"osc_sm_backing_directory = {shm}\n")
    return {"HOME": home}


def backed_run(work, name, env):
    """Starts an -np 3 run of the backed set in folder name."""
    os.mkdir(os.path.join(work, name))
    return subprocess.Popen(launch(["-L", "2", "-m", "semlasso", "--out-list", "r", "-y", "../y.txt", "../d.edf"], 3),
                            cwd=os.path.join(work, name), env=run_env(2, env), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def backing_directory(room, how, runs=1):
    """Backing directories of the matrix's size and a little more, named in the environment
    or in an MCA parameter file, one run or two at once: the matrix is reserved before it is
    filled, so every run ends well, holding the matrix or naming the full directory; the
    records are those of one process and nothing is left in the directory."""
    def case(work):
        rows = backed_set(work)
        gram = gram_bytes(BACKED_GENES, BACKED_SAMPLES)
        shm = os.path.join(work, "shm")
        os.mkdir(shm)
        with tmpfs(shm, f"size={room(gram)},mode=0777"):
            env = backing_setting(how, work, shm)
            started = [backed_run(work, f"np3.{i}", env) for i in range(runs)]
            logs = [p.communicate(timeout=240)[1] for p in started]
            left = os.listdir(shm)
        check(left == [], f"files left in the backing directory: {left}")
        for i, (p, log) in enumerate(zip(started, logs)):
            check(p.returncode == 0, f"run {i}: exit {p.returncode}\n{log[-3000:]}")
        held = 0
        for i, log in enumerate(logs):
            line = gram_line(log)
            check(line in (("held", gram >> 20, 2), ("not held", f"no room in {shm}")), f"run {i}: Gram line {line}")
            held += line[0] == "held"
            check(workers_list(os.path.join(work, f"np3.{i}")) == rows, f"run {i} and one process disagree")
        check(held >= 1, "no run held the matrix")
    return case


BACKING_ROOM = {"1MiB": lambda gram: gram + MiB, "3pct": lambda gram: gram * 103 // 100,
                "6pct": lambda gram: gram * 106 // 100}

def thread_stacks(work):
    """Eight threads of 64 MiB stacks (OMP_STACKSIZE) under a limit of 300 MB: the plan counts
    the seven stacks that the OpenMP runtime would map and refuses the run up front, where
    the runtime would fail to start its threads."""
    os.environ["OMP_STACKSIZE"] = "64M"
    limit = 300 * 1000 * 1000
    code, log, _ = run(["-m", "semlasso", "-B", "c", EXAMPLE], work, limit, threads=8)
    expect_memory_error(code, log, limit, "the threads' stacks: 448 MiB.\n")


def limited(args, cwd, limit, np_, threads, timeout=60):
    """movral1 under an address-space limit of `limit` bytes on each process: exit status
    and standard error; "hang" when it has not ended in `timeout` seconds (then the whole
    process group is killed, the launcher's processes included)."""
    p = subprocess.Popen(launch(args, np_, wrap=["prlimit", f"--as={limit}"]), cwd=cwd,
                         env=run_env(threads), stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace",
                         start_new_session=True)
    try:
        _, log = p.communicate(timeout=timeout)
        return p.returncode, log
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return "hang", ""


OUR_ERROR = re.compile(r"^(FATAL )?ERROR: ", re.M)
SIGNALLED = re.compile(r"received signal|exited on signal|Segmentation fault|Aborted|core dumped", re.I)
# The ladder: every MB from 16 to 30, then coarser up to 200 MB.
LADDER_MB = list(range(16, 31)) + [35, 40, 50, 60, 70, 80, 90, 100, 120, 140, 160, 180, 200]


def complete_files(folder, genes):
    """What a run left is whole: each coefficient file one row of `genes` values, the
    network file (when there is one) a whole XML document. The number of coefficient files."""
    names = [f for f in os.listdir(folder) if f.startswith("c.")]
    for name in names:
        with open(os.path.join(folder, name)) as f:
            text = f.read()
        check(text.endswith("\n") and text.count("\n") == 1, f"{name} is not one whole row")
        check(len([float(v) for v in text.split("\t")]) == genes, f"{name} lacks values")
    if os.path.exists(os.path.join(folder, "n.csml")):
        try:
            ET.parse(os.path.join(folder, "n.csml"))
        except ET.ParseError as e:
            raise Failure(f"the network file is cut short: {e}")
    return len(names)


def address_space_ladder(np_, threads):
    """semlasso with -B and --out-CSML on the example under address-space limits from 16 to
    200 MB on each process. A dry run on a tiny data set goes first: where even that fails,
    Open MPI's own start failed and the limit is skipped. Every other run ends with exit 0
    and all its files, or with an ERROR line of ours and exit 1, whole files only; never a
    signal, never a hang."""
    def case(work):
        with open(os.path.join(work, "tiny.edf"), "w") as out:
            out.write("$Version\t1.0\n")
            for g in range(4):
                out.write(f"G{g}\t" + "\t".join(f"{(g * 7 + s * 3) % 5 + 0.5}" for s in range(5)) + "\n")
        outcomes = {0: 0, 1: 0}
        for mb in LADDER_MB:
            folder = os.path.join(work, str(mb))
            os.mkdir(folder)
            limit = mb * 1000 * 1000
            code, _ = limited(["-m", "semlasso", "--dryrun", "../tiny.edf"], folder, limit, np_, threads, 30)
            if code != 0:
                continue
            code, log = limited(["-m", "semlasso", "-B", "c", "--out-CSML", "n.csml", EXAMPLE], folder, limit,
                                np_, threads)
            where = f"{mb} MB, {threads} threads: exit {code}\n{log[-2000:]}"
            check(code in (0, 1) and not SIGNALLED.search(log), where)
            files = complete_files(folder, 200)
            if code == 0:
                check(files == 200 and os.path.exists(os.path.join(folder, "n.csml")), f"files missing; {where}")
            else:
                check(OUR_ERROR.search(log) is not None, f"exit 1 without a line of ours; {where}")
            outcomes[code] += 1
        # The ladder reaches both ends: runs that the limit stops and runs that it lets finish.
        check(outcomes[0] > 0 and outcomes[1] > 0, f"outcomes {outcomes}")
    return case


CASES = {
    "root_store_over_limit": root_store(0),
    "root_store_over_limit_np3": root_store(3),
    "root_store_counted_once": root_store_counted_once,
    "worker_workspaces_over_limit_np3": worker_workspaces,
    "shared_gram_same_as_rows": shared_gram_or_rows,
    "gram_line_example_np3": gram_line_example,
    "small_backing_directory_np3": small_backing_directory,
    "rank_under_address_space_limit_np3": rank_under_address_space_limit,
    **{f"backing_directory_{size}_{how}_np3": backing_directory(room, how)
       for size, room in BACKING_ROOM.items() for how in ("env", "file")},
    "backing_directory_two_runs_at_once_np3": backing_directory(BACKING_ROOM["6pct"], "env", runs=2),
    "thread_stacks_over_limit": thread_stacks,
    "address_space_ladder_t1": address_space_ladder(0, 1),
    "address_space_ladder_t8": address_space_ladder(0, 8),
    "address_space_ladder_np3_t1": address_space_ladder(3, 1),
    "address_space_ladder_np3_t8": address_space_ladder(3, 8),
}


if __name__ == "__main__":
    sys.exit(table_main(CASES, "movral1-memory"))
