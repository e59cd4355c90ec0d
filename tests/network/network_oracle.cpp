// Reads networks with path queries from a text file and prints their
// betweenness, weakly connected components and directed paths, for a script
// that compares them with an independent implementation.
//
// Input, one item per line:
//   network <n>                        a new network of n nodes
//   edge <parent> <child>              an edge of the current network
//   paths <from> <to> <maxlen> <exact> a path query on it
//   end                                the network is complete: print it
// Output per network: "betweenness" and the N values (%.17g); one "component"
// line per component with its node indexes; per query "paths <from> <to>
// <maxlen> <exact> <count>" followed by one "path" line per path.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "network/network.h"
#include "network/network_measures.h"
#include "network/network_paths.h"

namespace {

struct Query {
  int from, to, maxlen, exact;
};

void print_ints(const char *label, const MRQ_IntArray *a) {
  printf("%s", label);
  for (size_t k = 0; k < a->size; k++) printf(" %d", a->data[k]);
  printf("\n");
}

void delete_int_array(void *a) { MRQ_IntArray_delete(static_cast<MRQ_IntArray *>(a)); }

void print_results(const MRQ_Network *net, const std::vector<Query> &queries) {
  std::vector<double> cb(MRQ_Network_num_nodes(net));
  MRQ_Network_calc_betweenness(net, cb.data());
  printf("betweenness");
  for (double v : cb) printf(" %.17g", v);
  printf("\n");
  MRQ_Array *components = MRQ_Network_connected_components(net);
  for (size_t k = 0; k < components->size; k++)
    print_ints("component", static_cast<MRQ_IntArray *>(components->data[k]));
  MRQ_Array_delete_allf(components, delete_int_array);
  for (const Query &q : queries) {
    MRQ_Array *paths = MRQ_Network_collect_paths_index(net, q.from, q.to, q.maxlen, q.exact);
    printf("paths %d %d %d %d %zu\n", q.from, q.to, q.maxlen, q.exact, paths->size);
    for (size_t k = 0; k < paths->size; k++) print_ints("path", static_cast<MRQ_IntArray *>(paths->data[k]));
    MRQ_Array_delete_allf(paths, delete_int_array);
  }
  printf("end\n");
}

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  if (argc != 2) MRQ_fatal("usage: network_oracle <networks file>\n");
  FILE *fp = fopen(argv[1], "r");
  if (!fp) MRQ_fatal("ERROR: Cannot open file: %s\n", argv[1]);
  MRQ_Network *net = nullptr;
  std::vector<Query> queries;
  char word[16];
  while (fscanf(fp, "%15s", word) == 1) {
    int a = 0, b = 0;
    Query q{};
    if (strcmp(word, "network") == 0 && fscanf(fp, "%d", &a) == 1 && !net) {
      net = MRQ_Network_new();
      for (int i = 0; i < a; i++) {
        char name[16];
        snprintf(name, sizeof name, "n%d", i);
        MRQ_Network_add_node(net, MRQ_Node_new(name, name));
      }
    } else if (strcmp(word, "edge") == 0 && fscanf(fp, "%d %d", &a, &b) == 2 && net) {
      if (!MRQ_Network_add_edge_index(net, a, b)) MRQ_fatal("ERROR: bad edge %d %d\n", a, b);
    } else if (strcmp(word, "paths") == 0 &&
               fscanf(fp, "%d %d %d %d", &q.from, &q.to, &q.maxlen, &q.exact) == 4 && net) {
      queries.push_back(q);
    } else if (strcmp(word, "end") == 0 && net) {
      print_results(net, queries);
      MRQ_Network_delete(net);
      net = nullptr;
      queries.clear();
    } else {
      MRQ_fatal("ERROR: malformed input at \"%s\"\n", word);
    }
  }
  fclose(fp);
  if (net) MRQ_fatal("ERROR: the last network has no end line\n");
  return 0;
}
