// Transfers of int arrays and string arrays between the ranks of an MPI job.
//
// Every function is one fixed sequence of MPI calls; all ranks named below must
// make the same call with the same root (or matching dest/source) and no other
// collective may be interleaved on the communicator. Within a process call them
// from one thread at a time (they are not thread-safe).
//
// Sizes travel as one MPI_UNSIGNED_LONG each (a "count message"); int elements
// as MPI_INT; strings packed back to back as MPI_CHAR, each followed by its NUL.
// One message carries at most INT_MAX elements: a larger int array is a FATAL
// ERROR on every rank that learns the size (before any element moves), and so
// is an allocation that a receiving rank cannot make. The packed bytes of a
// string array, the records of MRQ_IntArray_MPI_Bcast_ar, and
// MRQ_MPI_Bcast_chunked travel in pieces of at most INT_MAX.
#pragma once

#include <mpi.h>

#include <climits>
#include <cstddef>

#include "core/numeric_arrays.h"
#include "core/pointer_array.h"

// Collective. Only the root's *pa is read; on the other ranks *pa is replaced by
// a new array of the root's size (the caller owns it; the old pointer is neither
// read nor freed, so it may be NULL). The root's array is not changed.
void MRQ_IntArray_MPI_Bcast(MRQ_IntArray **pa, int root, MPI_Comm comm);

// Collective. Every rank keeps its own array a (never NULL), grown to exactly the
// root's size when its capacity is smaller; afterwards it holds the root's
// elements and size.
void MRQ_IntArray_MPI_Bcast_copy(MRQ_IntArray *a, int root, MPI_Comm comm);

// Collective. Broadcasts a block of *pn records. Only the root's *pblock and *pn
// are read; the other ranks receive a new block (free it with
// MRQ_IntArray_delete_ar) and its record count in *pn. A record of more than
// INT_MAX elements travels in pieces of at most INT_MAX.
void MRQ_IntArray_MPI_Bcast_ar(MRQ_IntArray **pblock, size_t *pn, int root, MPI_Comm comm);

// Point to point: the size (tag 0), then the elements (tag 1) to dest.
void MRQ_IntArray_MPI_Send(MRQ_IntArray *a, int dest, MPI_Comm comm);

// Point to point from source: a is overwritten with the received elements
// (grown to exactly the received size when its capacity is smaller).
void MRQ_IntArray_MPI_Recv(MRQ_IntArray *a, int source, MPI_Comm comm);

// Point to point from source: the received elements are appended to a (its
// capacity grows by the received count when the free room is too small).
void MRQ_IntArray_MPI_Recv_add(MRQ_IntArray *a, int source, MPI_Comm comm);

// Collective. Only the root's *pa is read; on the other ranks *pa is replaced by
// a new array holding heap copies of the root's strings (the caller owns array
// and strings; the old pointer is neither read nor freed).
void MRQ_StrArray_MPI_Bcast(MRQ_StrArray **pa, int root, MPI_Comm comm);

// Collective. Broadcasts a block of *pn string arrays. Only the root's *pblock
// and *pn are read; the other ranks receive a new block (free it with
// MRQ_StrArray_delete_ar_all) and its record count in *pn.
void MRQ_StrArray_ar_MPI_Bcast(MRQ_StrArray **pblock, size_t *pn, int root, MPI_Comm comm);

// Collective. Broadcasts count elements of type at buf from root as consecutive
// messages of at most max_piece (and at most INT_MAX) elements each; every rank
// passes the same count and a buffer of that many elements.
void MRQ_MPI_Bcast_chunked(void *buf, size_t count, MPI_Datatype type, int root, MPI_Comm comm,
                           size_t max_piece = INT_MAX);
