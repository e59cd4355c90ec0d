#!/usr/bin/python3
"""Runs what README.md tells a user to run, on the example data, in a scratch folder.

  readme_check.py commands   every ```sh block in file order, each with bash -e; a block
                             whose marker line says "skip" is not run, one that says
                             "syntax" is only checked with bash -n; then the records of the
                             table inputs must equal those of the EDF run they came from
  readme_check.py snippets   runs examples/run.sh, then every ```python block with
                             /usr/bin/python3 and every ```r block with Rscript; the degree
                             table each writes must match a count made here with networkx

A marker is an HTML comment "<!-- readme-test: skip -->" (or "syntax") on the line before
the fence. The environment gives the binary (MOVRAL1) and the repository (SOURCE_DIR).
"""
import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import networkx as nx

from harness import SOURCE, Failure, check

README = os.path.join(SOURCE, "README.md")
FENCE_OPEN = re.compile(r"^```(\w+)\s*$")
MARKER = re.compile(r"^<!-- readme-test: (\w+) -->$")
BLOCK_SECONDS = 120


def readme_blocks(path):
    """(language, marker or None, first line number, text) of every fenced block."""
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE_OPEN.match(lines[i])
        if not m:
            i += 1
            continue
        before = next((l for l in reversed(lines[:i]) if l.strip()), "")
        marker = MARKER.match(before)
        start = i + 1
        end = start
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        check(end < len(lines), f"README.md:{i + 1}: block never closed")
        blocks.append((m.group(1), marker.group(1) if marker else None, start, "\n".join(lines[start:end]) + "\n"))
        i = end + 1
    return blocks


def scratch_folder():
    """A folder holding a copy of examples/ and the binary at build/release/src/movral1."""
    work = tempfile.mkdtemp(prefix="readme-")
    shutil.copytree(os.path.join(SOURCE, "examples"), os.path.join(work, "examples"))
    binary = os.path.join(work, "build", "release", "src", "movral1")
    os.makedirs(os.path.dirname(binary))
    os.symlink(os.path.abspath(os.environ["MOVRAL1"]), binary)
    env = dict(os.environ, MOVRAL1=binary, OMP_NUM_THREADS="2", OMPI_MCA_rmaps_base_oversubscribe="1")
    if os.getuid() == 0:
        env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    return work, env


def run_block(command, line, work, env):
    try:
        r = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True, timeout=BLOCK_SECONDS)
    except subprocess.TimeoutExpired:
        raise Failure(f"README.md:{line}: block still running after {BLOCK_SECONDS} s")
    check(r.returncode == 0,
          f"README.md:{line}: {' '.join(command[:2])} exited {r.returncode}\n{r.stdout[-2000:]}{r.stderr[-2000:]}")


def sorted_records(path):
    check(os.path.getsize(path) > 0, f"{path} is empty")
    return sorted(open(path).read().splitlines())


def commands(work, env):
    ran = 0
    for lang, marker, line, text in readme_blocks(README):
        if lang != "sh" or marker == "skip":
            continue
        if marker == "syntax":
            run_block(["bash", "-n", "-c", text], line, work, env)
        else:
            check(marker is None, f"README.md:{line}: unknown marker {marker}")
            run_block(["bash", "-e", "-o", "pipefail", "-c", text], line, work, env)
        ran += 1
    check(ran >= 5, f"only {ran} sh blocks found in README.md")
    # The one-process EDF run and the table runs read the same values.
    edf = sorted_records(os.path.join(work, "one", "list.000000"))
    for table in ["tsv", "csv", "trans"]:
        check(sorted_records(os.path.join(work, table, "list.000000")) == edf,
              f"{table}/list.000000 differs from the EDF run's one/list.000000")
    print(f"PASSED: {ran} command blocks; tsv, csv and trans give the EDF run's {len(edf)} records")


def expected_degrees(work):
    """Degree of each gene named in the example output, counted with networkx."""
    with open(os.path.join(work, "examples", "all-200x128.edf")) as f:
        genes = [row[0] for row in csv.reader(f, delimiter="\t") if row and not row[0].startswith("$")]
    files = sorted(glob.glob(os.path.join(work, "example-output", "semlasso", "list.*")))
    check(len(files) == 3, f"expected the list files of 3 ranks, found {files}")
    graph = nx.MultiGraph()
    for path in files[1:]:  # rank 0's file holds the task index lines
        with open(path) as f:
            for parent, target, _ in csv.reader(f, delimiter="\t"):
                graph.add_edge(genes[int(parent) - 1], genes[int(target) - 1])
    return dict(graph.degree())


def snippets(work, env):
    run_block([os.path.join(work, "examples", "run.sh")], 0, work, env)
    expected = expected_degrees(work)
    check(len(expected) > 100, f"only {len(expected)} genes with edges in the example output")
    interpreters = {"python": ["/usr/bin/python3", "-"], "r": ["Rscript", "-"]}
    ran = 0
    for lang, _, line, text in readme_blocks(README):
        if lang not in interpreters:
            continue
        degree_file = os.path.join(work, "degree.tsv")
        if os.path.exists(degree_file):
            os.remove(degree_file)
        script = os.path.join(work, f"snippet-{line}.{lang}")
        with open(script, "w") as f:
            f.write(text)
        run_block([interpreters[lang][0], script], line, work, env)
        with open(degree_file) as f:
            rows = list(csv.reader(f, delimiter="\t"))
        check(rows[0] == ["gene", "degree"], f"README.md:{line}: degree.tsv header {rows[0]}")
        got = {gene: int(d) for gene, d in rows[1:]}
        check(got == expected, f"README.md:{line}: degrees differ from the networkx count")
        ran += 1
    check(ran == 2, f"expected one python and one r block, ran {ran}")
    print(f"PASSED: {ran} snippets give the degrees of {len(expected)} genes")


def main():
    mode = sys.argv[1] if len(sys.argv) == 2 else ""
    modes = {"commands": commands, "snippets": snippets}
    if mode not in modes:
        print(__doc__, file=sys.stderr)
        return 2
    work, env = scratch_folder()
    try:
        modes[mode](work, env)
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
