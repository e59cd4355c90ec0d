#!/usr/bin/python3
"""Failures a user must see: one table of whole-program runs, each under one
process and under mpirun -np 3, one CTest test per row and process count.

  failures_e2e.py --list       prints the test names (ROW.np1, ROW.np3)
  failures_e2e.py ROW.npN      runs one; exit status 0 when it behaves as expected,
                               77 when it needs a tmpfs mount that is refused here

Each row gives the exit status, a line that must be on standard error (for a
run that ends well, in its log: standard error alone, the file "log" under
mpirun) and the files the run leaves beside its fixtures. Full file systems
are small tmpfs mounts made for the row (as root) and always unmounted. The environment is the one run_case.py reads.
"""
import contextlib
import errno
import functools
import os
import re
import shlex
import shutil
import subprocess
import sys
import xml.parsers.expat
from dataclasses import dataclass, field

from harness import EXAMPLE, FIXTURES, Failure, check, launch, table_main, tmpfs, write_renamed

NP3 = 3


@dataclass
class Row:
    name: str
    args: str
    code: int
    line: object               # a whole line it must show: the text, or a compiled pattern
    files: tuple = ()          # paths left beside the fixtures ("dir/" for a folder); "log" under mpirun is added
    fixtures: tuple = ("small.edf",)
    setup: object = None       # called with the work folder before the run
    mounts: dict = field(default_factory=dict)  # folder -> "full": a full tmpfs mounted there
    check: object = None       # called with the work folder after the run
    np3: dict = field(default_factory=dict)     # what differs under mpirun -np 3 (code, line, files)


# ---------------------------------------------------------------- fixtures

def example_lines(genes):
    with open(EXAMPLE) as f:
        return [next(f) for _ in range(genes + 1)]


def folder(name):
    return lambda work: os.makedirs(os.path.join(work, name))


def text_file(name, text):
    def make(work):
        with open(os.path.join(work, name), "wb") as f:
            f.write(text)
    return make


# Twenty targets whose names must each give a file of their own: an unsafe name
# (gene 2), a name of digits that is gene 2's numbered name (gene 5), a name too
# long for a file name (gene 8), a repeated name (gene 11) and another number.
NAMES_PREFIX = "out/coef"
SPECIAL_NAMES = {2: b"a/b", 5: b"000002", 8: b"L" * 300, 10: b"dup", 11: b"dup", 13: b"7"}
FALLBACKS = (2, 5, 8, 11, 13)


def name_collision_fixture(work):
    lines = example_lines(20)
    names = [SPECIAL_NAMES.get(g, line.split("\t")[0].encode()) for g, line in enumerate(lines[1:], start=1)]
    write_renamed(os.path.join(work, "names.edf"), lines, names)
    os.makedirs(os.path.join(work, "out"))


def name_collision_files():
    lines = example_lines(20)
    files = ["out/"]
    for g, line in enumerate(lines[1:], start=1):
        name = "%06d" % g if g in FALLBACKS else SPECIAL_NAMES.get(g, line.split("\t")[0].encode()).decode()
        files.append(f"{NAMES_PREFIX}.{name}")
    return tuple(files)


# Gene names XML 1.0 cannot carry: a control character, a Latin-1 byte, an
# encoded surrogate.
BAD_NAMES = [b"bad\x01one", b"caf\xe9", b"s\xed\xa0\x80", b"ok"]


def bad_names_fixture(work):
    with open(os.path.join(FIXTURES, "small.edf")) as f:
        write_renamed(os.path.join(work, "bad.edf"), f.readlines(), BAD_NAMES)


def check_csml_parses(work):
    """expat reads the whole document; the entities carry U+FFFD where the names could not go."""
    names = []
    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = lambda tag, attrs: names.append(attrs["name"]) if tag == "csml:entity" else None
    with open(os.path.join(work, "n.csml"), "rb") as f:
        try:
            parser.ParseFile(f)
        except xml.parsers.expat.ExpatError as e:
            raise Failure(f"n.csml is not well-formed XML: {e}")
    check(sorted(names) == sorted(["bad\ufffdone", "caf\ufffd", "s\ufffd", "ok"]), f"entity names {names}")


def nul_edf_fixture(work):
    lines = example_lines(20)
    lines[5] = "\0" + lines[5]  # gene 5; before, it was read as a blank line and dropped
    with open(os.path.join(work, "nul.edf"), "w") as f:
        f.writelines(lines)


def zero_in_gene_fixture(work):
    lines = example_lines(20)
    fields = lines[5].split("\t")
    fields[3] = "0.0"  # gene 5, line 6; its gene was dropped without a word under log=on
    lines[5] = "\t".join(fields)
    with open(os.path.join(work, "zero.edf"), "w") as f:
        f.writelines(lines)


def info_columns_fixture(work):
    with open(os.path.join(FIXTURES, "small.edf")) as f:
        lines = f.readlines()
    with open(os.path.join(work, "info.edf"), "w") as f:
        f.writelines(lines[:1] + ["@TypeID" + "\tinfo" * 5 + "\n"] + lines[1:])


