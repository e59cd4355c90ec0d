// Reads graph operations from standard input, one per line, runs them on an
// edge-slot graph (and an online order) and writes one answer per operation, so
// that graph_oracle.py can compare every step with its own models and networkx.
//
//   new N              a new graph of N nodes                       -> "ok"
//   add P C            MRQ_PCGraph_add_edge                         -> "id <id> <capacity>"
//   rm P C             MRQ_PCGraph_remove_edge                      -> "rm <id removed or -1>"
//   rmid ID            MRQ_PCGraph_remove_edge_id                   -> "ok"
//   fill               MRQ_PCGraph_fill                             -> "ok"
//   state              lists, counts, iteration, edges by index     -> lines, then "end"
//   check P C          check_edge, check_edge_index, check_edge_id  -> "K <0|1> <index> <id>"
//   cyc S T            MRQ_PCGraph_check_cyclic                     -> "Y <0|1>"
//   dag TH S0 S1 ...   MRQ_PCGraph_DAG_fsc_th with the scores       -> "G pa:ch ..."
//   oto N              a new order and its own graph of N nodes     -> "ok"
//   otoadd X Y         OTO_PK_add_edge on them                      -> "O <0|1> ord[0] ord[1] ..."
//   otonew             OTO_PK_new_pcgraph on the graph of "new"     -> "N null" or "N ord[0] ..."
// Slot ids and indexes print as signed numbers, so "none" is -1.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "core/log.h"
#include "network/oto_pk.h"
#include "network/pc_graph.h"

namespace {

long long signed_id(size_t id) { return id == MRQ_PCGRAPH_NIL ? -1 : static_cast<long long>(id); }

void print_order(const char *tag, const OTO_PK *o) {
  printf("%s", tag);
  for (int i = 0; i < o->n; i++) printf(" %d", o->ord[i]);
  printf("\n");
}

// tag, then " pa:ch" for each edge index, then a newline.
void print_edges_by_index(const char *tag, const MRQ_PCGraph *g) {
  printf("%s", tag);
  for (size_t e = 0; e < MRQ_PCGraph_num_edges(g); e++) {
    int pa = 0, ch = 0;
    MRQ_PCGraph_get_edge_index(g, e, &pa, &ch);
    printf(" %d:%d", pa, ch);
  }
  printf("\n");
}

using FirstId = size_t (*)(const MRQ_PCGraph *, int);
using NextId = size_t (*)(const MRQ_PCGraph *, size_t, int *);

// tag and node i, then " node@id" for each slot of one of i's lists, walked with
// first and next, then a newline.
void print_list(const MRQ_PCGraph *g, const char *tag, int i, FirstId first, NextId next) {
  printf("%s %d", tag, i);
  for (size_t id = first(g, i); id != MRQ_PCGRAPH_NIL;) {
    const size_t here = id;
    int node = 0;
    id = next(g, id, &node);
    printf(" %d@%zu", node, here);
  }
  printf("\n");
}

void print_state(const MRQ_PCGraph *g) {
  const int n = static_cast<int>(MRQ_PCGraph_num_nodes(g));
  for (int i = 0; i < n; i++) {
    print_list(g, "P", i, MRQ_PCGraph_first_parent_id, MRQ_PCGraph_parent_next);
    print_list(g, "C", i, MRQ_PCGraph_first_child_id, MRQ_PCGraph_child_next);
    printf("D %d %d %d %d\n", i, MRQ_PCGraph_num_parents(g, i), MRQ_PCGraph_num_children(g, i),
           MRQ_PCGraph_degree(g, i));
  }
  printf("I");
  size_t id = MRQ_PCGraph_first_edge(g);
  for (size_t k = 0; k < MRQ_PCGraph_num_edges(g); k++, id = MRQ_PCGraph_next_edge(g, id)) {
    int pa = 0, ch = 0;
    MRQ_PCGraph_get_edge(g, id, &pa, &ch);
    printf(" %zu:%d:%d", id, pa, ch);
  }
  printf("\n");
  print_edges_by_index("X", g);
  printf("end\n");
}

}  // namespace

int main() {
  MRQ_init();
  MRQ_PCGraph *g = MRQ_PCGraph_new(0);
  MRQ_PCGraph *h = MRQ_PCGraph_new(0);
  OTO_PK *o = OTO_PK_new(0);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    if (op == "new") {
      size_t n = 0;
      in >> n;
      MRQ_PCGraph_delete(g);
      g = MRQ_PCGraph_new(n);
      printf("ok\n");
    } else if (op == "add") {
      int pa = 0, ch = 0;
      in >> pa >> ch;
      const size_t id = MRQ_PCGraph_add_edge(g, pa, ch);
      printf("id %zu %zu\n", id, g->capacity);
    } else if (op == "rm") {
      int pa = 0, ch = 0;
      in >> pa >> ch;
      const size_t id = MRQ_PCGraph_check_edge_id(g, pa, ch);
      const size_t before = MRQ_PCGraph_num_edges(g);
      MRQ_PCGraph_remove_edge(g, pa, ch);
      if (before - MRQ_PCGraph_num_edges(g) != (id == MRQ_PCGRAPH_NIL ? 0u : 1u)) return 2;
      printf("rm %lld\n", signed_id(id));
    } else if (op == "rmid") {
      size_t id = 0;
      in >> id;
      MRQ_PCGraph_remove_edge_id(g, id);
      printf("ok\n");
    } else if (op == "fill") {
      MRQ_PCGraph_fill(g);
      printf("ok\n");
    } else if (op == "state") {
      print_state(g);
    } else if (op == "check") {
      int pa = 0, ch = 0;
      in >> pa >> ch;
      printf("K %d %lld %lld\n", MRQ_PCGraph_check_edge(g, pa, ch),
             signed_id(MRQ_PCGraph_check_edge_index(g, pa, ch)),
             signed_id(MRQ_PCGraph_check_edge_id(g, pa, ch)));
    } else if (op == "cyc") {
      int s = 0, t = 0;
      in >> s >> t;
      printf("Y %d\n", MRQ_PCGraph_check_cyclic(g, s, t));
    } else if (op == "dag") {
      std::string th;
      in >> th;
      FloatArray *scores = FloatArray_new();
      for (std::string s; in >> s;) FloatArray_add(scores, strtof(s.c_str(), nullptr));
      MRQ_PCGraph *out = MRQ_PCGraph_new(MRQ_PCGraph_num_nodes(g));
      MRQ_PCGraph_DAG_fsc_th(g, scores, strtof(th.c_str(), nullptr), out);
      print_edges_by_index("G", out);
      MRQ_PCGraph_delete(out);
      FloatArray_delete(scores);
    } else if (op == "oto") {
      int n = 0;
      in >> n;
      OTO_PK_delete(o);
      MRQ_PCGraph_delete(h);
      o = OTO_PK_new(n);
      h = MRQ_PCGraph_new(static_cast<size_t>(n));
      printf("ok\n");
    } else if (op == "otoadd") {
      int x = 0, y = 0;
      in >> x >> y;
      printf("O %d", OTO_PK_add_edge(o, x, y, h));
      print_order("", o);
    } else if (op == "otonew") {
      OTO_PK *built = OTO_PK_new_pcgraph(g);
      if (built)
        print_order("N", built);
      else
        printf("N null\n");
      OTO_PK_delete(built);
    } else {
      fprintf(stderr, "unknown operation: %s\n", line.c_str());
      return 2;
    }
    fflush(stdout);
  }
  OTO_PK_delete(o);
  MRQ_PCGraph_delete(h);
  MRQ_PCGraph_delete(g);
  return 0;
}
