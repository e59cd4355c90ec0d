#!/usr/bin/python3
"""The "semlasso" network file read back by the CSML reader.

    csml_read_check.py <csml_tool>

Runs the real binary with --out-CSML on the example data and reads the network
file back ("csml_tool read"): every gene of the data is a node (name = probe
ID, alias = the EDF alias, here the name) and the edges are exactly the kept
coefficients of the list file, each with "relationType" (string), "edgeScore"
(real, equal to the list file's coefficient within its decimals) and
"EdgeType" (int, 1 for a negative coefficient), in that order.

The environment gives MOVRAL1 and SOURCE_DIR.
"""
import os
import subprocess
import sys
import tempfile

from csml_network_check import EXAMPLE, fail, gene_names, kept_coefficients, run


def read_network(tool, path):
    done = subprocess.run([tool, "read", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0 or done.stderr:
        fail(f"reading {path}: status {done.returncode}\n{done.stderr[-2000:]}")
    nodes, edges = [], {}
    for line in done.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "node":
            nodes.append((fields[1], fields[2]))
        else:
            pair = (fields[1], fields[2])
            if pair in edges:
                fail(f"edge {pair} read twice")
            edges[pair] = [tuple(f.split("=", 1)) for f in fields[3:]]
    return nodes, edges


def main():
    tool = sys.argv[1]
    names = gene_names(EXAMPLE)
    with tempfile.TemporaryDirectory() as folder:
        run(folder, 0)
        kept = kept_coefficients(folder, False)
        nodes, edges = read_network(tool, os.path.join(folder, "net.csml"))

    if sorted(name for name, _ in nodes) != sorted(names):
        fail(f"{len(nodes)} nodes read; they are not the {len(names)} genes of the data")
    for name, alias in nodes:
        if alias != name:
            fail(f"node {name} has alias {alias}")
    want = {(names[p - 1], names[t - 1]): v for (p, t), v in kept.items()}
    if set(edges) != set(want):
        fail(f"{len(set(edges) ^ set(want))} edges differ from the list file's coefficients")
    for pair, props in edges.items():
        text = want[pair]
        decimals = len(text.split(".")[1]) if "." in text else 0
        keys = [k for k, _ in props]
        if keys != ["relationType:string", "edgeScore:double", "EdgeType:int"]:
            fail(f"edge {pair} has the properties {keys}")
        values = dict(props)
        if abs(float(values["edgeScore:double"]) - float(text)) > 0.5 * 10.0 ** -decimals + 1e-12:
            fail(f"edge {pair}: edgeScore {values['edgeScore:double']}, list file {text}")
        edge_type = "1" if text.startswith("-") else "0"
        if values["EdgeType:int"] != edge_type or values["relationType:string"] != "Type " + edge_type:
            fail(f"edge {pair}: EdgeType {values['EdgeType:int']}, relationType {values['relationType:string']}")
    print(f"PASSED: {len(nodes)} nodes, {len(edges)} edges read back")


if __name__ == "__main__":
    main()
