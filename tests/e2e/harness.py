"""What the whole-program test scripts share. The environment gives the binary (MOVRAL1)
and the launcher (MPIRUN, MPIRUN_FLAGS).
"""
import os
import shlex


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
