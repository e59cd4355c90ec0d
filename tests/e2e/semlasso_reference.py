#!/usr/bin/python3
"""Independent check of the plain method ("semlasso"), written from the method's
definition with numpy only: rows standardised (population sd), each target regressed on
every other gene by a lasso path of 100 penalties from lambda_max down by 0.1^(1/99),
solved to a tight tolerance at every step, AICc selection with the early stops.

Usage: semlasso_reference.py DATA.edf WORKDIR [--targets 1,2,...]
Runs movral1 (environment: MOVRAL1, MPIRUN, MPIRUN_FLAGS) as "semlasso" under
mpirun -np 3 with 2 threads per rank, then compares the coefficients of its list files
("parent\ttarget\tvalue" lines, 1-based gene numbers) with the reference."""

import glob
import math
import os
import subprocess
import sys

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np

NLAMBDA = 100
RATIO = 0.1 ** (1.0 / 99.0)
KEEP = 1e-05
# The run's solver stops once no coefficient moves by more than 1e-05 (scaled by its
# column length); on the example data that leaves it within about 4e-4 of the exact
# solution along the whole path.
COEF_TOL = 1e-3


def read_edf(path):
    names, rows = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("$") or line.startswith("@") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            names.append(fields[0])
            rows.append([float(v) for v in fields[1:]])
    return names, np.array(rows)


def standardise(a):
    a = a - a.mean(axis=1, keepdims=True)
    sd = np.sqrt((a * a).mean(axis=1, keepdims=True))
    return np.where(sd > 0, a / np.where(sd > 0, sd, 1), 0.0)


def lasso_exact(G, c, lam, beta, tol=1e-11, maxit=100000):
    """Cyclic coordinate descent on 1/2||y - Xb||^2 + lam*|b|_1 over the Gram matrix
    G = X'X and c = X'y, to a tight tolerance."""
    p = len(c)
    diag = np.diag(G)
    grad = c - G @ beta  # X'(y - Xb)
    for _ in range(maxit):
        largest = 0.0
        for j in range(p):
            if diag[j] <= 0:
                continue
            old = beta[j]
            z = grad[j] + diag[j] * old
            new = math.copysign(max(abs(z) - lam, 0.0), z) / diag[j]
            if new != old:
                grad -= (new - old) * G[:, j]
                beta[j] = new
                largest = max(largest, abs(new - old) * math.sqrt(diag[j]))
        if largest < tol:
            break
    return beta


def aicc(rss, n, df):
    loglik = -(n / 2.0) * (1.0 + math.log(2.0 * math.pi * rss / n))
    if n - df - 1 <= 0:
        return loglik, math.inf
    return loglik, -2.0 * loglik + 2.0 * df * n / (n - df - 1)


def reference_path(X, y, dfmax):
    """Returns the list of (coefficients, criterion) of the evaluated steps and the index
    of the selected one (None when nothing was selected)."""
    n, p = X.shape
    beta = np.zeros(p)
    G, c = X.T @ X, X.T @ y
    lam = np.max(np.abs(c)) if p else 0.0
    entered = set()
    steps, best, best_crit, ref_loglik = [], None, sys.float_info.max, None
    for k in range(NLAMBDA):
        beta = lasso_exact(G, c, lam, beta)
        entered |= set(np.flatnonzero(beta))
        if len(entered) > dfmax:
            break
        rss = float(((y - X @ beta) ** 2).sum())
        df = int(np.count_nonzero(beta))
        loglik, crit = aicc(rss, n, df)
        if k == 0:
            ref_loglik = loglik
        elif loglik < ref_loglik:
            break
        steps.append((beta.copy(), crit))
        if crit < best_crit:
            best_crit, best = crit, len(steps) - 1
        lam *= RATIO
    return steps, best


def read_lists(paths, ngenes):
    coef = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                fields = line.split("\t")
                # Coefficient lines carry a "%f" value; rank 0's task index lines are all ints.
                if len(fields) == 3 and "." in fields[2]:
                    x, y, v = int(fields[0]), int(fields[1]), float(fields[2])
                    coef.setdefault(y, np.zeros(ngenes + 1))[x] = v
    return coef


def main():
    args = sys.argv[1:]
    targets = None
    if "--targets" in args:
        i = args.index("--targets")
        targets = [int(t) for t in args[i + 1].split(",")]
        del args[i:i + 2]
    data_path, work = args
    os.makedirs(work, exist_ok=True)
    prefix = os.path.join(work, "sem")
    for old in glob.glob(prefix + ".*"):
        os.remove(old)
    cmd = [os.environ["MPIRUN"], *os.environ.get("MPIRUN_FLAGS", "").split(), "-np", "3", "-x", "OMP_NUM_THREADS=2",
           os.environ["MOVRAL1"], "-m", "semlasso", "--out-list", prefix, data_path]
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        print("movral1 failed")
        return 1
    list_paths = sorted(glob.glob(prefix + ".*"))
    _, values = read_edf(data_path)
    D = standardise(values)
    ngenes, n = D.shape
    dfmax = n // 2
    ours = read_lists(list_paths, ngenes)
    targets = targets or list(range(1, ngenes + 1))
    failures = 0
    for t in targets:
        parents = [g for g in range(ngenes) if g != t - 1]
        X = D[parents].T.copy()
        y = D[t - 1].copy()
        steps, best = reference_path(X, y, dfmax)
        want = np.zeros(ngenes + 1)
        if best is not None:
            for g, v in zip(parents, steps[best][0]):
                want[g + 1] = v if abs(v) > KEEP else 0.0
        got = ours.get(t, np.zeros(ngenes + 1))
        diff = float(np.max(np.abs(got - want)))
        if diff > COEF_TOL:
            # A near-tie of the criterion between two steps may select the neighbour step.
            crits = [c for _, c in steps]
            close = [i for i, c in enumerate(crits) if abs(c - crits[best]) < 1e-3 and i != best]
            if any(float(np.max(np.abs(got[[g + 1 for g in parents]] - steps[i][0]))) < COEF_TOL for i in close):
                continue
            failures += 1
            print(f"target {t}: largest coefficient difference {diff:.6f}")
    print(f"{len(targets) - failures} passed, {failures} failed")
    return 1 if failures or not targets else 0


if __name__ == "__main__":
    sys.exit(main())
