// Test helper around the CSML reader and writer, run by the round-trip, fuzz
// and timing scripts.
//   csml_tool read <file>                 the network as text lines (below)
//   csml_tool write <fact|process> <file> a small network with every kind of
//                                         node and edge content
//   csml_tool linear <chain|star> <small> <large> <repetitions> <dir>
//                                         reads documents of <small> and <large>
//                                         edges, alternately, and prints the best
//                                         processor time of each and their ratio, which
//                                         must not pass 1.5 x large / small; "chain":
//                                         written by the writer, ten parents per node;
//                                         "star": every edge into one node, plus one
//                                         repeated edge that must read back once
// "read" prints "node\t<name>\t<alias>" per node, then per edge
// "edge\t<parent>\t<child>" followed by "\t<key>:<type>=<value>" per property
// (doubles with 17 significant digits).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/key_values.h"
#include "core/log.h"
#include "core/object.h"
#include "core/type_table.h"
#include "network/csml_reader.h"
#include "network/csml_writer.h"
#include "network/network.h"
#include "support/cpu_time.h"

namespace {

void print_value(const MRQ_Edge *e, size_t i) {
  const void *v = MRQ_Edge_get_property_value(e, i);
  switch (MRQ_Edge_get_property_type(e, i)) {
    case MRQ_TYPE_INT:
      printf("%d", *static_cast<const int *>(v));
      break;
    case MRQ_TYPE_DOUBLE:
      printf("%.17g", *static_cast<const double *>(v));
      break;
    case MRQ_TYPE_STRING:
      printf("%s", static_cast<const char *>(v));
      break;
    default:
      printf("?");
  }
}

int read(const char *path) {
  MRQ_Network *net = MRQ_CSML_read_file(path);
  for (size_t i = 0; i < MRQ_Network_num_nodes(net); i++)
    printf("node\t%s\t%s\n", MRQ_Network_node_name(net, static_cast<int>(i)),
           MRQ_Network_node_alias(net, static_cast<int>(i)));
  for (size_t k = 0; k < MRQ_Network_num_edges(net); k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(net, k);
    printf("edge\t%s\t%s", MRQ_Edge_parent_name(e), MRQ_Edge_child_name(e));
    for (size_t i = 0; i < MRQ_Edge_get_property_size(e); i++) {
      printf("\t%s:%s=", MRQ_Edge_get_property_key(e, i), MRQ_Type_name(MRQ_Edge_get_property_type(e, i)));
      print_value(e, i);
    }
    printf("\n");
  }
  MRQ_Network_delete(net);
  return 0;
}

// Five genes, names with markup characters, properties of each type, and
// seven edges of both signs.
MRQ_Network *sample_network() {
  MRQ_Network *net = MRQ_Network_new();
  const char *names[] = {"g1", "a&b", "<x>", "q\"t'", "b\\s\xC3\xA9"};
  for (int i = 0; i < 5; i++) {
    MRQ_Node *node = MRQ_Node_new(names[i], names[4 - i]);
    MRQ_Node_set_position(node, 100.0 * i, 50.0 * i);
    MRQ_Node_set_color(node, 40 * i, 255 - 40 * i, 7, 255);
    MRQ_Node_set_size(node, 10 + 5 * i);
    MRQ_KeyValues *props = MRQ_KeyValues_new();
    MRQ_KeyValues_put_int(props, "rank", i);
    MRQ_KeyValues_put_double(props, "weight", 0.5 * i);
    MRQ_KeyValues_add_string(props, "note", names[i]);
    MRQ_Node_set_properties(node, props);
    MRQ_Network_add_node(net, node);
  }
  MRQ_Network_set_primary_score(net, "edgeScore");
  const int ends[][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {2, 2}};
  for (int k = 0; k < 7; k++) {
    MRQ_Edge *e = MRQ_Network_add_edge_index(net, ends[k][0], ends[k][1]);
    MRQ_Edge_add_property_double(e, "edgeScore", (k % 2 ? -0.125 : 0.25) * (k + 1));
    MRQ_Edge_add_property_int(e, "EdgeType", k % 2);
    MRQ_Edge_set_color(e, 10 * k, 0, 0, 255);
  }
  return net;
}

int write(const char *form, const char *path) {
  MRQ_Network *net = sample_network();
  FILE *fp = fopen(path, "w");
  if (!fp) MRQ_fatal("ERROR: Cannot open file: %s\n", path);
  MRQ_KeyValues *args = MRQ_KeyValues_new();
  MRQ_KeyValues_add_string(args, "edge", form);
  MRQ_CSML_write_fp(fp, net, args);
  MRQ_KeyValues_delete(args);
  fclose(fp);
  MRQ_Network_delete(net);
  return 0;
}

FILE *open_for_writing(const std::string &path) {
  FILE *fp = fopen(path.c_str(), "w");
  if (!fp) MRQ_fatal("ERROR: Cannot open file: %s\n", path.c_str());
  return fp;
}

// A fact-form document of E edges over E / 10 nodes (each node has ten parents).
std::string write_chain_document(int edges, const std::string &dir) {
  const int nodes = edges / 10;
  MRQ_Network *net = MRQ_Network_new();
  for (int i = 0; i < nodes; i++) {
    const std::string name = "gene" + std::to_string(i);
    MRQ_Network_add_node(net, MRQ_Node_new(name.c_str(), name.c_str()));
  }
  MRQ_Network_set_primary_score(net, "edgeScore");
  for (int i = 0; i < nodes; i++)
    for (int j = 1; j <= 10; j++) {
      MRQ_Edge *e = MRQ_Network_add_edge_index(net, (i + j * 7919) % nodes, i);
      MRQ_Edge_add_property_double(e, "edgeScore", 0.5 / j);
      MRQ_Edge_add_property_int(e, "EdgeType", j % 2);
    }
  const std::string path = dir + "/chain-" + std::to_string(edges) + ".csml";
  FILE *fp = open_for_writing(path);
  MRQ_CSML_write_fp(fp, net, nullptr);
  fclose(fp);
  MRQ_Network_delete(net);
  return path;
}

// A fact-form document of E parents of one hub, each joined to it by one edge;
// the first edge is written twice.
std::string write_star_document(int edges, const std::string &dir) {
  const std::string path = dir + "/star-" + std::to_string(edges) + ".csml";
  FILE *fp = open_for_writing(path);
  fprintf(fp, "<?xml version=\"1.0\"?>\n<csml:project>\n<csml:entitySet>\n");
  for (int i = 0; i <= edges; i++)
    fprintf(fp, "<csml:entity id=\"e%d\" name=\"gene%d\">\n</csml:entity>\n", i, i);
  fprintf(fp, "</csml:entitySet>\n<csml:factSet>\n");
  for (int i = 1; i <= edges + 1; i++)
    fprintf(fp,
            "<csml:fact type=\"cso30:f:DirectedRelation\">\n<csml:participant refID=\"e%d\" type=\"from\"/>\n"
            "<csml:participant refID=\"e0\" type=\"to\"/>\n</csml:fact>\n",
            i <= edges ? i : 1);
  fprintf(fp, "</csml:factSet>\n</csml:project>\n");
  fclose(fp);
  return path;
}

// Processor seconds to read the file; ends the process when it does not give every edge.
double time_read(const std::string &path, int edges) {
  const double start = cpu_seconds();
  MRQ_Network *net = MRQ_CSML_read_file(path.c_str());
  const double s = cpu_seconds() - start;
  if (MRQ_Network_num_edges(net) != static_cast<size_t>(edges))
    MRQ_fatal("FAILED: %zu edges read from %s\n", MRQ_Network_num_edges(net), path.c_str());
  MRQ_Network_delete(net);
  return s;
}

int linear(const char *shape, int small, int large, int repetitions, const std::string &dir) {
  const bool star = strcmp(shape, "star") == 0;
  if (!star && strcmp(shape, "chain") != 0) MRQ_fatal("ERROR: unknown document shape: %s\n", shape);
  const auto write_document = star ? write_star_document : write_chain_document;
  FILE *null = fopen("/dev/null", "w");
  MOVRA_ERR = null;  // the writer's progress lines
  const std::string small_path = write_document(small, dir);
  const std::string large_path = write_document(large, dir);
  double best_small = 1e300, best_large = 1e300;
  for (int r = 0; r < repetitions; r++) {
    best_small = std::min(best_small, time_read(small_path, small));
    best_large = std::min(best_large, time_read(large_path, large));
  }
  MOVRA_ERR = stderr;
  fclose(null);
  const double ratio = best_large / best_small;
  printf("%s, %d edges: %.4f s\n%s, %d edges: %.4f s (processor time, best of %d)\nratio: %.2f\n", shape,
         small, best_small, shape, large, best_large, repetitions, ratio);
  // Linear reading gives about large / small; a cost growing with nodes x edges would give its square.
  const double bound = 1.5 * large / small;
  if (ratio > bound) {
    printf("FAILED: ratio above %.1f\n", bound);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  MRQ_init();
  if (argc == 3 && strcmp(argv[1], "read") == 0) return read(argv[2]);
  if (argc == 4 && strcmp(argv[1], "write") == 0) return write(argv[2], argv[3]);
  if (argc == 7 && strcmp(argv[1], "linear") == 0)
    return linear(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), argv[6]);
  fprintf(stderr,
          "usage: csml_tool read <file> | write <fact|process> <file> |\n"
          "       csml_tool linear <chain|star> <small> <large> <reps> <dir>\n");
  return 2;
}
