"""What the whole-program test scripts share: where the fixtures are, how the real binary
is started, their failures and tmpfs mounts, and the command line of a table script. The
environment gives the binary (MOVRAL1), the launcher (MPIRUN, MPIRUN_FLAGS) and the
repository (SOURCE_DIR).
"""
import contextlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
SOURCE = os.environ.get("SOURCE_DIR", os.path.join(HERE, "..", ".."))
EXAMPLE = os.path.join(SOURCE, "examples", "all-200x128.edf")
SKIPPED = 77  # CTest's SKIP_RETURN_CODE of the table scripts


class Failure(Exception):
    pass


def check(cond, msg):
    if not cond:
        raise Failure(msg)


class MountRefused(Exception):
    pass


def launch(args, np=0, mca=(), wrap=()):
    """The command that runs movral1 with args (a list) through the command prefix `wrap`;
    with np, under mpirun -np np with the extra --mca (name, value) pairs, each rank started
    through `wrap` and given the OMP_NUM_THREADS of the environment the command runs in."""
    command = list(wrap) + [os.environ["MOVRAL1"]] + list(args)
    if np:
        command = ([os.environ["MPIRUN"], "-np", str(np)] + shlex.split(os.environ.get("MPIRUN_FLAGS", ""))
                   + [w for name, value in mca for w in ("--mca", name, value)] + ["-x", "OMP_NUM_THREADS"]
                   + command)
    return command


@contextlib.contextmanager
def tmpfs(path, options):
    """A tmpfs with the mount options on the folder path (as root) for the block, lazily
    unmounted after it; MountRefused where mounting is refused."""
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path], capture_output=True, text=True)
    if done.returncode != 0:
        raise MountRefused(done.stderr.strip() or f"mount exited with {done.returncode}")
    try:
        yield
    finally:
        subprocess.run(["umount", "-l", path], check=False)


def write_renamed(path, lines, names):
    """Writes the EDF lines (each with its newline) with the gene names of the data lines
    replaced by names (bytes)."""
    with open(path, "wb") as out:
        out.write(lines[0].encode())
        for line, name in zip(lines[1:], names):
            out.write(name + line[line.index("\t"):].encode())


def table_main(cases, prefix, keep_failed=False):
    """The command line of a table script, one CTest test per case:
      script --list   prints the case names, separated by ";"
      script NAME     runs cases[NAME] with a fresh folder: exit status 0 (PASSED) when it
                      behaves as expected, 1 (FAILED) when it raises Failure, 77 (SKIPPED)
                      when it needs a tmpfs mount that is refused here
    The folder is removed afterwards; with keep_failed, only when the case passes."""
    if sys.argv[1:] == ["--list"]:
        print(";".join(cases))
        return 0
    name = sys.argv[1]
    work = tempfile.mkdtemp(prefix=f"{prefix}-{name}-")
    passed = False
    try:
        cases[name](work)
        passed = True
    except MountRefused as e:
        print(f"SKIPPED {name}: a tmpfs cannot be mounted here ({e})")
        return SKIPPED
    except Failure as e:
        print(f"FAILED {name}: {e}" + (f"\n(files kept in {work})" if keep_failed else ""))
        return 1
    finally:
        if passed or not keep_failed:
            shutil.rmtree(work, ignore_errors=True)
    print(f"PASSED {name}")
    return 0