TEN_GENES = "methods_small.edf"  # enough samples that coefficients are kept for the list files
SMALL_TSV = open(os.path.join(FIXTURES, "small.tsv")).read()
VALIDATION = ("-z modulator_list.txt -S final_samples.txt --fix-final-mui --v1 list3_reference.txt"
              " --v2 list3_reference.txt small.edf")
VALIDATION_FIXTURES = ("small.edf", "modulator_list.txt", "final_samples.txt", "list3_reference.txt")

# ---------------------------------------------------------------- the table

ROWS = [
    # An error while rank 0 reads the input: under mpirun the line reaches the terminal.
    Row("input_missing", "-m semlasso --out-list r missing.edf", 1,
        "ERROR: Failed to read the EDF file: missing.edf", fixtures=()),
    # Coefficient-matrix and network files that cannot be opened are errors (a folder
    # that takes no new file is refused before any task: outputs_e2e.py).
    Row("B_file_name_is_a_folder", "-m semlasso -B res small.edf", 1, "ERROR: Cannot open file: res.000002",
        files=("res.000001", "res.000002/"), setup=folder("res.000002")),
    Row("B_full_file_system", "-m semlasso -B full/res small.edf", 1,
        "ERROR: Failed to write file: full/res.000001", files=("full/", "full/filler", "full/res.000001"),
        mounts={"full": "full"}),
    Row("csml_dev_full", "-m semlasso --out-CSML /dev/full small.edf", 1, "ERROR: Cannot write file: /dev/full"),
    # One list file for every process is refused before it could be written.
    Row("list_dev_full", f"-m semlasso --out-list /dev/full --out-list-suffix 0 {TEN_GENES}", 1,
        "ERROR: Failed to write file: /dev/full", fixtures=(TEN_GENES,),
        np3={"line": "ERROR: --out-list-suffix 0 needs a run of one process: all 3 processes would write /dev/full."}),
    Row("list_full_file_system", f"-m semlasso --out-list full/r {TEN_GENES}", 1,
        re.compile(r"ERROR: Failed to write file: full/r\.00000[0-2]"), fixtures=(TEN_GENES,),
        files=("full/", "full/filler", "full/r.000000"),
        mounts={"full": "full"}, np3={"files": ("full/", "full/filler", "full/r.000000", "full/r.000001",
                                                "full/r.000002", "log")}),
    # Gene lists that cannot be read, or of which no gene is in the data.
    Row("parent_list_is_a_folder", "-m semlasso -x adir small.edf", 1,
        "ERROR: Cannot read the gene list file: adir", files=("adir/",), setup=folder("adir")),
    Row("target_list_is_a_folder", "-m semlasso -y adir small.edf", 1,
        "ERROR: Cannot read the gene list file: adir", files=("adir/",), setup=folder("adir")),
    Row("modulator_list_is_a_folder", "-z adir small.edf", 1, "ERROR: Cannot read the gene list file: adir",
        files=("adir/",), setup=folder("adir")),
    Row("target_list_without_a_known_gene", "-m semlasso -y none.txt small.edf", 1,
        "ERROR: No gene of none.txt found in the data.", files=("none.txt",),
        setup=text_file("none.txt", b"nope1\nnope2\n")),
    # Gene-named coefficient files never replace one another: 20 files for 20 targets.
    Row("B_names_of_twenty_targets", f"-m semlasso -B {NAMES_PREFIX} --out-B-name 1 names.edf", 0,
        'WARNING: Gene name "000002" cannot name a coefficient file; writing out/coef.000005 instead.',
        files=("names.edf",) + name_collision_files(), fixtures=(), setup=name_collision_fixture),
    # The network file of genes whose names XML cannot carry stays well-formed.
    Row("csml_gene_names_xml_cannot_carry", "-m semlasso --out-CSML n.csml bad.edf", 0,
        'WARNING: CSML: Gene "caf\ufffd" has characters that XML cannot hold; they are written as U+FFFD.',
        files=("bad.edf", "n.csml"), fixtures=(), setup=bad_names_fixture, check=check_csml_parses),
    # A NUL byte in a data line, at its start (the gene was lost) or inside.
    Row("edf_line_starting_with_nul", "-m semlasso nul.edf", 1, "ERROR: NUL byte in line 6 of nul.edf",
        files=("nul.edf",), fixtures=(), setup=nul_edf_fixture),
    Row("matrix_line_with_nul", "-m semlasso -t matrix nul.tsv", 1, "ERROR: NUL byte in line 2 of nul.tsv",
        files=("nul.tsv",), fixtures=(), setup=text_file("nul.tsv", SMALL_TSV.replace("\t2.0\t1.0", "\t2.0\0\t1.0", 1)
                                                          .encode())),
    # A logarithm the reader cannot take, and data sets left without a sample.
    Row("edf_logarithm_of_zero", "-m semlasso --input-args log=on zero.edf", 1,
        "ERROR: Cannot take the logarithm of 0.0 at line 6 of zero.edf.", files=("zero.edf",), fixtures=(),
        setup=zero_in_gene_fixture),
    Row("edf_every_column_info", "-m semlasso info.edf", 1, "ERROR: No sample in info.edf.",
        files=("info.edf",), fixtures=(), setup=info_columns_fixture),
    Row("matrix_modulators_of_labels_only", "-Z labels.tsv --Z-type matrix small.edf", 1,
        "ERROR: No sample in labels.tsv.", files=("labels.tsv",), setup=text_file("labels.tsv", b"g1\tA\ng2\tB\n")),
    # Dry-run rates: negative or not finite are errors, a tiny one no overflow.
    Row("dryrun_time_negative", "-m semlasso --dryrun --dryrun-time -1 small.edf", 1,
        "ERROR: --dryrun-time must be a finite number >= 0.", np3={"files": ()}),
    Row("dryrun_time_infinite", "-m semlasso --dryrun --dryrun-time inf small.edf", 1,
        "ERROR: --dryrun-time must be a finite number >= 0.", np3={"files": ()}),
    Row("dryrun_time_tiny", "-m semlasso --dryrun --dryrun-time 1e-300 small.edf", 0,
        "DRY RUN PRIDICTED TIME: more than 10^15 sec"),
    # A log whose writes fail: an error on standard error and exit status 1 (one
    # process under log mode 0 logs to standard error itself).
    Row("log_dev_full", "-L 0 --log-file /dev/full -m semlasso small.edf", 0,
        "All the calculations finished. [Total tasks = 4]",
        np3={"code": 1, "line": "ERROR: Failed to write the log file: /dev/full", "files": ()}),
    Row("log_full_file_system", "-L 1 --log-file full/log -m semlasso small.edf", 1,
        re.compile(r"ERROR: Failed to write the log file: full/log\.00000[0-2]"), files=("full/", "full/filler",
                                                                           "full/log.000000"),
        mounts={"full": "full"}, np3={"files": ("full/", "full/filler", "full/log.000000", "full/log.000001",
                                                "full/log.000002")}),
    Row("validation_log_full_file_system", f"-L 1 --log-file full/log {VALIDATION}", 1,
        re.compile(r"ERROR: Failed to write the log file: full/log\.00000[0-2]"), files=("full/", "full/filler",
                                                                           "full/log.000000"),
        fixtures=VALIDATION_FIXTURES, mounts={"full": "full"},
        np3={"files": ("full/", "full/filler", "full/log.000000", "full/log.000001", "full/log.000002")}),
]

