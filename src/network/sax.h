// SAX: a small push parser for the XML that the CSML writer produces. It reads
// a stream one character at a time and calls a start callback for each start
// tag and empty-element tag and an end callback for each end tag and
// empty-element tag; text content, comments and processing instructions never
// reach the callbacks.
//
// Element names keep only letters and ":"; attribute names start with a letter
// and keep only letters and digits (xmlns:fig is read as xmlnsfig); values must
// be in double quotes, a backslash in a value makes the next character literal,
// and the references &amp; &lt; &gt; &quot; &apos; &#N; and &#xH; in a value are
// decoded (any other "&" stays as it is). A "/>" directly after the name or a
// closing quote makes the start and the end callback; after a blank it only
// ends the tag. "<!" followed by anything but "-" (a document type declaration,
// a CDATA section) silences the rest of the input.
//
// Each end tag closes the innermost open element and must have its name: one
// with another name stops the parse. An element closed by "/>" (with or without
// a blank before it) takes no end tag; an end tag with no open element is
// ignored.
//
// Besides its result, a parse leaves in the record how it ended (outcome), at
// which line, and during a callback the line where the current tag began, so
// that a caller can refuse an unfinished or silenced document. Lines count from
// 1, a line ending at each newline.
//
// Ownership: the record is malloc'd (SAX_new / SAX_delete) and may parse several
// streams; the name and attribute list handed to a callback are valid only
// during the call. No lock: one thread uses a parser at a time.
#pragma once

#include <cstdio>

struct MRQ_KeyValues;

// name: the element name as written, prefix included; attrs: the attribute
// names and value texts in document order (strings, duplicates kept).
typedef void (*SAX_start_cb_t)(void *ctx, const char *name, MRQ_KeyValues *attrs);
typedef void (*SAX_end_cb_t)(void *ctx, const char *name);

// How the last SAX_parse call ended.
enum SAX_outcome {
  SAX_COMPLETE = 0,        // input ended in text, every opened element closed, at least one element
  SAX_SYNTAX_ERROR,        // reading stopped at the first syntax error
  SAX_MISMATCHED_END_TAG,  // reading stopped at an end tag that names another element
                           // than the innermost open one
  SAX_DECLARATION,         // a document type declaration or CDATA section silenced the rest
  SAX_UNFINISHED           // input ended inside a tag, comment or instruction, before every
                           // opened element was closed, or without any element
};

struct SAX {
  SAX_start_cb_t start;      // NULL: not called
  SAX_end_cb_t end;          // NULL: not called
  int tag_line;              // during a callback: the line of the tag's "<"
  int outcome;               // SAX_outcome of the last parse
  int outcome_line;          // the line of the syntax error, mismatched end tag or declaration;
                             // else the last line read
  char *mismatched_end_tag;  // SAX_MISMATCHED_END_TAG: the end tag's name (owned), else NULL
};

// New parser record with no callbacks.
SAX *SAX_new();
void SAX_delete(SAX *sax);
void SAX_set_start(SAX *sax, SAX_start_cb_t cb);
void SAX_set_end(SAX *sax, SAX_end_cb_t cb);
// Reads fp to its end, calling the callbacks with ctx. Returns 0 at the end of
// input, -1 at the first syntax error or mismatched end tag (reading stops
// there; callbacks already made stand).
int SAX_parse(SAX *sax, FILE *fp, void *ctx);
// Value text of the first attribute with that name, NULL when absent.
const char *SAX_get_attr_value(const MRQ_KeyValues *attrs, const char *name);
