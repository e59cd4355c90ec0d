// MRQ_Data_MPI_Bcast under mpirun: from every root, every other rank ends with
// the root's n, p, categorical flag, X, Y (its own X or a different array, as
// the root's), names, aliases, category labels and key lists, through the
// message sequence of the wire format.
#include <gtest/gtest.h>
#include <mpi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "data/data_bcast.h"
#include "data_builder.h"
#include "support/mpi_test.h"
#include "support/mpi_wire.h"

namespace {

using movra_test::nprocs;
using movra_test::rank;
using mpi_wire::wire;
using mpi_wire::WireCall;

// prefix followed by i (formatted: GCC 12 warns falsely on string + to_string).
std::string numbered(const char *prefix, int i) {
  // The buffer leaves room for 31 characters; the longest prefix used here has 17, which is enough
  // for any int after it.
  char text[32];
  snprintf(text, sizeof text, "%s%d", prefix, i);
  return text;
}

// A data set of p nodes by n samples; every option chosen by its flags.
struct Shape {
  // The tests fill this by position, so the order of the fields matters: samples, nodes, then the
  // four flags.
  int n, p;
  bool separate_y, categorical, primary, secondary;
};

// The result depends on the shape alone, so every rank can build the expected data set for itself
// without communication.
MRQ_Data *sample_data(const Shape &s) {
  MRQ_Data *d = MRQ_Data_new();
  d->n = s.n;
  d->p = s.p;
  const size_t count = static_cast<size_t>(s.n) * s.p;
  // The extra byte keeps the request above zero for an empty data set, where malloc(0) could
  // return null.
  d->X = static_cast<double *>(malloc(count * sizeof(double) + 1));
  for (size_t k = 0; k < count; k++) d->X[k] = 0.25 * static_cast<double>(k) - 3.0;
  // Y sharing the storage of X is a state of its own that the broadcast has to carry over, not
  // just a matter of equal values.
  d->Y = d->X;
  if (s.separate_y) {
    d->Y = static_cast<double *>(malloc(count * sizeof(double) + 1));
    // These values start at 1e6, far from those in X, so that sending X in place of Y would be
    // noticed.
    for (size_t k = 0; k < count; k++) d->Y[k] = 1e6 + static_cast<double>(k);
  }
  for (int i = 0; i < s.p; i++) {
    MRQ_StrArray_add_copy(d->names, numbered("gene", i).c_str());
    // Node 1 gets an empty alias, which still takes one byte on the wire for its terminator.
    MRQ_StrArray_add_copy(d->aliases, i == 1 ? "" : numbered("alias ", i).c_str());
  }
  if (s.categorical) {
    d->categorical = 1;
    // One string array per node, with i % 3 + 1 labels: nodes 0 to 3 get 1, 2, 3 and 1 labels, so
    // a count taken from the wrong node shows.
    d->cat_labels = MRQ_StrArray_new_ar(static_cast<size_t>(s.p));
    for (int i = 0; i < s.p; i++)
      for (int c = 0; c <= i % 3; c++) MRQ_StrArray_add_copy(&d->cat_labels[i], numbered("L", c).c_str());
  }
  std::vector<int> p_ids, s_ids;
  for (int j = 0; j < s.n; j++) {
    // Five samples get the primary IDs 1, 2, 3, 1, 2 and the secondary IDs 1, 1, 2, 2, 3.
    p_ids.push_back(j % 3 + 1);
    s_ids.push_back(j / 2 + 1);
  }
  if (s.primary) d->primary = int_list(p_ids);
  if (s.secondary) d->secondary = int_list(s_ids);
  d->sample_labels = MRQ_StrArray_new();  // not sent
  MRQ_StrArray_add_copy(d->sample_labels, "s");
  return d;
}

bool same_strings(const MRQ_StrArray *a, const MRQ_StrArray *b) {
  if (a->size != b->size) return false;
  for (size_t i = 0; i < a->size; i++)
    if (strcmp(MRQ_StrArray_get(a, i), MRQ_StrArray_get(b, i)) != 0) return false;
  return true;
}

bool same_ints(const MRQ_IntArray *a, const MRQ_IntArray *b) {
  // A missing list equals only another missing list, so an empty list received in place of none
  // counts as a difference.
  if (!a || !b) return !a && !b;
  return a->size == b->size && (a->size == 0 || memcmp(a->data, b->data, a->size * sizeof(int)) == 0);
}

void expect_equal(const MRQ_Data *got, const MRQ_Data *want, const std::string &what) {
  const size_t count = static_cast<size_t>(want->n) * want->p;
  EXPECT_TRUE(got->n == want->n && got->p == want->p && got->categorical == want->categorical)
      << what + ": sizes";
  EXPECT_TRUE(memcmp(got->X, want->X, count * sizeof(double)) == 0) << what + ": X";
  // Compares whether the pointers coincide, not the values: a receiver that made a separate but
  // equal Y would fail here.
  EXPECT_TRUE((got->Y == got->X) == (want->Y == want->X)) << what + ": Y is X";
  EXPECT_TRUE(memcmp(got->Y, want->Y, count * sizeof(double)) == 0) << what + ": Y";
  EXPECT_TRUE(same_strings(got->names, want->names)) << what + ": names";
  EXPECT_TRUE(same_strings(got->aliases, want->aliases)) << what + ": aliases";
  EXPECT_TRUE((got->cat_labels == nullptr) == (want->cat_labels == nullptr))
      << what + ": category labels present";
  if (got->cat_labels && want->cat_labels) {
    for (int i = 0; i < want->p; i++)
      EXPECT_TRUE(same_strings(&got->cat_labels[i], &want->cat_labels[i]))
          << what + numbered(": labels of node ", i);
  }
  EXPECT_TRUE(same_ints(got->primary, want->primary)) << what + ": primary";
  EXPECT_TRUE(same_ints(got->secondary, want->secondary)) << what + ": secondary";
}

// The messages of the first shape: sizes, X, the Y flag and Y, names and
// aliases (count, bytes, characters), the label block, the two key lists.
std::vector<WireCall> expected_wire(const MRQ_Data *d) {
  const WireCall count{MPI_UNSIGNED_LONG, 1};
  const int values = d->n * d->p;
  // Counts each string with its terminator: "gene0" and "gene1" make 12 bytes.
  auto bytes = [](const MRQ_StrArray *a) {
    int total = 0;
    for (size_t i = 0; i < a->size; i++) total += static_cast<int>(strlen(MRQ_StrArray_get(a, i))) + 1;
    return total;
  };
  std::vector<WireCall> w{{MPI_INT, 1}, {MPI_INT, 1}, {MPI_INT, 1}, {MPI_DOUBLE, values}, {MPI_INT, 1}};
  // The flag sent just before tells the receivers whether a Y message follows; without a separate
  // Y they reuse X.
  if (d->Y != d->X) w.push_back({MPI_DOUBLE, values});
  for (const MRQ_StrArray *a : {d->names, d->aliases}) {
    w.push_back(count);
    w.push_back(count);
    w.push_back({MPI_CHAR, bytes(a)});
  }
  if (d->categorical) {
    w.push_back(count);
    for (int i = 0; i < d->p; i++) {
      w.push_back(count);
      w.push_back(count);
      w.push_back({MPI_CHAR, bytes(&d->cat_labels[i])});
    }
  }
  for (const MRQ_IntArray *a : {d->primary, d->secondary}) {
    // One character goes out for each list even when it is missing, so that the receivers know
    // whether to expect a count and values. An empty list still sends both, the second with length
    // 0.
    w.push_back({MPI_CHAR, 1});
    if (a) {
      w.push_back(count);
      w.push_back({MPI_INT, static_cast<int>(a->size)});
    }
  }
  return w;
}

void bcast_from_every_root(const Shape &shape, const std::string &what) {
  // The broadcast is collective, so every rank has to run through the same roots in the same
  // order. The checks in this loop therefore record a failure and go on, since a rank that left
  // early would keep the others waiting.
  for (int root = 0; root < nprocs(); root++) {
    MRQ_Data *want = sample_data(shape);
    // Only the root starts with a data set; the other ranks pass a null pointer and receive a new
    // record through it.
    MRQ_Data *d = rank() == root ? sample_data(shape) : nullptr;
    MRQ_Data *before = d;
    // Drops the calls recorded in the round before, so that the comparison below covers this
    // broadcast alone.
    wire.clear();
    MRQ_Data_MPI_Bcast(&d, root, MPI_COMM_WORLD);
    const std::string at = what + numbered(" from root ", root);
    EXPECT_TRUE(d != nullptr) << at + ": no data set";
    if (d == nullptr) continue;
    EXPECT_TRUE(rank() != root || d == before) << at + ": the root's record replaced";
    expect_equal(d, want, at);
    EXPECT_TRUE(wire == expected_wire(want)) << at + ": wire sequence";
    // The root keeps its sample labels, and the expected data set has them too, so only the
    // receivers are checked for their absence.
    EXPECT_TRUE(rank() == root || d->sample_labels == nullptr) << at + ": sample labels sent";
    MRQ_Data_delete(d);
    MRQ_Data_delete(want);
  }
}

}  // namespace

TEST(DataBcast, EveryRankEndsWithTheRootsDataSet) {
  bcast_from_every_root({5, 4, true, true, true, true}, "Y distinct, categorical, both key lists");
  bcast_from_every_root({3, 2, false, false, false, false}, "Y is X, no annotations");
  bcast_from_every_root({6, 3, false, true, false, true}, "secondary key list only");
  // With no nodes and no samples the primary list exists but is empty, which must arrive as an
  // empty list and not as a missing one.
  bcast_from_every_root({0, 0, false, false, true, false}, "empty data set");
}
