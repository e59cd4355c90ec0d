// Array transfers between ranks, run under mpirun with 1 to 4 processes.
// MPI_Bcast is intercepted (through the profiling interface) to record the
// wire sequence of each transfer: datatype and count of every broadcast.
//
//   array_transfer_mpi            every check; exit status 0 when all pass
//   array_transfer_mpi oversize   a count above INT_MAX, which must be refused
#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/array_transfer.h"
#include "core/log.h"
#include "mpi_wire.h"

namespace {

using namespace mpi_wire;

// A failed check is counted and the run goes on. If one rank left early, the others would wait for
// it in the next broadcast. The macro reads rank and failures by name from the scope where it is
// used.
#define CHECK(cond)                                                                           \
  do {                                                                                        \
    if (!(cond)) {                                                                            \
      fprintf(stderr, "rank %d: %s:%d: check failed: %s\n", rank, __FILE__, __LINE__, #cond); \
      ++failures;                                                                             \
    }                                                                                         \
  } while (0)

// The caller owns the result and has to delete it.
MRQ_IntArray *int_array(std::vector<int> v) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int x : v) MRQ_IntArray_add(a, x);
  return a;
}

bool holds(const MRQ_IntArray *a, const std::vector<int> &v) {
  // An empty vector may have a null data pointer, which memcmp must not get even for zero bytes.
  return a->size == v.size() && (v.empty() || memcmp(a->data, v.data(), v.size() * sizeof(int)) == 0);
}

MRQ_StrArray *str_array(const std::vector<std::string> &v) {
  MRQ_StrArray *a = MRQ_StrArray_new();
  for (const auto &s : v) MRQ_StrArray_add_copy(a, s.c_str());
  return a;
}

bool holds(MRQ_StrArray *a, const std::vector<std::string> &v) {
  if (a->size != v.size()) return false;
  // The strings are compared by content; the pointers differ between ranks.
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != MRQ_StrArray_get(a, i)) return false;
  return true;
}

// The wire record of a length, sent as one unsigned long ahead of the data it describes.
const WireCall kCount{MPI_UNSIGNED_LONG, 1};

void int_bcast_from_every_root() {
  // The last value is the lowest int. It is written as a difference because the literal 2147483648
  // does not fit in an int.
  const std::vector<int> values = {7, -3, 0, 2147483647, -2147483647 - 1};
  for (int root = 0; root < nprocs; ++root) {
    MRQ_IntArray *a = rank == root ? int_array(values) : nullptr;  // other ranks hold no array yet
    MRQ_IntArray *before = a;
    wire.clear();
    // The array is passed by address so that a receiving rank can get a new one. The root must
    // keep its own, which the comparison with before checks.
    MRQ_IntArray_MPI_Bcast(&a, root, MPI_COMM_WORLD);
    CHECK(a != nullptr && holds(a, values));
    CHECK(rank != root || a == before);
    // All ranks make the same broadcast calls, so the recorded sequence is compared on each of
    // them.
    CHECK((wire == std::vector<WireCall>{kCount, {MPI_INT, 5}}));
    MRQ_IntArray_delete(a);
  }
}

// The element message is sent even with count 0, so the sequence of calls does not depend on the
// length. Receivers end up with an array that has no memory behind it.
void int_bcast_of_empty_array() {
  MRQ_IntArray *a = rank == 0 ? MRQ_IntArray_new() : nullptr;
  wire.clear();
  MRQ_IntArray_MPI_Bcast(&a, 0, MPI_COMM_WORLD);
  CHECK(a->size == 0);
  CHECK(rank == 0 || (a->data == nullptr && a->capacity == 0));
  CHECK((wire == std::vector<WireCall>{kCount, {MPI_INT, 0}}));
  MRQ_IntArray_delete(a);
}

void int_bcast_copy_keeps_each_ranks_array() {
  // Rank 0 sends 3 ints; odd ranks hold a larger array, even ranks a smaller one.
  MRQ_IntArray *a = rank == 0 ? int_array({4, 5, 6}) : MRQ_IntArray_news(rank % 2 ? 64 : 1);
  // An old element shows that the broadcast replaces the contents instead of appending to them.
  if (rank != 0) MRQ_IntArray_add(a, 99);
  MRQ_IntArray *before = a;
  MRQ_IntArray_MPI_Bcast_copy(a, 0, MPI_COMM_WORLD);
  CHECK(a == before && holds(a, {4, 5, 6}));
  // A capacity of 64 is kept, while a capacity of 1 grows to exactly the 3 elements received.
  if (rank != 0) CHECK(a->capacity == (rank % 2 ? 64u : 3u));
  MRQ_IntArray_delete(a);
}

