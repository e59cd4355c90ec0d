#!/usr/bin/python3
"""Property tests of the edge-slot graph, the online order and the acyclic
selection: random operations (fixed seed) are sent to graph_oracle_driver one at
a time and every answer is compared with a plain model and with networkx.

usage: graph_oracle.py DRIVER pcgraph|dag|oto|otonew
"""
import random
import subprocess
import sys

import networkx as nx
import numpy as np


class Driver:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def ask(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        answer = self.p.stdout.readline()
        if not answer:
            sys.exit("driver ended at: " + line)
        return answer.split()

    def ask_until_end(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        lines = []
        while True:
            answer = self.p.stdout.readline()
            if not answer:
                sys.exit("driver ended at: " + line)
            if answer.strip() == "end":
                return lines
            lines.append(answer.split())

    def close(self):
        self.p.stdin.close()
        if self.p.wait() != 0:
            sys.exit("driver failed")


failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        if failures <= 20:
            print("MISMATCH:", what)


class SlotModel:
    """The multiset of edges with the slot rules: the last freed slot first,
    otherwise slot n + number of edges; capacity grows by half again."""

    def __init__(self, n):
        self.n = n
        self.edges = {}  # slot id -> (pa, ch, time of insertion)
        self.free = []
        self.capacity = 0
        self.clock = 0

    def add(self, pa, ch):
        if self.capacity == len(self.edges):
            grown = int(self.capacity * 1.5)
            self.capacity = grown if grown != self.capacity else self.capacity + 1
        sid = self.free.pop() if self.free else self.n + len(self.edges)
        self.edges[sid] = (pa, ch, self.clock)
        self.clock += 1
        return sid

    def remove(self, sid):
        del self.edges[sid]
        self.free.append(sid)

    def ids_of(self, pa, ch):
        return {s for s, (p, c, _) in self.edges.items() if (p, c) == (pa, ch)}

    def parents(self, i):  # [(pa, id)] in insertion order
        return [(p, s) for s, (p, c, t) in sorted(self.edges.items(), key=lambda e: e[1][2]) if c == i]

    def children(self, i):
        return [(c, s) for s, (p, c, t) in sorted(self.edges.items(), key=lambda e: e[1][2]) if p == i]

    def live(self):  # [(id, pa, ch)] in slot order
        return [(s, p, c) for s, (p, c, _) in sorted(self.edges.items())]

    def digraph(self):
        g = nx.DiGraph()
        g.add_nodes_from(range(self.n))
        g.add_edges_from((p, c) for p, c, _ in self.edges.values())
        return g


def pairs(tokens):
    return [tuple(int(x) for x in t.split("@")) for t in tokens]


def compare_state(drv, model, step, refill=False):
    lines = drv.ask_until_end("state")
    by_tag = {}
    for t in lines:
        by_tag.setdefault(t[0], {})[int(t[1]) if t[0] in "PCD" else 0] = t[1:] if t[0] in "IX" else t[2:]
    if refill:
        # Compaction moves edges to new slots: learn them from the parent lists,
        # whose order must not change, then check everything else against them.
        moved = {}
        for i in range(model.n):
            want = model.parents(i)
            got = pairs(by_tag["P"][i])
            check([p for p, _ in got] == [p for p, _ in want], f"{step}: parents of {i} after fill")
            for (p, old), (_, new) in zip(want, got):
                moved[old] = new
        model.edges = {moved[s]: e for s, e in model.edges.items()}
        model.free = []
        check(sorted(model.edges) == list(range(model.n, model.n + len(model.edges))), f"{step}: fill not dense")
    for i in range(model.n):
        want_p, want_c = model.parents(i), model.children(i)
        check(pairs(by_tag["P"][i]) == want_p, f"{step}: parents of {i}: {by_tag['P'][i]} vs {want_p}")
        check(pairs(by_tag["C"][i]) == want_c, f"{step}: children of {i}: {by_tag['C'][i]} vs {want_c}")
        d = [int(x) for x in by_tag["D"][i]]
        check(d == [len(want_p), len(want_c), len(want_p) + len(want_c)], f"{step}: counts of {i}")
    live = model.live()
    got = [tuple(int(x) for x in t.split(":")) for t in by_tag["I"][0]]
    check(got == live, f"{step}: iteration {got} vs {live}")
    by_index = [tuple(int(x) for x in t.split(":")) for t in by_tag["X"][0]]
    check(by_index == [(p, c) for _, p, c in live], f"{step}: edges by index")


def ancestor_expected(model, g, s, t):
    if s != t:
        return int(nx.has_path(g, t, s))
    if any((p, c) == (s, s) for p, c, _ in model.edges.values()):
        return 1
    return int(any(s in comp and len(comp) > 1 for comp in nx.strongly_connected_components(g)))


def run_pcgraph(drv, rng):
    for seq in range(1000):
        n = rng.randint(1, 50)
        model = SlotModel(n)
        drv.ask(f"new {n}")
        for step in range(25):
            where = f"seq {seq} step {step}"
            r = rng.random()
            refill = False
            if r < 0.55 or not model.edges:
                if model.edges and rng.random() < 0.15:
                    pa, ch, _ = rng.choice(list(model.edges.values()))  # a parallel edge
                else:
                    pa = rng.randrange(n)
                    ch = pa if rng.random() < 0.1 else rng.randrange(n)
                want = model.add(pa, ch)
                got = drv.ask(f"add {pa} {ch}")
                check(got == ["id", str(want), str(model.capacity)], f"{where}: add {pa} {ch}: {got} vs id {want}")
            elif r < 0.70:
                pa, ch, _ = rng.choice(list(model.edges.values())) if rng.random() < 0.8 else (
                    rng.randrange(n), 0, 0)
                ids = model.ids_of(pa, ch)
                got = int(drv.ask(f"rm {pa} {ch}")[1])
                check((got == -1 and not ids) or got in ids, f"{where}: rm {pa} {ch} gave {got}, edges {ids}")
                if got in ids:
                    model.remove(got)
            elif r < 0.95:
                sid = rng.choice(sorted(model.edges))
                drv.ask(f"rmid {sid}")
                model.remove(sid)
            else:
                drv.ask("fill")
                refill = True
            compare_state(drv, model, where, refill)
            g = model.digraph()
            live = model.live()
            for _ in range(3):
                if live and rng.random() < 0.5:
                    _, pa, ch = rng.choice(live)
                else:
                    pa, ch = rng.randrange(n), rng.randrange(n)
                ids = model.ids_of(pa, ch)
                k, idx, sid = (int(x) for x in drv.ask(f"check {pa} {ch}")[1:])
                positions = {s: e for e, (s, _, _) in enumerate(live)}
                ok = (k, idx, sid) == (0, -1, -1) if not ids else (
                    k == 1 and sid in ids and idx in {positions[s] for s in ids})
                check(ok, f"{where}: check {pa} {ch}: {k} {idx} {sid}, edges {ids}")
            for s, t in [(rng.randrange(n), rng.randrange(n)) for _ in range(3)] + [(rng.randrange(n),) * 2]:
                got = int(drv.ask(f"cyc {s} {t}")[1])
                check(got == ancestor_expected(model, g, s, t), f"{where}: cyc {s} {t} = {got}")


def float32_text(x):
    return format(float(np.float32(x)), ".9g")


def run_dag(drv, rng):
    for seq in range(500):
        n = rng.randint(2, 200)
        m = rng.randint(0, 4 * n)
        model = SlotModel(n)
        drv.ask(f"new {n}")
        for _ in range(m):
            pa = rng.randrange(n)
            ch = pa if rng.random() < 0.05 else rng.randrange(n)
            model.add(pa, ch)
            drv.ask(f"add {pa} {ch}")
        for sid in rng.sample(sorted(model.edges), len(model.edges) // 10):  # free slots too
            model.remove(sid)
            drv.ask(f"rmid {sid}")
        live = model.live()
        scores = set()
        while len(scores) < len(live):
            scores.add(np.float32(rng.random()))
        scores = list(scores)
        rng.shuffle(scores)
        th = np.float32(rng.random() * 0.6)
        got = drv.ask("dag " + float32_text(th) + " " + " ".join(float32_text(s) for s in scores))[1:]
        got = [tuple(int(x) for x in t.split(":")) for t in got]
        got = [e for e in got if e[0] != e[1]]
        kept = sorted(((s, e) for e, s in enumerate(scores) if s >= th), key=lambda x: -x[0])
        h = nx.DiGraph()
        h.add_nodes_from(range(n))
        want = []
        for _, e in kept:
            _, pa, ch = live[e]
            if pa == ch or nx.has_path(h, ch, pa):
                continue
            h.add_edge(pa, ch)
            want.append((pa, ch))
        check(got == want, f"dag {seq}: {len(got)} edges vs {len(want)}")
        g = nx.MultiDiGraph()
        g.add_nodes_from(range(n))
        g.add_edges_from(got)
        check(nx.is_directed_acyclic_graph(g), f"dag {seq}: result has a cycle")


def forward(order, edges):
    return sorted(order) == list(range(len(order))) and all(order[p] < order[c] for p, c in edges if p != c)


def run_oto(drv, rng):
    for seq in range(500):
        n = rng.randint(2, 60)
        drv.ask(f"oto {n}")
        h = nx.DiGraph()
        h.add_nodes_from(range(n))
        accepted = []
        for step in range(rng.randint(1, 3 * n)):
            x, y = rng.sample(range(n), 2)
            want = int(nx.has_path(h, y, x))
            got = drv.ask(f"otoadd {x} {y}")
            r, order = int(got[1]), [int(v) for v in got[2:]]
            check(r == want, f"oto {seq} step {step}: {x}->{y} gave {r}, closes a cycle: {want}")
            if r == 0:
                h.add_edge(x, y)
                accepted.append((x, y))
            check(forward(order, accepted), f"oto {seq} step {step}: an edge runs backwards")


def run_otonew(drv, rng):
    for seq in range(500):
        n = rng.randint(1, 60)
        rank = list(range(n))
        rng.shuffle(rank)
        edges = [(a, b) for a in range(n) for b in range(n) if rank[a] < rank[b] and rng.random() < 0.15]
        edges += [(a, a) for a in range(n) if rng.random() < 0.05]
        rng.shuffle(edges)
        model = SlotModel(n)
        drv.ask(f"new {n}")
        for pa, ch in edges:
            model.add(pa, ch)
            drv.ask(f"add {pa} {ch}")
        for sid in rng.sample(sorted(model.edges), len(model.edges) // 8):
            model.remove(sid)
            drv.ask(f"rmid {sid}")
        live = [(p, c) for _, p, c in model.live()]
        got = drv.ask("otonew")[1:]
        check(got != ["null"] and forward([int(v) for v in got], live), f"otonew {seq}: {got}")
        g = model.digraph()
        reach = [(a, b) for a in range(n) for b in nx.descendants(g, a) if a != b]
        if reach:
            a, b = rng.choice(reach)
            drv.ask(f"add {b} {a}")  # closes a cycle
            check(drv.ask("otonew") == ["N", "null"], f"otonew {seq}: cycle {b}->{a} not refused")


def main():
    driver, mode = sys.argv[1], sys.argv[2]
    rng = random.Random(20)
    drv = Driver(driver)
    {"pcgraph": run_pcgraph, "dag": run_dag, "oto": run_oto, "otonew": run_otonew}[mode](drv, rng)
    drv.close()
    if failures:
        sys.exit(f"FAILED: {failures} mismatches")
    print(f"PASSED: {mode}")


if __name__ == "__main__":
    main()
