// The CSML writer: a network as a CSML 3.0 XML document streamed to an open
// file: one entity per node, the edges as facts (directed relations) or as
// processes with two connectors, the free drawing objects as view facts,
// optional place holders, and every node and edge property.
//
// Names, aliases, keys and texts are escaped for XML (&, <, >, " and ', and a
// backslash as &#92;, which the reader's parser would take as an escape). Lookups
// from edges to node positions and from aliases to display names go through maps
// built once, so a network of N nodes and E edges is written in O(N + E).
//
// Messages go to MOVRA_ERR. The caller opens and closes the stream; write errors
// of the stream are not checked here. The network is only read. Local; not
// thread-safe (the option binder writes its targets).
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/str_matrix.h"

struct CSMLObject;
struct MRQ_KeyValues;
struct MRQ_Network;

// Writes the whole document. args (NULL for the defaults) binds the options
// "probe" (node property giving the probe ID), "alias" (alias conversion table
// file), "alias_keycol" 0, "alias_newcol" 1, "edge" "fact" or "process",
// "show_name" 1, "show_property" 1 and "place_holder" 0. A refused option is a
// WARNING; an unknown edge mode ends the process after the entities. Returns 0.
int MRQ_CSML_write_fp(FILE *fp, MRQ_Network *net, MRQ_KeyValues *args);
// One property element per property of obj, in list order; a value type other
// than int, double, string or double array ends the process.
void MRQ_CSML_put_properties(FILE *fp, const CSMLObject *obj);
// One fact per edge; show_name 0 adds the hidden name text to each fact.
void MRQ_CSML_put_edges_as_facts(FILE *fp, const MRQ_Network *net, int show_name);
// The process set, one process per edge.
void MRQ_CSML_put_edges_as_processes(FILE *fp, const MRQ_Network *net);
// One view fact per free drawing object, numbered after the edges.
void MRQ_CSML_put_CSMLObjects(FILE *fp, const MRQ_Network *net);
// The two place-holder facts, the second beyond the largest node position.
void MRQ_CSML_put_place_holder(FILE *fp, const MRQ_Network *net);
// The display name of alias through the conversion table (NULL: none): the
// field newcol of the last row whose field keycol equals alias, a matching row
// without field newcol ending the search; alias itself when no row supplies one.
// Writes at most out_size - 1 bytes and a NUL into out (nothing when out_size
// is 0) and returns the length of the whole name.
size_t MRQ_CSML_str_conv(const char *alias, const MRQ_StrMatrix *table, int keycol, int newcol, char *out,
                         size_t out_size);