void int_block_bcast() {
  const std::vector<std::vector<int>> records = {{1, 2}, {}, {3, 4, 5, 6, 7}};
  MRQ_IntArray *block = nullptr;
  // Receivers start with no block and a count of 0; the broadcast fills in both.
  size_t n = 0;
  if (rank == 0) {
    n = records.size();
    block = MRQ_IntArray_new_ar(n, 1);
    for (size_t i = 0; i < n; ++i)
      for (int x : records[i]) MRQ_IntArray_add(block + i, x);
  }
  wire.clear();
  MRQ_IntArray_MPI_Bcast_ar(&block, &n, 0, MPI_COMM_WORLD);
  CHECK(n == 3);
  for (size_t i = 0; i < n; ++i) CHECK(holds(block + i, records[i]));
  // The number of arrays comes first, then a length and an element message for each array, the
  // empty one included.
  CHECK((wire ==
         std::vector<WireCall>{kCount, kCount, {MPI_INT, 2}, kCount, {MPI_INT, 0}, kCount, {MPI_INT, 5}}));
  MRQ_IntArray_delete_ar(block, n);
}

// Each receiver gets two equal messages from rank 0. MPI keeps messages between the same two ranks
// in order, so the first goes to Recv and the second to Recv_add. The values depend on the rank,
// so a message sent to the wrong receiver would be noticed.
void int_send_and_receive() {
  if (nprocs < 2) return;
  if (rank == 0) {
    for (int dest = 1; dest < nprocs; ++dest) {
      MRQ_IntArray *a = int_array({dest, dest * 10, dest * 100});
      MRQ_IntArray_MPI_Send(a, dest, MPI_COMM_WORLD);  // for Recv
      MRQ_IntArray_MPI_Send(a, dest, MPI_COMM_WORLD);  // for Recv_add
      MRQ_IntArray_delete(a);
    }
    return;
  }
  const std::vector<int> sent = {rank, rank * 10, rank * 100};
  // Six old elements and three new ones: the length must shrink to 3.
  MRQ_IntArray *a = int_array({9, 9, 9, 9, 9, 9});
  MRQ_IntArray_MPI_Recv(a, 0, MPI_COMM_WORLD);
  CHECK(holds(a, sent));
  MRQ_IntArray_delete(a);

  MRQ_IntArray *b = MRQ_IntArray_news(4);
  MRQ_IntArray_add(b, -1);
  MRQ_IntArray_add(b, -2);
  MRQ_IntArray_MPI_Recv_add(b, 0, MPI_COMM_WORLD);
  // The capacity grows by the received count, 4 + 3 = 7, although the 2 + 3 elements would fit in
  // 5.
  CHECK(b->capacity == 7);
  CHECK(holds(b, {-1, -2, rank, rank * 10, rank * 100}));
  MRQ_IntArray_delete(b);
}

void str_bcast_keeps_empty_strings() {
  const std::vector<std::string> values = {"alpha", "", "gene_42", "", "z"};
  // The last rank sends, so with two or more processes rank 0 is a receiver.
  const int root = nprocs - 1;
  MRQ_StrArray *a = rank == root ? str_array(values) : nullptr;
  wire.clear();
  MRQ_StrArray_MPI_Bcast(&a, root, MPI_COMM_WORLD);
  // In the packed characters an empty string is just its NUL, which is what keeps it from
  // vanishing between its neighbours.
  CHECK(a != nullptr && holds(a, values));
  // 6 + 1 + 8 + 1 + 2 bytes with the NULs
  CHECK((wire == std::vector<WireCall>{kCount, kCount, {MPI_CHAR, 18}}));
  MRQ_StrArray_delete_all(a);

  MRQ_StrArray *empty = rank == 0 ? MRQ_StrArray_new() : nullptr;
  MRQ_StrArray_MPI_Bcast(&empty, 0, MPI_COMM_WORLD);
  CHECK(empty != nullptr && empty->size == 0);
  MRQ_StrArray_delete_all(empty);
}

