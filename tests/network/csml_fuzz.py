#!/usr/bin/python3
"""Random mutations of written CSML documents, each read in its own process.

    csml_fuzz.py <csml_tool> <work dir> [count] [seed]

The tool writes a small network in fact and in process form; each of count
mutations (byte flips, cuts, duplicated lines, or two of them) of one of the
two is read by "csml_tool read". Every read must end with status 0 and a
network (only edge WARNING lines logged), or with status 1 and either the
reader's ERROR line followed by "ERROR: Failed to read the CSML file" or the
unknown-type FATAL line; never a signal, a sanitizer report or other output.
A cut before the document's last ">" must never give a network.
"""
import os
import random
import re
import subprocess
import sys

ERROR = re.compile(r"ERROR: CSML: (syntax error|mismatched end tag </[A-Za-z][A-Za-z:]*>|"
                   r"document type declaration or CDATA section|"
                   r"missing attribute \"[A-Za-z]+\" in <[A-Za-z:]+>|unexpected end of input) at line \d+\.\n"
                   r"ERROR: Failed to read the CSML file: (.*)\n")
FATAL = re.compile(r"FATAL ERROR: MRQ_CSML_get_CSML_type\(\): Unknown type: .*\n", re.S)
WARNING = re.compile(r"WARNING: CSML: edge without (parent|child) at line \d+, left out\.\n")
NETWORK_LINE = re.compile(r"(node\t[^\t\n]*\t[^\t\n]*|edge\t[^\t\n]*\t[^\t\n]*(\t[^\t\n]*:(int|double|string)=.*)*)")


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def flip_bytes(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        i = rng.randrange(len(data))
        data[i] = rng.choice([rng.randrange(256), data[i] ^ (1 << rng.randrange(8)),
                              ord(rng.choice('<>/"=\\&!?- \n'))])
    return bytes(data)


def cut(data, rng):
    return data[:rng.randrange(len(data))]


def duplicate_lines(data, rng):
    lines = data.split(b"\n")
    for _ in range(rng.randint(1, 3)):
        i = rng.randrange(len(lines))
        lines.insert(rng.randrange(len(lines) + 1), lines[i])
    return b"\n".join(lines)


MUTATIONS = [flip_bytes, cut, duplicate_lines]


def main():
    tool, work = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 19)
    os.makedirs(work, exist_ok=True)
    bases = []
    for form in ("fact", "process"):
        path = os.path.join(work, f"base-{form}.csml")
        subprocess.run([tool, "write", form, path], check=True, stderr=subprocess.DEVNULL)
        with open(path, "rb") as f:
            bases.append(f.read())
    outcomes = {"network": 0, "error": 0, "fatal": 0}
    path = os.path.join(work, "mutant.csml")
    for n in range(count):
        base = bases[n % 2]
        kinds = rng.sample(MUTATIONS, rng.choice([1, 1, 2]))
        data = base
        for kind in kinds:
            data = kind(data, rng)
        # A document cut before its last ">" is incomplete whatever else changed.
        incomplete = kinds == [cut] and len(data) <= base.rfind(b">")
        with open(path, "wb") as f:
            f.write(data)
        done = subprocess.run([tool, "read", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        err = done.stderr.decode("utf-8", "replace")
        what = f"mutant {n} ({', '.join(k.__name__ for k in kinds)})"
        if done.returncode < 0:
            fail(f"{what} ended by signal {-done.returncode}:\n{err[-3000:]}")
        if "Sanitizer" in err or "runtime error" in err:
            fail(f"{what} raised a sanitizer report:\n{err[-3000:]}")
        rest = WARNING.sub("", err)
        if done.returncode == 0:
            if rest:
                fail(f"{what} gave a network with the messages:\n{err[-2000:]}")
            if incomplete:
                fail(f"{what} was cut before the end and still gave a network")
            for line in done.stdout.decode("utf-8", "replace").splitlines():
                if not NETWORK_LINE.fullmatch(line):
                    fail(f"{what} printed an unexpected line: {line!r}")
            outcomes["network"] += 1
        elif done.returncode == 1:
            m = ERROR.fullmatch(rest)
            if m and m.group(2) == path and not done.stdout:
                outcomes["error"] += 1
            elif FATAL.fullmatch(rest):
                outcomes["fatal"] += 1
            else:
                fail(f"{what} ended with status 1 and:\n{err[-2000:]}")
        else:
            fail(f"{what} ended with status {done.returncode}:\n{err[-2000:]}")
    print(f"PASSED: {count} mutants: {outcomes['network']} networks, {outcomes['error']} ERROR lines, "
          f"{outcomes['fatal']} FATAL lines")


if __name__ == "__main__":
    main()
