#!/usr/bin/python3
"""Betweenness, weakly connected components and directed path search against networkx.

Generates seeded random directed networks (1 to 60 nodes, sparse and dense, with
isolated nodes and a few self-loops), runs the network_oracle driver on them
and compares its output with networkx:
  - betweenness with networkx.betweenness_centrality(G, normalized=False),
    within 1e-9 relative (1e-12 absolute for values near 0, where a relative
    bound means nothing);
  - the components with networkx.weakly_connected_components, as sets, and each
    list starting at its lowest node, the lists in ascending order of it;
  - the paths of each query with networkx.all_simple_paths(G, from, to, cutoff)
    as sets (maxlen <= 4 on dense networks, no bound only on sparse ones), and
    with exact set, the paths of exactly maxlen edges.

usage: network_oracle.py <network_oracle binary> <scratch input file>
"""
import itertools
import math
import random
import subprocess
import sys

import networkx as nx

SEED = 20261226
NETWORKS = 240
# Unbounded queries on sparse networks are kept only when networkx finds at most
# this many paths, so that the test stays fast whatever the draw.
MAX_UNBOUNDED_PATHS = 5000


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def random_network(rng, index):
    n = rng.randint(1, 60)
    dense = index % 2 == 1
    # Mean out-degree about 1.2 on sparse networks; 20 to 50 % of the pairs on dense ones.
    p = rng.uniform(0.2, 0.5) if dense else min(1.0, 1.2 / n)
    isolated = set(rng.sample(range(n), k=rng.randint(0, max(0, n // 5))))
    edges = []
    for u in range(n):
        for v in range(n):
            if u in isolated or v in isolated:
                continue
            if (u != v and rng.random() < p) or (u == v and rng.random() < 0.02):
                edges.append((u, v))
    rng.shuffle(edges)  # parent lists in an order other than the node order
    g = nx.DiGraph()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges)
    queries = []
    if n >= 2:
        for _ in range(6):
            s, t = rng.sample(range(n), 2)
            if dense:
                maxlen = rng.randint(1, 4 if n <= 20 else 3)
            else:
                maxlen = rng.choice([1, 2, 3, 5, 8, -1])
                if maxlen < 0 and sum(1 for _ in itertools.islice(
                        nx.all_simple_paths(g, s, t), MAX_UNBOUNDED_PATHS + 1)) > MAX_UNBOUNDED_PATHS:
                    maxlen = 8
            queries.append((s, t, maxlen))
    return n, edges, g, queries, dense


def write_input(path, networks):
    with open(path, "w") as f:
        for n, edges, _, queries, _ in networks:
            f.write("network %d\n" % n)
            for u, v in edges:
                f.write("edge %d %d\n" % (u, v))
            for s, t, maxlen in queries:
                for exact in (0, 1):
                    f.write("paths %d %d %d %d\n" % (s, t, maxlen, exact))
            f.write("end\n")


def parse_output(text):
    """One dict per network: betweenness, components, paths by query."""
    results = []
    current = None
    query = None
    for line in text.splitlines():
        words = line.split()
        if words[0] == "betweenness":
            current = {"betweenness": [float(w) for w in words[1:]], "components": [], "paths": {}}
        elif words[0] == "component":
            current["components"].append([int(w) for w in words[1:]])
        elif words[0] == "paths":
            query = tuple(int(w) for w in words[1:5])
            current["paths"][query] = []
        elif words[0] == "path":
            current["paths"][query].append(tuple(int(w) for w in words[1:]))
        elif words[0] == "end":
            results.append(current)
        else:
            fail("unexpected output line: " + line)
    return results


def check_network(k, network, result):
    n, _, g, queries, dense = network
    expected = nx.betweenness_centrality(g, normalized=False)
    got = result["betweenness"]
    if len(got) != n:
        fail("network %d: %d betweenness values for %d nodes" % (k, len(got), n))
    for v in range(n):
        if not math.isclose(got[v], expected[v], rel_tol=1e-9, abs_tol=1e-12):
            fail("network %d node %d: betweenness %r, networkx %r" % (k, v, got[v], expected[v]))

    components = result["components"]
    want = {frozenset(c) for c in nx.weakly_connected_components(g)}
    if {frozenset(c) for c in components} != want or sum(len(c) for c in components) != n:
        fail("network %d: components %r, networkx %r" % (k, components, [sorted(c) for c in want]))
    firsts = [c[0] for c in components]
    if firsts != sorted(firsts) or any(c[0] != min(c) for c in components):
        fail("network %d: components out of order: %r" % (k, components))

    paths_checked = 0
    for s, t, maxlen in queries:
        cutoff = None if maxlen < 0 else maxlen
        want = {tuple(p) for p in nx.all_simple_paths(g, s, t, cutoff=cutoff)}
        for exact in (0, 1):
            got = result["paths"][(s, t, maxlen, exact)]
            expected_set = want if not exact else ({p for p in want if len(p) - 1 == maxlen} if maxlen >= 0 else set())
            if len(got) != len(set(got)) or set(got) != expected_set:
                fail("network %d (%s) paths %d -> %d maxlen %d exact %d: %d paths, networkx %d"
                     % (k, "dense" if dense else "sparse", s, t, maxlen, exact, len(got), len(expected_set)))
            paths_checked += len(got)
    return paths_checked


def main():
    if len(sys.argv) != 3:
        fail("usage: network_oracle.py <network_oracle binary> <scratch input file>")
    binary, scratch = sys.argv[1], sys.argv[2]
    rng = random.Random(SEED)
    networks = [random_network(rng, k) for k in range(NETWORKS)]
    write_input(scratch, networks)
    run = subprocess.run([binary, scratch], capture_output=True, text=True)
    if run.returncode != 0:
        fail("network_oracle exited with %d:\n%s" % (run.returncode, run.stderr))
    results = parse_output(run.stdout)
    if len(results) != len(networks):
        fail("%d results for %d networks" % (len(results), len(networks)))
    paths = sum(check_network(k, net, res) for k, (net, res) in enumerate(zip(networks, results)))
    queries = sum(len(net[3]) for net in networks)
    unbounded = sum(1 for net in networks for q in net[3] if q[2] < 0)
    nodes = sum(net[0] for net in networks)
    print("PASSED: %d networks (%d nodes), %d path queries (%d unbounded), %d paths equal to networkx"
          % (len(networks), nodes, queries, unbounded, paths))


if __name__ == "__main__":
    main()