# ---------------------------------------------------------------- running


@contextlib.contextmanager
def mounted(work, mounts):
    """For the block, a 512 KiB tmpfs at each folder of mounts (folder -> kind), filled to
    the last byte (kind "full")."""
    with contextlib.ExitStack() as stack:
        for path, kind in mounts.items():
            path = os.path.join(work, path)
            os.makedirs(path)
            stack.enter_context(tmpfs(path, "size=512k,mode=0777"))
            if kind == "full":
                fill(path)
        yield


def fill(path):
    """Fills the file system at path to its last byte."""
    with open(os.path.join(path, "filler"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError as e:
            if e.errno != errno.ENOSPC:
                raise


def files_left(work, fixtures):
    left = []
    for top, dirs, files in os.walk(work):
        rel = os.path.relpath(top, work)
        for d in dirs:
            left.append(os.path.normpath(os.path.join(rel, d)) + "/")
        for f in files:
            path = os.path.normpath(os.path.join(rel, f))
            if path not in fixtures:
                left.append(path)
    return sorted(left)


def run_row(row, np, work):
    expected = {"code": row.code, "line": row.line, "files": row.files + (("log",) if np else ()), **row.np3} \
        if np else {"code": row.code, "line": row.line, "files": row.files}
    for f in row.fixtures:
        shutil.copy(os.path.join(FIXTURES, f), work)
    fixtures = {os.path.basename(f) for f in row.fixtures}
    if row.setup:
        row.setup(work)
    with mounted(work, row.mounts):
        command = launch(shlex.split(row.args), np)
        done = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              env=dict(os.environ, OMP_NUM_THREADS="1"))
        stderr = done.stderr.decode(errors="replace")
        # A run that ends well writes its lines to its log: standard error alone, "log" under mpirun.
        shown = stderr
        if expected["code"] == 0 and np:
            with open(os.path.join(work, "log"), "rb") as f:
                shown = f.read().decode(errors="replace")
        try:
            check(done.returncode == expected["code"], f"exit status {done.returncode}, expected {expected['code']}")
            line = expected["line"]
            check(any(line.fullmatch(l) if isinstance(line, re.Pattern) else l == line for l in shown.splitlines()),
                  f"no line matching {expected['line']!r}")
            left = files_left(work, fixtures)
            check(left == sorted(expected["files"]), f"files left {left}, expected {sorted(expected['files'])}")
            if row.check:
                row.check(work)
        except Failure as e:
            raise Failure(f"{' '.join(command)}: {e}\n--- stderr:\n{stderr[-3000:]}\n--- log:\n{shown[-2000:]}")


CASES = {f"{r.name}.np{n}": functools.partial(run_row, r, 0 if n == 1 else n) for r in ROWS for n in (1, NP3)}


if __name__ == "__main__":
    sys.exit(table_main(CASES, "failures"))
