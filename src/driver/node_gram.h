// The shared Gram matrix of the plain method, held once per node: with several
// computing processes on one node it lies in a segment of Open MPI's backing directory
// for shared windows that they map and fill together; a process that computes alone on
// its node holds its own.
#pragma once

#include <cstddef>
#include <string>

struct Args;
struct MemoryPlan;
struct SemGram;

struct NodeGram {
  SemGram *gram;  // the matrices, or NULL when the paths build their own Gram rows
  void *segment;  // the node's shared mapping holding them, or NULL
  std::size_t segment_bytes;
};

// Builds the matrices when every computing process of the node can hold them: its memory
// plan (movral1_plan_method_memory) keeps them and, with several processes on the node,
// the backing directory has room for the segment, whose whole size is reserved before it
// is filled. The node's processes centre disjoint parts of the parent genes and compute
// disjoint rows of the matrix, with barriers on the node between the steps, each with
// `threads` OpenMP threads. The segment's file is removed as soon as every process of the
// node has mapped it. Rank 0 logs whether the computing processes of its node hold the
// matrix and, when not, why. Collective over MPI_COMM_WORLD (the dispatching root takes
// part in the splits and the report only); call on the main thread, outside the
// balancer's threads.
NodeGram movral1_node_gram_new(const Args *a, const MemoryPlan &plan, bool computes, int threads);

// Open MPI's directory for the backing files of shared windows (osc_sm_backing_directory,
// wherever it is set), read through the MPI tool interface at the first call and kept for
// the process. That read registers the variables of every Open MPI component, which takes
// memory (and about 0.2 s): a run that may share the matrix makes the first call right
// after MPI has started, so that a process short of memory fails there, before any work,
// as a dry run of the same job would. Local; call on the main thread.
const std::string &movral1_window_directory();

// Frees what movral1_node_gram_new made. Local; call after the balancer run.
void movral1_node_gram_delete(NodeGram *g);
