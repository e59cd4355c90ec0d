#!/usr/bin/python3
"""The "semlasso" network file ("--out-CSML") on the example data.

Runs the real binary alone (two threads) and under mpirun -np 3, and checks
that the CSML file is well-formed XML (expat) holding exactly the kept
coefficients of the list files: one node per target and per parent that has a
kept coefficient, in order of first use; one edge per coefficient from the
parent to the target with "edgeScore" the coefficient and "EdgeType" 1 when it
is negative; the nodes on the circle layout (positions and sizes recomputed
here from the edges). Both runs must write the same bytes.

The environment gives MOVRAL1, MPIRUN, MPIRUN_FLAGS and SOURCE_DIR.
"""
import glob
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from harness import EXAMPLE, launch

CSML = "{http://www.csml.org/csml/version3}"


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def gene_names(path):
    """Names of the data lines of an EDF file, in order (1-based gene k is names[k - 1])."""
    names, in_data = [], False
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            if not in_data and line[0] in "$@":
                continue
            in_data = True
            names.append(line.rstrip("\n").split("\t")[0])
    return names


def run(folder, mpi_ranks):
    command = launch(["-m", "semlasso", "--out-CSML", "net.csml", "--out-list", "list", EXAMPLE], mpi_ranks)
    done = subprocess.run(command, cwd=folder, env=dict(os.environ, OMP_NUM_THREADS="2"),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        fail(f"{' '.join(command)} ended with status {done.returncode}:\n{done.stderr[-2000:]}")
    with open(os.path.join(folder, "net.csml"), "rb") as f:
        return f.read()


def kept_coefficients(folder, workers_only):
    """(parent, target) -> coefficient text, 1-based gene numbers, from the list files of
    the computing ranks (under mpirun rank 0 only dispatches; its file holds task index lines)."""
    kept = {}
    paths = sorted(glob.glob(os.path.join(folder, "list.*")))
    for path in paths[1:] if workers_only else paths:
        with open(path) as f:
            for line in f:
                parent, target, value = line.split("\t")
                pair = (int(parent), int(target))
                if pair in kept:
                    fail(f"coefficient {pair} listed twice")
                kept[pair] = value.strip()
    return kept


def check_document(data, kept, names):
    try:
        root = ET.fromstring(data)  # expat: fails on anything that is not well-formed
    except ET.ParseError as e:
        fail(f"the CSML file is not well-formed XML: {e}")
    model = root.find(CSML + "model")
    entities = model.find(CSML + "entitySet").findall(CSML + "entity")
    facts = model.find(CSML + "factSet").findall(CSML + "fact")

    # Every gene is a target here (no -y); nodes in order of first use.
    number = {name: k + 1 for k, name in enumerate(names)}
    expected_nodes, seen = [], set()
    for target in range(1, len(names) + 1):
        for gene in [target] + sorted(p for (p, t) in kept if t == target):
            if gene not in seen:
                seen.add(gene)
                expected_nodes.append(gene)

    entity_gene = {}
    probes = []
    for e in entities:
        props = {p.get("key"): p.get("value") for p in e.find(CSML + "biologicalProperty")}
        probes.append(number[props["probeID"]])
        entity_gene[e.get("id")] = number[props["probeID"]]
        if e.get("name") != props["probeID"]:  # the EDF alias is the name
            fail(f"entity {e.get('id')} is named {e.get('name')}, not {props['probeID']}")
    if probes != expected_nodes:
        fail(f"nodes differ from the kept coefficients' genes: {len(probes)} nodes, {len(expected_nodes)} expected")

    edges = {}
    children = {}
    for f in facts:
        if f.get("type") != "cso30:f:DirectedRelation":
            fail(f"unexpected fact {f.get('id')}")
        ends = {p.get("type"): p.get("refID") for p in f.findall(CSML + "participant")}
        pair = (entity_gene[ends["from"]], entity_gene[ends["to"]])
        props = [(p.get("key"), p.get("value"), p.get("type")) for p in f.find(CSML + "biologicalProperty")]
        if pair in edges:
            fail(f"two edges for {pair}")
        edges[pair] = props
        children[ends["from"]] = children.get(ends["from"], 0) + 1
    if set(edges) != set(kept):
        fail(f"{len(set(edges) ^ set(kept))} edges differ from the list files' coefficients")
    for pair, props in edges.items():
        v = kept[pair]
        edge_type = "1" if v.startswith("-") else "0"
        want = [("relationType", "Type " + edge_type, None), ("edgeScore", v, "Real"),
                ("EdgeType", edge_type, "Integer")]
        if props != want:
            fail(f"edge {pair}: properties {props}, expected {want}")

    # Circle layout, recomputed from the node order and the children counts.
    n = len(entities)
    most = max(children.values(), default=0)
    step = 6.283185307 / n
    for k, e in enumerate(entities):
        a = 1.570796325 + k * step
        position = e.find(CSML + "viewProperty").find(CSML + "position")
        want_xy = ("%f" % (500 + 350 * math.cos(a)), "%f" % (400 + 350 * math.sin(a)))
        if (position.get("x"), position.get("y")) != want_xy:
            fail(f"entity {k + 1} at {position.get('x')}, {position.get('y')}; expected {want_xy}")
        c = children.get(e.get("id"), 0)
        size = 10 if most == 0 else int(10 + (30 / most) * c)
        figure = e.find(CSML + "viewProperty").find(CSML + "shape")
        shape = [el for el in figure.iter() if el.tag.endswith("geneEntity")][0]
        if shape.get("size") != "%f %f" % (size, size):
            fail(f"entity {k + 1} has size {shape.get('size')}, expected {size}")
    return len(entities), len(facts)


def main():
    names = gene_names(EXAMPLE)
    with tempfile.TemporaryDirectory() as alone, tempfile.TemporaryDirectory() as ranks:
        first = run(alone, 0)
        nodes, edges = check_document(first, kept_coefficients(alone, False), names)
        if edges == 0:
            fail("no coefficient was kept")
        second = run(ranks, 3)
        check_document(second, kept_coefficients(ranks, True), names)
        if first != second:
            fail("the network file differs between one process and three")
    print(f"PASSED: {nodes} nodes, {edges} edges")


if __name__ == "__main__":
    main()
