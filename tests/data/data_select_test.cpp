/*
 * Checks picking nodes and samples out of a data set, either in place or into a new set, and the
 * plain text dump. Node selections take 0-based indexes, given directly or found by looking up
 * names in files, and carry names, aliases and category labels along with the rows. Sample
 * selections take 1-based indexes and rebuild the columns. In both, the list sets the order, and a
 * repeated index repeats the data. Out-of-range indexes must end the process with code 1.
 */
#include "data/data_select.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data_builder.h"
#include "reader_test_support.h"
#include "support/print_capture.h"

namespace {

using testing::ExitedWithCode;

// The base class supplies file(), which writes a scratch file and returns its path for the tests
// that read node lists.
class DataSelect : public ScratchFiles {};

TEST_F(DataSelect, NodesByIndexInPlaceFollowTheList) {
  MRQ_Data *d = data_of({"a", "b", "c"}, {{1, 2}, {3, 4}, {5, 6}});
  // Sized for 3 nodes by 2 samples. Afterwards Y must point at X again, so the in-place form does
  // not keep a separate response.
  d->Y = static_cast<double *>(malloc(6 * sizeof(double)));  // a distinct Y is dropped
  MRQ_IntArray *idx = int_list({2, 0});
  MRQ_Data_select_nodes_index(d, idx);
  EXPECT_EQ(d->p, 2);
  EXPECT_EQ(d->n, 2);
  EXPECT_EQ(rows_of(d->X, 2, 2), (Rows{{5, 6}, {1, 2}}));
  EXPECT_EQ(d->Y, d->X);
  EXPECT_EQ(strings(d->names), (Names{"c", "a"}));
  EXPECT_EQ(strings(d->aliases), (Names{"Ac", "Aa"}));
  // An index may repeat.
  MRQ_IntArray *twice = int_list({1, 1, 0});
  // Indexes refer to the set as it now stands, after the first selection: 0 is c and 1 is a. The
  // list is longer than the set, so p grows from 2 to 3 and the arrays must grow too.
  MRQ_Data_select_nodes_index(d, twice);
  EXPECT_EQ(rows_of(d->X, 3, 2), (Rows{{1, 2}, {1, 2}, {5, 6}}));
  MRQ_IntArray_delete(idx);
  MRQ_IntArray_delete(twice);
  MRQ_Data_delete(d);
}

TEST_F(DataSelect, CategoryLabelsFollowTheirNodes) {
  MRQ_Data *d = data_of({"a", "b"}, {{0, 1}, {1, 0}});
  d->categorical = 1;
  // One list per node, of different lengths, so a list attached to the wrong node shows up.
  d->cat_labels = MRQ_StrArray_new_ar(2);
  MRQ_StrArray_add_copy(&d->cat_labels[0], "lo");
  MRQ_StrArray_add_copy(&d->cat_labels[1], "x");
  MRQ_StrArray_add_copy(&d->cat_labels[1], "y");
  MRQ_IntArray *idx = int_list({1, 1, 0});
  MRQ_Data_select_nodes_index(d, idx);
  // Node 1 was picked twice and both copies need lists of their own: deleting the set frees the
  // list of each node, and shared strings would be freed twice.
  EXPECT_EQ(strings(&d->cat_labels[0]), (Names{"x", "y"}));
  EXPECT_EQ(strings(&d->cat_labels[1]), (Names{"x", "y"}));
  EXPECT_EQ(strings(&d->cat_labels[2]), (Names{"lo"}));
  MRQ_IntArray_delete(idx);
  MRQ_Data_delete(d);  // frees exactly p lists
}

TEST_F(DataSelect, NodesByIndexIntoANewSet) {
  MRQ_Data *d = data_of({"a", "b", "c"}, {{1, 2}, {3, 4}, {5, 6}});
  d->primary = int_list({1, 2});
  MRQ_IntArray *idx = int_list({2, 0});
  MRQ_Data *s = MRQ_Data_select_nodes_index_new(d, idx);
  EXPECT_EQ(rows_of(s->X, 2, 2), (Rows{{5, 6}, {1, 2}}));
  EXPECT_EQ(s->Y, s->X);
  EXPECT_EQ(strings(s->aliases), (Names{"Ac", "Aa"}));
  // The primary list holds node indexes of the source, which would point at other nodes after the
  // selection, so it is not carried over.
  EXPECT_EQ(s->primary, nullptr);
  EXPECT_EQ(d->p, 3);  // the source stays
  MRQ_Data_delete(s);
  // A distinct Y gives the selected rows of Y.
  d->Y = static_cast<double *>(malloc(6 * sizeof(double)));
  // Y holds 10..15 in node order, so nodes 2 and 0 must give {14, 15} and {10, 11}, apart from the
  // rows of X.
  for (int i = 0; i < 6; i++) d->Y[i] = 10 + i;
  s = MRQ_Data_select_nodes_index_new(d, idx);
  EXPECT_EQ(rows_of(s->Y, 2, 2), (Rows{{14, 15}, {10, 11}}));
  EXPECT_EQ(rows_of(s->X, 2, 2), (Rows{{5, 6}, {1, 2}}));
  MRQ_Data_delete(s);
  MRQ_IntArray_delete(idx);
  MRQ_Data_delete(d);
}

TEST_F(DataSelect, NodesFromFiles) {
  MRQ_Data *d = data_of({"a", "b", "c", "d"}, {{1}, {2}, {3}, {4}});
  MRQ_StrArray *paths = MRQ_StrArray_new();
  MRQ_StrArray_add_copy(paths, file("one.txt", "x\tc\ny\ta\n").c_str());
  MRQ_StrArray_add_copy(paths, file("two.txt", "z\ta\nw\td\n").c_str());
  testing::internal::CaptureStderr();
  // The last argument is the 0-based column with the names. The files add up in order: c and a
  // from the first, then d, because a is already selected and only causes a warning. The caller
  // owns the returned indexes.
  MRQ_IntArray *idx = MRQ_Data_select_nodes_files2(d, paths, 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ints(idx), (std::vector<int>{2, 0, 3}));
  EXPECT_EQ(strings(d->names), (Names{"c", "a", "d"}));
  EXPECT_EQ(rows_of(d->X, 3, 1), (Rows{{3}, {1}, {4}}));
  EXPECT_THAT(log, testing::HasSubstr("WARNING: duplication detected: a\n"));
  EXPECT_THAT(log, testing::EndsWith("Select nodes: Total 3 nodes.\n"));
  MRQ_IntArray_delete(idx);

  MRQ_Data_delete(d);

  // The first call cut its set down in place, so this form needs a fresh one; the path list is
  // used again unchanged.
  d = data_of({"a", "b", "c", "d"}, {{1}, {2}, {3}, {4}});
  testing::internal::CaptureStderr();
  MRQ_Data_select_nodes_files(d, paths, 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::EndsWith("Select nodes: Total 3 nodes.\n"));
  EXPECT_EQ(strings(d->names), (Names{"c", "a", "d"}));
  MRQ_StrArray_delete_all(paths);
  MRQ_Data_delete(d);
}

TEST_F(DataSelect, Samples) {
  struct Case {
    std::vector<int> idx;
    Rows expected;
  };
  // Indexes count from 1: {3, 2} turns {1, 2, 3} into {3, 2}. The last list has five entries for
  // three samples, so the result is wider than the source.
  const Case cases[] = {
      {{1, 1, 3}, {{1, 1, 3}, {4, 4, 6}}},
      {{3, 2}, {{3, 2}, {6, 5}}},
      {{}, {{1, 2, 3}, {4, 5, 6}}},  // an empty list changes nothing
      {{2, 2, 2, 2, 1}, {{2, 2, 2, 2, 1}, {5, 5, 5, 5, 4}}},
  };
  for (const Case &c : cases) {
    MRQ_Data *d = data_of({"a", "b"}, {{1, 2, 3}, {4, 5, 6}});
    MRQ_IntArray *idx = int_list(c.idx);
    MRQ_Data_select_samples(d, idx);
    EXPECT_EQ(rows_of(d->X, 2, d->n), c.expected);
    EXPECT_EQ(d->Y, d->X);
    MRQ_IntArray_delete(idx);
    MRQ_Data_delete(d);
  }
}

TEST_F(DataSelect, OutputDump) {
  MRQ_Data *d = data_of({"a", "b"}, {{1, 2.5}, {-3, 0}});
  // Each node is one line of name, alias and values, split by tabs, with six decimals and no
  // header.
  EXPECT_STREQ(printed([&](FILE *fp) { MRQ_Data_output(d, fp); }).c_str(),
               "a\tAa\t1.000000\t2.500000\nb\tAb\t-3.000000\t0.000000\n");
  MRQ_Data_delete(d);
}

TEST_F(DataSelect, BadIndexesEndTheProcess) {
  MRQ_init();
  struct Case {
    // Plain function pointers, which lambdas without captures convert to, let one table cover
    // calls with different signatures. The last lambda deletes the returned set to fit the void
    // result.
    void (*call)(MRQ_Data *, MRQ_IntArray *);
    std::vector<int> idx;
    const char *message;
  };
  // 0 is refused for samples, where valid indexes are 1..3, but accepted for nodes, where they are
  // 0..1. In {1, 0} and {0, 2} the bad entry follows a good one, so checking the first alone is
  // not enough.
  const Case cases[] = {
      {[](MRQ_Data *d, MRQ_IntArray *i) { MRQ_Data_select_samples(d, i); },
       {1, 0},
       "^ERROR: MRQ_Data: invalid sample index specified: 0$"},
      {[](MRQ_Data *d, MRQ_IntArray *i) { MRQ_Data_select_samples(d, i); },
       {4},
       "^ERROR: MRQ_Data: invalid sample index specified: 4$"},
      {[](MRQ_Data *d, MRQ_IntArray *i) { MRQ_Data_select_nodes_index(d, i); },
       {0, 2},
       "FATAL ERROR: MRQ_Data_select_nodes_index\\(\\): node index 2 out of range \\(2 nodes\\).\n"},
      {[](MRQ_Data *d, MRQ_IntArray *i) { MRQ_Data_delete(MRQ_Data_select_nodes_index_new(d, i)); },
       {-1},
       "FATAL ERROR: MRQ_Data_select_nodes_index_new\\(\\): node index -1 out of range \\(2 nodes\\).\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          MRQ_Data *d = data_of({"a", "b"}, {{1, 2, 3}, {4, 5, 6}});
          c.call(d, int_list(c.idx));
        },
        ExitedWithCode(1), c.message);
  }
}

}  // namespace
