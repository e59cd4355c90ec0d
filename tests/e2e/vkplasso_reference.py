#!/usr/bin/python3
"""Independent check of the kernel-weighted method ("vkplasso"), written from the method's
definition with numpy only.

It cuts a small data set from the example data, runs movral1 on it (one process), and
recomputes everything itself: rows standardised, modulator rows scaled to [0, 1], Gaussian
kernel weights exp(-d^2/h) cut at 1e-05, square-root weighted columns centred by the sum of
the weighted values over the sum of the square-root weights, a lasso path of 100 penalties
solved to a tight tolerance at every step, AICc with the kernel weight sum as sample size,
leave-one-out cross-validation of the bandwidth, then the final coefficients per sample.

Checks: every bandwidth the run selected has the smallest leave-one-out error (up to a
near-tie), and every final coefficient equals the reference one.

Usage: vkplasso_reference.py MOVRAL1 EXAMPLE.edf WORKDIR"""

import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import math
import re
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import semlasso_reference as ref  # noqa: E402

EPS = 1e-05
H = [0.01, 0.03, 0.05, 0.1, 0.2]
GENES, SAMPLES = 10, 24
TARGETS, MODULATORS = [1, 4], [2, 7]  # 1-based gene numbers

# The run's solver stops once no coefficient moves by more than 1e-05 (scaled by its
# column length); on the example data that leaves it within about 4e-4 of the exact
# solution the reference computes (on these small problems, within 1e-6).
COEF_TOL = 1e-3
# Leave-one-out errors of two bandwidths closer than this count as a tie that the run's
# solver tolerance may decide either way.
CV_TIE = 1e-3


def kernel(zrow, mui, h, leave_out):
    w = np.exp(-((zrow - zrow[mui]) ** 2) / h)
    keep = [k for k in range(len(zrow)) if w[k] > EPS and not (leave_out and k == mui)]
    return np.array(keep, dtype=int), w[keep]


def prepare(Dx, parents, y, idx, w):
    sw = np.sqrt(w)
    S = sw.sum()
    X = (Dx[parents][:, idx] * sw).T  # rows: kept samples
    u = Dx[y, idx] * sw
    if len(idx):
        X = X - X.sum(axis=0) / S
        u = u - u.sum() / S
    return X, u


def aicc_path(X, u, n_eff, dfmax):
    """Lasso path with AICc over the effective sample size; returns the selected
    coefficients (zeros when nothing is selected)."""
    n, p = X.shape
    beta = np.zeros(p)
    if p == 0 or n == 0:
        return beta
    G, c = X.T @ X, X.T @ u
    yy = float(u @ u)
    lam = float(np.max(np.abs(c)))
    entered, best, best_crit, ref_loglik = set(), np.zeros(p), sys.float_info.max, None
    for k in range(ref.NLAMBDA):
        beta = ref.lasso_exact(G, c, lam, beta)
        entered |= set(np.flatnonzero(beta))
        if len(entered) > dfmax:
            break
        rss = float(((u - X @ beta) ** 2).sum())
        df = int(np.count_nonzero(beta))
        with np.errstate(all="ignore"):
            loglik = -(n_eff / 2.0) * (1.0 + math.log(2.0 * math.pi * rss / n_eff)) if rss > 0 else math.inf
        crit = math.inf if n_eff - df - 1 <= 0 else -2.0 * loglik + 2.0 * df * n_eff / (n_eff - df - 1)
        if k == 0:
            ref_loglik = loglik
        elif loglik < ref_loglik:
            break
        if crit < best_crit:
            best_crit, best = crit, beta.copy()
        lam *= ref.RATIO
    return best


def fit(Dx, Zx, y, z, h, mui, dfmax, leave_out):
    parents = [g for g in range(Dx.shape[0]) if g != y and g != z]
    idx, w = kernel(Zx[z], mui, h, leave_out)
    X, u = prepare(Dx, parents, y, idx, w)
    return parents, aicc_path(X, u, float(w.sum()), dfmax)


def write_edf(path, names, values):
    with open(path, "w") as f:
        f.write("$Version\t1.0\n")
        for name, row in zip(names, values):
            f.write(name + "".join(f"\t{v:.6f}" for v in row) + "\n")


def main():
    movral1, example, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    names, values = ref.read_edf(example)
    names, values = names[:GENES], np.round(values[:GENES, :SAMPLES], 6)
    data = os.path.join(work, "small.edf")
    write_edf(data, names, values)
    for fname, genes in (("targets.txt", TARGETS), ("modulators.txt", MODULATORS)):
        with open(os.path.join(work, fname), "w") as f:
            f.write("".join(names[g - 1] + "\n" for g in genes))

    prefix = os.path.join(work, "vkp")
    cmd = [movral1, "-m", "vkplasso", "-y", os.path.join(work, "targets.txt"), "-z",
           os.path.join(work, "modulators.txt"), "--out-list", prefix, "--out-list-suffix", "0", data]
    run = subprocess.run(cmd, capture_output=True, text=True, env=dict(os.environ, OMP_NUM_THREADS="3"))
    if run.returncode != 0:
        print(run.stderr)
        print("movral1 failed")
        return 1
    selected = {}
    for m in re.finditer(r"^  y = (\d+), z = (\d+), h = ([0-9.]+), H_idx = \d+$", run.stderr, re.M):
        selected[(int(m.group(1)), int(m.group(2)))] = float(m.group(3))
    ours = {}
    with open(prefix) as f:
        for line in f:
            mui, x, y, z, v = line.split("\t")
            ours[(int(mui), int(x), int(y), int(z))] = float(v)

    Dx = ref.standardise(values)
    Zx = (values - values.min(axis=1, keepdims=True)) / np.ptp(values, axis=1, keepdims=True)
    n, dfmax = SAMPLES, SAMPLES // 2
    failures, checked = 0, 0
    for y in TARGETS:
        for z in MODULATORS:
            if y == z:
                continue
            h_run = selected.get((y, z))
            if h_run is None:
                print(f"y={y} z={z}: no selected bandwidth in the log")
                failures += 1
                continue
            errors = []
            for h in H:
                err = 0.0
                for mui in range(n):
                    parents, beta = fit(Dx, Zx, y - 1, z - 1, h, mui, dfmax, True)
                    err += (Dx[y - 1, mui] - float(Dx[parents, mui] @ beta)) ** 2
                errors.append(err / n)
            checked += 1
            if errors[H.index(h_run)] > min(errors) + CV_TIE:
                print(f"y={y} z={z}: selected h={h_run} but the errors are {errors}")
                failures += 1
            for mui in range(n):
                parents, beta = fit(Dx, Zx, y - 1, z - 1, h_run, mui, dfmax, False)
                for g, b in zip(parents, beta):
                    want = b if abs(b) > ref.KEEP else 0.0
                    got = ours.get((mui + 1, g + 1, y, z), 0.0)
                    checked += 1
                    if abs(got - want) > COEF_TOL:
                        print(f"y={y} z={z} mui={mui + 1} x={g + 1}: run {got:.6f}, reference {want:.6f}")
                        failures += 1
    print(f"{checked - failures} passed, {failures} failed")
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