void str_block_bcast() {
  const std::vector<std::vector<std::string>> records = {{"a", "bc"}, {}, {"", "d", "ef", "ghi", ""}};
  MRQ_StrArray *block = nullptr;
  size_t n = 0;
  if (rank == 0) {
    n = records.size();
    block = MRQ_StrArray_new_ar(n);
    for (size_t i = 0; i < n; ++i)
      for (const auto &s : records[i]) MRQ_StrArray_add_copy(block + i, s.c_str());
  }
  wire.clear();
  MRQ_StrArray_ar_MPI_Bcast(&block, &n, 0, MPI_COMM_WORLD);
  CHECK(n == 3);
  for (size_t i = 0; i < n; ++i) CHECK(holds(block + i, records[i]));
  // The number of arrays, then for each array its string count, its byte count and its characters.
  // The bytes include the NULs: "a" and "bc" take 2 + 3 = 5, and the third array takes 1 + 2 + 3 +
  // 4 + 1 = 11.
  const std::vector<WireCall> expect = {kCount, kCount,        kCount, {MPI_CHAR, 5}, kCount,
                                        kCount, {MPI_CHAR, 0}, kCount, kCount,        {MPI_CHAR, 11}};
  CHECK(wire == expect);
  MRQ_StrArray_delete_ar_all(block, n);
}

// Pieces of at most max_piece elements, in order, the same on every rank.
void chunked_bcast_splits_into_pieces() {
  for (int root = 0; root < nprocs; ++root) {
    // No sent value is negative, so an element that was never received stays visible as -1. Adding
    // root to the values tells the rounds apart.
    std::vector<double> v(10, -1.0);
    if (rank == root)
      for (int i = 0; i < 10; ++i) v[i] = 0.5 * i + root;
    wire.clear();
    // Ten elements in pieces of 3 leave a last piece of 1. The piece size must agree on all ranks,
    // or the broadcasts would not match.
    MRQ_MPI_Bcast_chunked(v.data(), v.size(), MPI_DOUBLE, root, MPI_COMM_WORLD, 3);
    for (int i = 0; i < 10; ++i) CHECK(v[i] == 0.5 * i + root);
    CHECK(
        (wire == std::vector<WireCall>{{MPI_DOUBLE, 3}, {MPI_DOUBLE, 3}, {MPI_DOUBLE, 3}, {MPI_DOUBLE, 1}}));
  }
  // No elements: one empty message; the default piece is one message.
  wire.clear();
  MRQ_MPI_Bcast_chunked(nullptr, 0, MPI_INT, 0, MPI_COMM_WORLD);
  CHECK((wire == std::vector<WireCall>{{MPI_INT, 0}}));
  int x[4] = {1, 2, 3, 4};
  if (rank != 0) std::fill(x, x + 4, 0);
  wire.clear();
  MRQ_MPI_Bcast_chunked(x, 4, MPI_INT, 0, MPI_COMM_WORLD);
  CHECK((wire == std::vector<WireCall>{{MPI_INT, 4}}) && x[3] == 4);
}

// The size field claims more than one message can carry; every rank must stop
// before any element moves.
void oversize_is_refused() {
  MRQ_IntArray *a = MRQ_IntArray_new();
  // Only the size field is changed, with no memory behind it, so the refusal has to come before
  // any element is read. The cast comes before the addition because INT_MAX + 1 would overflow an
  // int.
  if (rank == 0) a->size = static_cast<size_t>(INT_MAX) + 1;
  MRQ_IntArray_MPI_Bcast(&a, 0, MPI_COMM_WORLD);
  // Reached only when the broadcast returns.
  fprintf(stderr, "rank %d: an oversized broadcast went through\n", rank);
}

}  // namespace

int main(int argc, char **argv) {
  // Comes before argv is examined, since starting MPI may change the arguments.
  mpi_wire::start(&argc, &argv);
  if (argc > 1 && strcmp(argv[1], "oversize") == 0) {
    oversize_is_refused();
    MPI_Finalize();
    return 0;
  }
  // These are collective steps, so all ranks must run them in the same order.
  int_bcast_from_every_root();
  int_bcast_of_empty_array();
  int_bcast_copy_keeps_each_ranks_array();
  int_block_bcast();
  int_send_and_receive();
  str_bcast_keeps_empty_strings();
  str_block_bcast();
  chunked_bcast_splits_into_pieces();
  return mpi_wire::finish();
}
