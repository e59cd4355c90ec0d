// The network file of the "semlasso" method: the kept coefficients of the B
// store as a network laid out on a circle, written as a CSML document.
#pragma once

struct MRQ_Data;
struct MRQ_IntArray;

// Rank 0 only, after the method's balancer run. One node per gene (name and
// alias from D), in order of first use: each target, then its parents; a gene
// that is both target and parent is one node, and genes are told apart by index,
// so two genes of one name stay two nodes. One edge per kept coefficient
// (|B[i][j]| > 1e-05) from parent xlist[j] to target ylist[i], with the
// properties "edgeScore" (the coefficient) and "EdgeType" (1 when negative, else
// 0). A file that cannot be opened, or a write or close failure, is an ERROR
// naming the file (exit 1). Reads B, the lists and D only. Local.
void movral1_output_CSML(double **B, MRQ_IntArray *ylist, MRQ_IntArray *xlist, const char *path, MRQ_Data *D);
