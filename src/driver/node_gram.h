// The shared Gram matrix of the plain method, held once per node: with several
// computing processes on one node it lies in an MPI shared-memory window that they fill
// together; a process that computes alone on its node holds its own.
#pragma once

#include <mpi.h>

struct Args;
struct SemGram;

struct NodeGram {
  SemGram *gram;  // the matrices, or NULL when the paths build their own Gram rows
  MPI_Win win;    // the shared window holding them, or MPI_WIN_NULL
  MPI_Comm comm;  // the node's computing processes, or MPI_COMM_NULL
};

// Builds the matrices when every computing process of the node wants them (its memory
// plan holds them): the node's processes centre disjoint parts of the parent genes and
// compute disjoint rows of the matrix, with barriers on the node between the steps.
// Each process computes its part with `threads` OpenMP threads. Collective over
// MPI_COMM_WORLD (the dispatching root takes part in the splits only); call on the main
// thread, outside the balancer's threads.
NodeGram movral1_node_gram_new(const Args *a, bool computes, bool wanted, int threads);

// Frees what movral1_node_gram_new made. Collective over the node's computing
// processes; call after the balancer run.
void movral1_node_gram_delete(NodeGram *g);
