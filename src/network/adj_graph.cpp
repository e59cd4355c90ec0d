/*
 * Implements a directed graph on a byte matrix, reachable both through direct functions and
 * through the function slots of GraphI. AdjGraph_new fills the slots with small lambdas that check
 * the type tag, cast and forward to the direct function. Edge operations find their byte through
 * one helper, which also does the range check, so the matrix layout must stay the same there and
 * in the printing loop.
 */
#include "network/adj_graph.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/type_table.h"
#include "network/graph_checks.h"

namespace {

// The cast from GraphI is unchecked by the language, so the tag is tested first; a wrong tag does
// not return from AdjGraph_check_type.
const AdjGraph *checked(const GraphI *g) {
  AdjGraph_check_type(g);
  return static_cast<const AdjGraph *>(g);
}
AdjGraph *checked(GraphI *g) {
  AdjGraph_check_type(g);
  return static_cast<AdjGraph *>(g);
}

// The cell of edge from -> to, or NULL when an index lies outside the graph.
unsigned char *cell(const AdjGraph *g, int from, int to) {
  if (from < 0 || to < 0 || static_cast<size_t>(from) >= g->n || static_cast<size_t>(to) >= g->n)
    return nullptr;
  // The target node selects the row: with n = 4, edge 1 -> 2 is byte 2 * 4 + 1 = 9.
  return g->matrix + static_cast<size_t>(to) * g->n + static_cast<size_t>(from);
}

// n * n cells, or false when the product does not fit.
bool cell_count(size_t n, size_t *cells) {
  // Dividing tests for overflow without causing it, and n = 0 is kept away from the division.
  if (n != 0 && n > SIZE_MAX / n) return false;
  *cells = n * n;
  return true;
}

// Also fits a record without a matrix, since free accepts NULL.
AdjGraph *out_of_memory(AdjGraph *g) {
  fprintf(MOVRA_ERR, "WARNING: AdjGraph_news(): failed to allocate memory.\n");
  free(g->matrix);
  free(g);
  return nullptr;
}

// Has no return statement, so it relies on unsupported_slot never returning.
int num_nodes_unsupported(const GraphI *) { movra::graph::unsupported_slot("AdjGraph", "num_nodes"); }

}  // namespace

void AdjGraph_check_type(const GraphI *g) {
  if (g->type != MRQ_TYPE_AdjGraph) MRQ_fatal("FATAL ERROR: AdjGraph: invalid type object received.\n");
}

AdjGraph *AdjGraph_new() {
  // Zeroed memory gives n = 0 and a null matrix; with n = 0 the range check in cell refuses all
  // indexes, so the null matrix is not touched.
  AdjGraph *g = static_cast<AdjGraph *>(calloc(1, sizeof(AdjGraph)));
  if (!g) return nullptr;
  g->type = MRQ_TYPE_AdjGraph;
  g->destroy = [](GraphI *x) { AdjGraph_delete(checked(x)); };
  g->clone = [](const GraphI *x) -> GraphI * { return AdjGraph_clone(checked(x)); };
  g->num_nodes = num_nodes_unsupported;
  g->add_edge = [](GraphI *x, int from, int to) { AdjGraph_add_edge(checked(x), from, to); };
  g->check_edge = [](const GraphI *x, int from, int to) { return AdjGraph_check_edge(checked(x), from, to); };
  g->remove_edge = [](GraphI *x, int from, int to) { AdjGraph_remove_edge(checked(x), from, to); };
  g->print_name = [](const GraphI *x, FILE *fp, const MRQ_StrArray *names) {
    AdjGraph_print_name(checked(x), fp, names);
  };
  return g;
}

AdjGraph *AdjGraph_news(size_t n) {
  AdjGraph *g = AdjGraph_new();
  if (!g) return nullptr;
  size_t cells = 0;
  if (!cell_count(n, &cells)) return out_of_memory(g);
  // At least one byte is requested, so that NULL means failure even for an empty graph.
  g->matrix = static_cast<unsigned char *>(calloc(cells > 0 ? cells : 1, 1));
  if (!g->matrix) return out_of_memory(g);
  g->n = n;
  return g;
}

AdjGraph *AdjGraph_clone(const AdjGraph *g) {
  AdjGraph_check_type(g);
  AdjGraph *copy = AdjGraph_news(g->n);
  // The product cannot overflow here, as AdjGraph_news has already accepted the same n. An empty
  // source may have a null matrix, so nothing is copied from it.
  if (copy && g->n > 0) memcpy(copy->matrix, g->matrix, g->n * g->n);
  return copy;
}

void AdjGraph_delete(AdjGraph *g) {
  if (!g) return;
  AdjGraph_check_type(g);
  free(g->matrix);
  free(g);
}

void AdjGraph_add_edge(AdjGraph *g, int from, int to) {
  AdjGraph_check_type(g);
  if (unsigned char *c = cell(g, from, to)) *c = 1;
}

int AdjGraph_check_edge(const AdjGraph *g, int from, int to) {
  AdjGraph_check_type(g);
  const unsigned char *c = cell(g, from, to);
  return c && *c == 1 ? 1 : 0;
}

void AdjGraph_remove_edge(AdjGraph *g, int from, int to) {
  AdjGraph_check_type(g);
  if (unsigned char *c = cell(g, from, to)) *c = 0;
}

void AdjGraph_complete(AdjGraph *g) {
  if (g->n > 0) memset(g->matrix, 1, g->n * g->n);
}

void AdjGraph_print_name(const AdjGraph *g, FILE *fp, const MRQ_StrArray *names) {
  AdjGraph_check_type(g);
  // Row i holds the edges that enter node i, so a line lists the node's sources and not its
  // targets.
  for (size_t i = 0; i < g->n; i++) {
    fprintf(fp, "%s(%d) :", MRQ_StrArray_get(names, i), static_cast<int>(i));
    for (size_t j = 0; j < g->n; j++)
      if (g->matrix[i * g->n + j] == 1)
        fprintf(fp, " %s(%d)", MRQ_StrArray_get(names, j), static_cast<int>(j));
    fputc('\n', fp);
  }
}

// Returns the same object under its base type, not a copy, so it must be deleted only once.
GraphI *AdjGraph_to_GraphI(AdjGraph *g) {
  AdjGraph_check_type(g);
  return g;
}
