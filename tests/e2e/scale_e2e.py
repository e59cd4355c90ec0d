#!/usr/bin/python3
"""The network does not depend on the scale of the data: semlasso on the example data
with one gene, or the whole table, multiplied by a factor keeps the edges of the
unscaled run, with the same coefficients; so does vkplasso, whose kernel weights come
from the modulators' values, on the whole table times 1e300. One CTest test per case.

  scale_e2e.py --list     prints the case names, separated by ";"
  scale_e2e.py NAME       runs one case; exit status 0 when it behaves as expected

The factors reach the edges of the double range: a gene times 1e153 has squares that
overflow, a gene times 1e-160 squares that are subnormal, the table times 1e-300 squares
that underflow to zero. The environment is the one run_case.py reads.
"""
import functools
import glob
import os
import subprocess
import sys

from harness import EXAMPLE, SOURCE, check, launch, table_main

# Coefficients are printed with six decimals; the scaled standardisation differs from
# the unscaled one by rounding only.
COEFFICIENT_TOL = 1e-5
GENE = 1  # the first gene of the example (the first data line)

SEMLASSO = ["-m", "semlasso"]
VKPLASSO = ["-m", "vkplasso", "-y", os.path.join(SOURCE, "examples", "targets.txt"),
            "-z", os.path.join(SOURCE, "examples", "modulators.txt")]

CASES_OF = {
    "gene_times_1e150": (1e150, GENE, SEMLASSO),
    "gene_times_1e153": (1e153, GENE, SEMLASSO),
    "gene_times_1e-160": (1e-160, GENE, SEMLASSO),
    "table_times_1e-300": (1e-300, None, SEMLASSO),
    "table_times_1e300": (1e300, None, SEMLASSO),
    "vkplasso_table_times_1e300": (1e300, None, VKPLASSO),
}


def write_scaled(path, factor, gene):
    """The example with the values of data line `gene` (all of them when None) times factor."""
    with open(EXAMPLE) as f:
        lines = f.read().splitlines()
    with open(path, "w") as out:
        out.write(lines[0] + "\n")
        for g, line in enumerate(lines[1:], start=1):
            name, *values = line.split("\t")
            if gene is None or g == gene:
                values = ["%.17g" % (float(v) * factor) for v in values]
            out.write("\t".join([name] + values) + "\n")


def network(work, label, method, data):
    """Runs the method (its arguments) on data; returns its list records {fields before
    the value: value} and its coefficient files (the floats of each, in file order)."""
    folder = os.path.join(work, label)
    os.makedirs(folder)
    command = launch(method + ["--out-list", "list", "-B", "coef", data])
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True, timeout=240,
                          env=dict(os.environ, OMP_NUM_THREADS="2"))
    check(done.returncode == 0, f"{' '.join(command)}: exit {done.returncode}\n{done.stderr[-3000:]}")
    records = {}
    with open(os.path.join(folder, "list.000000")) as f:
        for line in f.read().splitlines():
            *key, v = line.split("\t")
            records[tuple(int(k) for k in key)] = float(v)
    coefficients = []
    for path in sorted(glob.glob(os.path.join(folder, "coef.*"))):
        with open(path) as f:
            coefficients.append([float(v) for v in f.read().split()])
    return records, coefficients


def run_case(factor, gene, method, work):
    scaled = os.path.join(work, "scaled.edf")
    write_scaled(scaled, factor, gene)
    want_records, want_coefficients = network(work, "unscaled", method, EXAMPLE)
    got_records, got_coefficients = network(work, "scaled", method, scaled)
    check(want_records, "no edge in the unscaled run")
    if gene is not None:
        check(any(gene in edge for edge in want_records), f"gene {gene} has no edge in the unscaled run")
    lost, gained = sorted(want_records.keys() - got_records.keys()), sorted(got_records.keys() - want_records.keys())
    check(not lost and not gained, f"edges lost {lost[:10]} ({len(lost)}), gained {gained[:10]} ({len(gained)})")
    for edge, v in want_records.items():
        check(abs(got_records[edge] - v) <= COEFFICIENT_TOL, f"edge {edge}: {got_records[edge]} vs {v}")
    check(len(got_coefficients) == len(want_coefficients), "number of coefficient files")
    for y, (got, want) in enumerate(zip(got_coefficients, want_coefficients), start=1):
        worst = max(abs(a - b) for a, b in zip(got, want))
        check(len(got) == len(want) and worst <= COEFFICIENT_TOL, f"coef.{y:06d} differs by {worst}")


CASES = {name: functools.partial(run_case, *args) for name, args in CASES_OF.items()}


if __name__ == "__main__":
    sys.exit(table_main(CASES, "scale"))
