// AdjGraph: a directed graph over node indexes 0 .. n-1 kept as an n x n matrix
// of bytes (cell to*n + from is 1 for an edge from -> to), under the common head
// GraphI (type tag MRQ_TYPE_AdjGraph). Every operation except AdjGraph_new,
// AdjGraph_news and AdjGraph_complete checks the tag first: another tag prints
// "FATAL ERROR: AdjGraph: invalid type object received." and exits 1. Edge
// operations ignore node indexes outside 0 .. n-1. The num_nodes slot is not
// supported (FATAL ERROR, exit 1).
//
// Ownership: the graph owns its matrix; AdjGraph_new, _news and _clone return
// malloc'd records that the caller frees with AdjGraph_delete. Local, not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdio>

#include "network/graph.h"

struct AdjGraph : GraphI {};

void AdjGraph_check_type(const GraphI *g);
// Tag 40, n = 0, no matrix.
AdjGraph *AdjGraph_new();
// n nodes and an all-zero matrix; when the matrix cannot be allocated
// "WARNING: AdjGraph_news(): failed to allocate memory." and NULL.
AdjGraph *AdjGraph_news(size_t n);
// Copy with its own matrix; the same warning and NULL when memory runs out.
AdjGraph *AdjGraph_clone(const AdjGraph *g);
// Frees matrix and record; NULL is ignored.
void AdjGraph_delete(AdjGraph *g);
void AdjGraph_add_edge(AdjGraph *g, int from, int to);
// 1 when both indexes lie in 0 .. n-1 and the edge exists, else 0.
int AdjGraph_check_edge(const AdjGraph *g, int from, int to);
void AdjGraph_remove_edge(AdjGraph *g, int from, int to);
// Every cell becomes 1, self-loops included.
void AdjGraph_complete(AdjGraph *g);
// Per node i: "%s(%d) :", then " %s(%d)" for each j ascending with an edge j -> i,
// "\n"; names must hold n entries.
void AdjGraph_print_name(const AdjGraph *g, FILE *fp, const MRQ_StrArray *names);
GraphI *AdjGraph_to_GraphI(AdjGraph *g);
