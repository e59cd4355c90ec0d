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


def movral1(args, cwd, np_=0, threads=1, mca=(), wrap=()):
    """movral1 (under mpirun -np np_ with extra --mca pairs when np_), each process started
    through `wrap`: exit status and standard error."""
    p = subprocess.run(launch(args, np_, mca, wrap), cwd=cwd, env=dict(os.environ, OMP_NUM_THREADS=str(threads)),
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
    return p.returncode, p.stderr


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


def shared_gram_or_rows(work):
    """4,000 parents x 30 samples: the shared Gram matrix (128 MB) fits in half of 1 GiB but
    not in half of 200 MiB, where the paths build their own rows. Same list files."""
    write_edf(os.path.join(work, "d.edf"), 4000, 30)
    lists = {}
    peaks = {}
    for limit in (200 * MiB, 1 << 30):
        folder = os.path.join(work, str(limit))
        os.mkdir(folder)
        code, log, peaks[limit] = run(["-m", "semlasso", "--out-list", "r", "../d.edf"], folder, limit, threads=2)
        check(code == 0, f"limit {limit}: exit {code}\n{log[-3000:]}")
        with open(os.path.join(folder, "r.000000")) as f:
            lists[limit] = sorted(f.read().splitlines())
    gram_kib = 4000 * 4000 * 8 // 1024
    check(peaks[1 << 30] > gram_kib, f"peak {peaks[1 << 30]} KiB: the shared matrix was not held")
    check(peaks[200 * MiB] < gram_kib, f"peak {peaks[200 * MiB]} KiB: the shared matrix was held")
    check(len(lists[1 << 30]) > 1000, "too few coefficients to compare")
    check(lists[1 << 30] == lists[200 * MiB], "the shared matrix and the per-path rows disagree")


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
        code, log = movral1(["-m", "semlasso", "--out-list", "r", "../d.edf"], os.path.join(work, "np3"), 3,
                            mca=[("osc_sm_backing_directory", shm)])
        check(code == 0, f"exit {code}\n{log[-3000:]}")
        check(os.listdir(shm) == [], f"files left in the backing directory: {os.listdir(shm)}")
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
    code, log = movral1(["-m", "semlasso", "--out-list", "r", "../d.edf"], os.path.join(work, "np3"), 3,
                        mca=[("osc_sm_backing_directory", shm)], wrap=wrap)
    check(os.listdir(shm) == [], f"files left in the backing directory: {os.listdir(shm)}")
    if code == 1:
        check(NEEDS.search(log) is not None, f"exit 1 without the memory ERROR\n{log[-3000:]}")
        return
    check(code == 0, f"exit {code}\n{log[-3000:]}")
    check(workers_list(os.path.join(work, "np3")) == one_process_list(work),
          "np 3 and one process disagree")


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
                         env=dict(os.environ, OMP_NUM_THREADS=str(threads)), stdin=subprocess.DEVNULL,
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
    "small_backing_directory_np3": small_backing_directory,
    "rank_under_address_space_limit_np3": rank_under_address_space_limit,
    "thread_stacks_over_limit": thread_stacks,
    "address_space_ladder_t1": address_space_ladder(0, 1),
    "address_space_ladder_t8": address_space_ladder(0, 8),
    "address_space_ladder_np3_t1": address_space_ladder(3, 1),
    "address_space_ladder_np3_t8": address_space_ladder(3, 8),
}


if __name__ == "__main__":
    sys.exit(table_main(CASES, "movral1-memory"))
