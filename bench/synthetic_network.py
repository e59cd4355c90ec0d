#!/usr/bin/python3
"""Writes a synthetic expression data set drawn from a known sparse gene network.

The network is a Gaussian graphical model: a random sparse undirected graph whose
edges carry partial correlations, so that regressing one gene on all the others has
non-zero coefficients exactly on its neighbours. Samples are drawn from N(0, inv(K))
with K the sparse precision matrix.

  synthetic_network.py OUT.edf EDGES.tsv [--genes 2000] [--samples 200]
                       [--degree 3] [--modules 1] [--seed 1]

With --modules M the genes form M equal modules, each such a network of its own and
independent of the others (genome-scale sets stay cheap to draw: one dense factorisation
per module instead of one of the whole precision matrix).

OUT.edf gets "$Version\t1.0" and one line per gene (name, then one value per sample);
EDGES.tsv one line "i<TAB>j" per true edge, 1-based gene numbers, i < j.
"""
import argparse

import numpy as np


def sparse_precision(genes, degree, rng):
    """Random graph with about degree*genes/2 edges (a ring keeps it connected) and
    a diagonally dominant precision matrix, hence positive definite."""
    edges = {(i, (i + 1) % genes) for i in range(genes)}
    extra = int(degree * genes / 2) - len(edges)
    while extra > 0:
        i, j = rng.integers(0, genes, size=2)
        if i == j:
            continue
        e = (min(i, j), max(i, j))
        if e in edges or (e[1], e[0]) in edges:
            continue
        edges.add(e)
        extra -= 1
    edges = sorted((min(i, j), max(i, j)) for i, j in edges)
    K = np.zeros((genes, genes))
    for i, j in edges:
        K[i, j] = K[j, i] = rng.choice([-1.0, 1.0]) * rng.uniform(0.3, 0.6)
    K[np.diag_indices(genes)] = np.abs(K).sum(axis=1) + 0.2
    return K, edges


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("edf")
    ap.add_argument("edges")
    ap.add_argument("--genes", type=int, default=2000)
    ap.add_argument("--samples", type=int, default=200)
    ap.add_argument("--degree", type=float, default=3.0)
    ap.add_argument("--modules", type=int, default=1)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if args.modules < 1 or args.genes % args.modules:
        ap.error("--modules must divide --genes")

    rng = np.random.default_rng(args.seed)
    size = args.genes // args.modules
    blocks, edges = [], []
    for m in range(args.modules):
        K, module_edges = sparse_precision(size, args.degree, rng)
        # x = L^-T z with K = L L^T has covariance inv(K).
        L = np.linalg.cholesky(K)
        Z = rng.standard_normal((size, args.samples))
        blocks.append(np.linalg.solve(L.T, Z))
        edges += [(i + m * size, j + m * size) for i, j in module_edges]
    X = np.vstack(blocks)

    with open(args.edf, "w") as out:
        out.write("$Version\t1.0\n")
        for g in range(args.genes):
            out.write("G%05d\t" % (g + 1) + "\t".join("%f" % v for v in X[g]) + "\n")
    with open(args.edges, "w") as out:
        for i, j in edges:
            out.write("%d\t%d\n" % (i + 1, j + 1))


if __name__ == "__main__":
    main()
