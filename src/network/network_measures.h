// Measures over a whole network: weakly connected components, hub order and hub
// ranks, a structural comparison, a decomposable network score and betweenness
// centrality with its ranks. Node properties are written into each node's
// drawing object (an existing entry with the key takes the new value, otherwise
// one is appended):
//   "hubness" (int)          number of children
//   "hubness.rank" (int)     1 + the number of nodes with more children
//   "betweenness" (double)   betweenness centrality
//   "betweenness.rank" (int) 1 + the number of nodes with a greater betweenness
// Local; no lock: one thread uses a network at a time. Only the score prints.
#pragma once

#include "core/pointer_array.h"

struct MRQ_Network;

// Local score of one node given its parents; ctx is the scorer's context.
typedef double (*MRQ_Network_local_score_func)(void *ctx, int node, const int *parents, int num_parents);

// A caller's decomposable score: the network score is the sum of the local
// scores of every node with its parent list.
struct MRQ_Network_Scorer {
  MRQ_Network_local_score_func local_score;
  void *ctx;
};

// New list (caller owns the array and its MRQ_IntArray lists; free it with
// MRQ_Array_delete_allf and MRQ_IntArray_delete) of the weakly connected
// components: each list starts with the lowest node index of its component and
// continues breadth first (parents in parent-list order, then children
// ascending); the lists follow in ascending order of their first nodes. A
// network without nodes gives an empty list.
MRQ_Array *MRQ_Network_connected_components(const MRQ_Network *net);
// Writes the N node indexes into out (room for N ints) by decreasing number of
// children; nodes with equal counts keep node order.
void MRQ_Network_get_hub_list(const MRQ_Network *net, int *out);
// Writes "hubness" and "hubness.rank" on every node (equal counts share a rank:
// 1, 2, 2, 4).
void MRQ_Network_gen_prop_hub_rank(MRQ_Network *net);
// The same operation as MRQ_Network_gen_prop_hub_rank.
void MRQ_Network_gen_prop_hubness(MRQ_Network *net);
// 1 when a and b have as many nodes and edges and every node index has the same
// set of parent indexes in both, else 0. Names and attributes are not compared.
int MRQ_Network_compare_structure(const MRQ_Network *a, const MRQ_Network *b);
// Sum over the nodes, ascending, of scorer's local score of the node and its
// parent list; writes "[i] local\n" for each node on MOVRA_ERR. 0.0 without nodes.
double MRQ_Network_calc_score(const MRQ_Network *net, const MRQ_Network_Scorer *scorer);
// Betweenness of every node into cb (room for N doubles): for each node v the
// sum over ordered pairs s != t, both other than v, of the share of the shortest
// directed paths from s to t through v; unnormalised. Path counts are doubles.
void MRQ_Network_calc_betweenness(const MRQ_Network *net, double *cb);
// Writes "betweenness" and "betweenness.rank" on every node.
void MRQ_Network_gen_prop_betweenness(MRQ_Network *net);
