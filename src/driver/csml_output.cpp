/*
 * Turns the coefficients above the list threshold into a directed network, lays it out on a circle
 * and writes it as CSML. GeneNodes maps gene indexes to node indexes while the edges are being
 * built, so nodes appear as genes are first needed. The network lives for one call: it is built,
 * laid out, written and deleted.
 */
#include "driver/csml_output.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/out_of_memory.h"
#include "data/data.h"
#include "driver/result_files.h"
#include "network/csml_writer.h"
#include "network/layout.h"
#include "network/network.h"

namespace {

// Node of each gene index, created on first use.
class GeneNodes {
 public:
  GeneNodes(MRQ_Network *net, const MRQ_Data *d) : net_(net), d_(d) {}
  int node_of(int gene) {
    // The node count before the addition is the index of the new node: with two nodes present, the
    // next gene gets 2. This holds as long as nodes are added to the network through this class
    // alone.
    const auto [slot, added] = index_.try_emplace(gene, static_cast<int>(MRQ_Network_num_nodes(net_)));
    if (added)
      MRQ_Network_add_node(net_, MRQ_Node_new(MRQ_Data_get_name(d_, gene), MRQ_Data_get_alias(d_, gene)));
    return slot->second;
  }

 private:
  MRQ_Network *net_;
  const MRQ_Data *d_;
  std::unordered_map<int, int> index_;
};

MRQ_Network *network_of_kept_coefficients(double **B, const MRQ_IntArray *ylist, const MRQ_IntArray *xlist,
                                          const MRQ_Data *D) {
  MRQ_Network *net = MRQ_Network_new();
  GeneNodes nodes(net, D);
  const size_t px = MRQ_IntArray_size(xlist);
  for (size_t i = 0; i < MRQ_IntArray_size(ylist); i++) {
    // The target's node is made before its coefficients are looked at, so a target without a kept
    // parent still appears in the network.
    const int target = nodes.node_of(MRQ_IntArray_get(ylist, i));
    for (size_t j = 0; j < px; j++) {
      const double v = B[i][j];
      // The negated test also skips NaN, for which the comparison is false.
      if (!(std::fabs(v) > MOVRAL1_LIST_THRESHOLD)) continue;  // the list files' threshold
      const int parent = nodes.node_of(MRQ_IntArray_get(xlist, j));
      // A repeated target gene keeps the edge of its first occurrence.
      if (MRQ_Network_check_edge_index(net, parent, target)) continue;
      MRQ_Edge *e = MRQ_Network_add_edge_index(net, parent, target);
      MRQ_Edge_add_property_double(e, "edgeScore", v);
      MRQ_Edge_add_property_int(e, "EdgeType", v >= 0 ? 0 : 1);
    }
  }
  return net;
}

}  // namespace

void movral1_output_CSML(double **B, MRQ_IntArray *ylist, MRQ_IntArray *xlist, const char *path,
                         MRQ_Data *D) {
  movra::set_run_step("building the network");
  MRQ_Network *net = network_of_kept_coefficients(B, ylist, xlist, D);
  MRQ_Network_layout_circle(net);
  movra::set_run_step("writing the network file");
  FILE *fp = movral1_open_for_writing(path);
  const movra::FileInProgress writing(path);
  MRQ_CSML_write_fp(fp, net, nullptr);
  const bool failed = ferror(fp) != 0;
  // fclose stands first in the condition so that the file is closed even when an earlier write has
  // failed.
  if (fclose(fp) != 0 || failed) MRQ_fatal("ERROR: Cannot write file: %s\n", path);
  MRQ_Network_delete(net);
}
