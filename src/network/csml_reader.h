// The CSML reader: a CSML document, as the CSML writer produces it, back into a
// network. Each entity becomes a node (name = its "probeID" property, else its
// id; alias = its name; position, fill colour as fill and line colour, size,
// typed properties); each directed-relation fact an edge with its line colour
// and typed properties; each process an edge with its two end points only.
//
// A document that is not read whole gives no network: a syntax error, an end tag
// that names another element than the innermost open one, a document type
// declaration or CDATA section, an element without an attribute the reader
// needs, or input that ends before the document does is reported as
// "ERROR: CSML: <what> at line %d." on MOVRA_ERR. An edge whose end point is
// missing or names no entity is left out with a WARNING; an edge that repeats
// one read before (same parent, same child) is read once. Entity ids are found
// through a hash map, repeated edges through a set of the (parent, child) pairs
// read, and edges are added by node index, so reading is linear in the
// document, however many parents one node has.
//
// Local; not thread-safe (messages share MOVRA_ERR).
#pragma once

#include <cstdio>

struct MRQ_KeyValues;
struct MRQ_Network;

// The network of the document on fp (caller owns), with primary score key
// "edgeScore"; NULL after the ERROR line when the document is not read whole.
// An unknown property type ends the process (MRQ_CSML_get_CSML_type).
MRQ_Network *MRQ_CSML_read_fp(FILE *fp);
// The network of the file at path. A file that cannot be opened ends the process
// with "ERROR: Cannot open file: %s"; a document that is not read whole with the
// reader's ERROR line and "ERROR: Failed to read the CSML file: %s" (exit 1).
MRQ_Network *MRQ_CSML_read_file(const char *path);
// Type id of a CSML type name: NULL or "string" 5, "integer" 1, "real" 4
// (case-insensitive); any other text ends the process with
// "FATAL ERROR: MRQ_CSML_get_CSML_type(): Unknown type: %s".
int MRQ_CSML_get_CSML_type(const char *text);
// The reader's parser callbacks; ctx is the reader's context.
void MRQ_CSML_start_cb(void *ctx, const char *name, MRQ_KeyValues *attrs);
void MRQ_CSML_end_cb(void *ctx, const char *name);
