#!/usr/bin/python3
"""Precision and recall of estimated edges against a known undirected network.

  edge_recovery.py EDGES.tsv --lists FILE...           semlasso list files
  edge_recovery.py EDGES.tsv --coefficients BIN GENES  genes x genes doubles (row = target)

EDGES.tsv holds "i<TAB>j" lines with 1-based gene numbers. A list file holds one line
"parent<TAB>target<TAB>coefficient" per kept coefficient (lines of two integers and
further integers, the task index lines of a master, are skipped). An estimated edge
{i, j} exists under the OR rule when i enters j's regression or j enters i's, and under
the AND rule when both do. Prints "rule precision recall estimated true" lines.
"""
import argparse
import sys

import numpy as np


def read_edges(path):
    edges = set()
    with open(path) as f:
        for line in f:
            i, j = map(int, line.split()[:2])
            edges.add((min(i, j), max(i, j)))
    return edges


def directed_from_lists(paths):
    directed = set()
    for path in paths:
        with open(path) as f:
            for line in f:
                fields = line.split("\t")
                if len(fields) != 3 or "." not in fields[2]:
                    continue
                directed.add((int(fields[0]), int(fields[1])))
    return directed


def directed_from_coefficients(path, genes):
    B = np.fromfile(path, dtype=np.float64).reshape(genes, genes)
    targets, parents = np.nonzero(np.abs(B) > 1e-05)
    return {(int(x) + 1, int(y) + 1) for y, x in zip(targets, parents)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("edges")
    ap.add_argument("--lists", nargs="+")
    ap.add_argument("--coefficients", nargs=2, metavar=("BIN", "GENES"))
    args = ap.parse_args()
    if bool(args.lists) == bool(args.coefficients):
        sys.exit("give either --lists or --coefficients")
    truth = read_edges(args.edges)
    if args.lists:
        directed = directed_from_lists(args.lists)
    else:
        directed = directed_from_coefficients(args.coefficients[0], int(args.coefficients[1]))
    undirected = {(min(x, y), max(x, y)) for x, y in directed if x != y}
    both = {e for e in undirected if (e[0], e[1]) in directed and (e[1], e[0]) in directed}
    for rule, found in (("OR", undirected), ("AND", both)):
        hits = len(found & truth)
        precision = hits / len(found) if found else float("nan")
        print("%s %.4f %.4f %d %d" % (rule, precision, hits / len(truth), len(found), len(truth)))


if __name__ == "__main__":
    main()
