/*
 * Checks the data set itself: element access, name lookup, cloning, metadata, node lists read from
 * files, discretizing and appending. Values are stored node by node, n samples in a row, and Y is
 * either the same pointer as X or a separate array; several tests depend on that difference.
 * Copies are tested by deleting the source before or after the result is used, so shared memory
 * would show up. Calls that end the process run in child processes, which leave the test's own
 * objects as they were.
 */
#include "data/data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/key_values.h"
#include "core/log.h"
#include "core/type_table.h"
#include "reader_test_support.h"

namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

// A data set of the given names and node-major values.
MRQ_Data *make_data(const std::vector<std::string> &names, int n, const std::vector<double> &values) {
  // MRQ_Data_new() supplies the names and aliases lists, which are filled below. The caller passes
  // names.size() * n values, all samples of the first node first.
  MRQ_Data *d = MRQ_Data_new();
  d->n = n;
  d->p = static_cast<int>(names.size());
  // The extra byte keeps the request above zero when there are no values, since malloc(0) may
  // return null.
  d->X = static_cast<double *>(malloc(values.size() * sizeof(double) + 1));
  std::copy(values.begin(), values.end(), d->X);
  // One array for both roles. Tests that need a separate response overwrite this pointer, which
  // leaks nothing because X still holds the array.
  d->Y = d->X;
  for (const std::string &name : names) {
    MRQ_StrArray_add_copy(d->names, name.c_str());
    MRQ_StrArray_add_copy(d->aliases, ("alias_" + name).c_str());
  }
  return d;
}

// The braces pick the vector's range constructor, as pointers do not convert to double: row 1 with
// n = 2 copies X[2] and X[3].
std::vector<double> row(const MRQ_Data *d, int i) { return {d->X + i * d->n, d->X + (i + 1) * d->n}; }

class DataTest : public ScratchFiles {};

TEST_F(DataTest, AccessorsAndNameLookup) {
  MRQ_Data *d = make_data({"g1", "g2", "g1"}, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(MRQ_Data_nodes(d), 3);
  EXPECT_EQ(MRQ_Data_samples(d), 2);
  EXPECT_STREQ(MRQ_Data_get_name(d, 1), "g2");
  EXPECT_STREQ(MRQ_Data_get_alias(d, 1), "alias_g2");
  // Indexes outside 0..p-1 give null instead of ending the process.
  EXPECT_EQ(MRQ_Data_get_name(d, 3), nullptr);
  EXPECT_EQ(MRQ_Data_get_name(d, -1), nullptr);
  EXPECT_EQ(MRQ_Data_get_alias(d, 3), nullptr);
  // (sample, node) and (node, sample) orders.
  EXPECT_EQ(MRQ_Data_get_value(d, 0, 1), 3);
  // The argument order differs between accessors. MRQ_Data_value() takes the sample first, so (1,
  // 2) reads X[2 * 2 + 1] = 6.
  EXPECT_EQ(MRQ_Data_value(d, 1, 2), 6);
  // Here the node comes first: (1, 0) reads X[1 * 2 + 0] = 3. Swapping the arguments would read 2.
  EXPECT_EQ(MRQ_Data_value_X(d, 1, 0), 3);
  // Sample first again, so the same (1, 0) now reads Y[1] = 2.
  EXPECT_EQ(MRQ_Data_get_value_Y(d, 1, 0), 2);
  EXPECT_EQ(MRQ_Data_value_Y(d, 2, 1), 6);
  // Two nodes are called g1; the lookup returns the first. Names must match exactly, so the
  // trailing space below finds nothing.
  EXPECT_EQ(MRQ_Data_find_name(d, "g1"), 0);
  EXPECT_EQ(MRQ_Data_find_name(d, "g2"), 1);
  EXPECT_EQ(MRQ_Data_find_name(d, "g1 "), -1);
  MRQ_Data_delete(d);
}

TEST_F(DataTest, CloneIsIndependentAndKeepsSharedResponse) {
  MRQ_Data *d = make_data({"a", "b"}, 2, {1, 2, 3, 4});
  d->primary = MRQ_IntArray_new();
  MRQ_IntArray_add(d->primary, 7);
  MRQ_IntArray_add(d->primary, 8);
  d->sample_labels = MRQ_StrArray_new();
  MRQ_StrArray_add_copy(d->sample_labels, "s1");
  MRQ_StrArray_add_copy(d->sample_labels, "s2");
  MRQ_Data_add_meta_data(d, "k", "v");
  MRQ_Data *c = MRQ_Data_clone(d);
  // The source goes before the clone is inspected, so any pointer still shared with it would
  // dangle.
  MRQ_Data_delete(d);

  // The clone must share one array between X and Y as the source did, instead of making two equal
  // copies.
  EXPECT_EQ(c->Y, c->X);
  EXPECT_EQ(row(c, 1), (std::vector<double>{3, 4}));
  EXPECT_STREQ(MRQ_Data_get_alias(c, 1), "alias_b");
  EXPECT_EQ(ints(c->primary), (std::vector<int>{7, 8}));
  EXPECT_EQ(c->secondary, nullptr);
  EXPECT_STREQ(MRQ_StrArray_get(c->sample_labels, 1), "s2");
  // Metadata was set on the source but is not cloned; a caller who needs it has to add it again.
  EXPECT_EQ(c->meta, nullptr);
  EXPECT_EQ(c->cat_labels, nullptr);
  MRQ_Data_delete(c);
}

TEST_F(DataTest, CloneCopiesSeparateResponse) {
  MRQ_Data *d = make_data({"a"}, 2, {1, 2});
  d->Y = static_cast<double *>(malloc(2 * sizeof(double)));
  d->Y[0] = 9;
  d->Y[1] = 8;
  MRQ_Data *c = MRQ_Data_clone(d);
  // A response apart from X must stay apart, and be a new array, not the source's.
  EXPECT_NE(c->Y, c->X);
  EXPECT_NE(c->Y, d->Y);
  EXPECT_EQ(c->Y[0], 9);
  EXPECT_EQ(c->Y[1], 8);
  MRQ_Data_delete(d);
  MRQ_Data_delete(c);
}

TEST_F(DataTest, MetaDataAndAttributesAreCopiedAndAppended) {
  MRQ_Data *d = make_data({"a"}, 2, {1, 2});
  MRQ_Data_add_meta_data(d, "version", "1.0");
  // Adding a key again appends an entry instead of replacing the old one, so both versions stay,
  // in the order they were added.
  MRQ_Data_add_meta_data(d, "version", "2.0");
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("x=1,y=2");
  MRQ_Data_set_meta_data_kv(d, kv);
  // The parsed pairs are freed before the entries are read, which proves that the set holds its
  // own copies.
  MRQ_KeyValues_delete(kv);
  // Two version entries plus x and y make four, with y at index 3.
  ASSERT_EQ(MRQ_KeyValues_size(d->meta), 4u);
  EXPECT_STREQ(static_cast<const char *>(MRQ_KeyValues_get_value(d->meta, 0)), "1.0");
  EXPECT_STREQ(static_cast<const char *>(MRQ_KeyValues_get_value(d->meta, 1)), "2.0");
  EXPECT_STREQ(MRQ_KeyValues_get_key(d->meta, 3), "y");

  MRQ_StrArray *values = MRQ_StrArray_new();
  MRQ_StrArray_add_copy(values, "t1");
  MRQ_StrArray_add_copy(values, "t2");
  MRQ_Data_add_attributes(d, "time", values);
  MRQ_StrArray_delete_all(values);
  // The attribute value is a whole list, so its stored type tag has to say so; the list is read
  // through a cast just below.
  ASSERT_EQ(MRQ_KeyValues_get_type(d->attributes, 0), MRQ_TYPE_StrArray);
  const auto *stored = static_cast<const MRQ_StrArray *>(MRQ_KeyValues_get(d->attributes, "time"));
  EXPECT_STREQ(MRQ_StrArray_get(stored, 1), "t2");
  MRQ_Data_delete(d);
}

TEST_F(DataTest, NodeSetFileSelectsInOrderOfFirstAppearance) {
  MRQ_Data *d = make_data({"g1", "g2", "g3", "g4"}, 1, {1, 2, 3, 4});
  // Covers line endings and near misses. A tab ends the name and a final \r is dropped, also on
  // the last line without \n. A trailing space stays, so "g1 " is not found.
  const std::string path = file("set.txt", "g3\tx\ng1\r\nnope\ng3\ng1 \ng4\r");
  MRQ_IntArray *sel = MRQ_IntArray_new();
  MRQ_IntArray_add(sel, 3);  // already selected before the read
  testing::internal::CaptureStderr();
  MRQ_Data_read_node_set_file(d, sel, path.c_str(), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  // Node 3 was there from the start, g3 adds 2 and g1 adds 0. The second g3, and g4 which was
  // already selected, bring warnings and no new entry.
  EXPECT_EQ(ints(sel), (std::vector<int>{3, 2, 0}));
  EXPECT_THAT(log, HasSubstr("WARNING: not found: nope\n"));
  EXPECT_THAT(log, HasSubstr("WARNING: duplication detected: g3\n"));
  EXPECT_THAT(log, HasSubstr("WARNING: not found: g1 \n"));
  EXPECT_THAT(log, HasSubstr("WARNING: duplication detected: g4\n"));
  MRQ_IntArray_delete(sel);

  // Column 1 of a file with two columns.
  sel = MRQ_IntArray_new();
  MRQ_Data_read_node_set_file(d, sel, file("col.txt", "x\tg2\ny\tg4\n").c_str(), 1);
  EXPECT_EQ(ints(sel), (std::vector<int>{1, 3}));
  MRQ_IntArray_delete(sel);
  MRQ_Data_delete(d);
}

TEST_F(DataTest, NodeSetFileErrors) {
  MRQ_Data *d = make_data({"g1"}, 1, {1});
  MRQ_IntArray *sel = MRQ_IntArray_new();
  // An empty line has no column 0, so it ends the process instead of being skipped.
  const std::string blank = file("blank.txt", "g1\n\ng1\n");
  EXPECT_EXIT(MRQ_Data_read_node_set_file(d, sel, blank.c_str(), 0), ExitedWithCode(1),
              HasSubstr("ERROR: MRQ_Data: node selection: index out of range :0\n"));
  const std::string one = file("one.txt", "g1\n");
  EXPECT_EXIT(MRQ_Data_read_node_set_file(d, sel, one.c_str(), 1), ExitedWithCode(1),
              HasSubstr("ERROR: MRQ_Data: node selection: index out of range :1\n"));
  // A negative column is refused by the same range check as one past the last field.
  EXPECT_EXIT(MRQ_Data_read_node_set_file(d, sel, one.c_str(), -1), ExitedWithCode(1),
              HasSubstr("index out of range :-1\n"));
  // path() only names a file in the scratch folder; nothing is written there, so opening it must
  // fail.
  const std::string missing = path("missing.txt");
  EXPECT_EXIT(MRQ_Data_read_node_set_file(d, sel, missing.c_str(), 0), ExitedWithCode(1),
              HasSubstr("ERROR: cannot open file: " + missing + "\n"));
  // A folder opens for reading but cannot be read: not an empty list.
  EXPECT_EXIT(MRQ_Data_read_node_set_file(d, sel, dir_.c_str(), 0), ExitedWithCode(1),
              HasSubstr("ERROR: Cannot read the gene list file: " + dir_.string() + "\n"));
  MRQ_IntArray_delete(sel);
  MRQ_Data_delete(d);
}

// Reference: equal-width bins between the row's exact extremes, value on a
// boundary in the upper bin, the largest value in the last bin.
std::vector<double> reference_codes(const std::vector<double> &v, int k) {
  const double lo = *std::min_element(v.begin(), v.end());
  const double hi = *std::max_element(v.begin(), v.end());
  std::vector<double> codes;
  for (double x : v) {
    // Counts the thresholds that x has reached and stops at k - 1, so the maximum stays in the
    // last bin. For {0, 1, 2, 3} and k = 3 the thresholds are 1 and 2, which gives codes 0, 1, 2,
    // 2.
    int c = 0;
    while (c < k - 1 && x >= lo + (c + 1) * (hi - lo) / k) c++;
    codes.push_back(c);
  }
  return codes;
}

TEST_F(DataTest, DiscretizeIntoEqualWidthCategories) {
  // Values chosen away from bin boundaries, so the reference's direct
  // thresholds agree with accumulated ones.
  const std::vector<double> r0 = {0, 1, 2, 3};
  const std::vector<double> r1 = {2, 2, 2, 2};
  const std::vector<double> r2 = {0.12, 0.47, 0.91, 0.33};  // all within (0, 1)
  const std::vector<double> r3 = {-3.5, 7.25, 1.1, -0.4};
  std::vector<double> all;
  for (const auto *r : {&r0, &r1, &r2, &r3}) all.insert(all.end(), r->begin(), r->end());
  MRQ_Data *d = make_data({"a", "b", "c", "d"}, 4, all);
  testing::internal::CaptureStderr();
  MRQ_Data_discretize(d, 3);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "MRQ_Data: discretizaing ... (categories = 3)\nMRQ_Data:   finished.\n");
  EXPECT_EQ(d->categorical, 1);
  EXPECT_EQ(row(d, 0), (std::vector<double>{0, 1, 2, 2}));
  // A flat row has bins of width zero, so each threshold equals the value and the rule gives the
  // last code, 2.
  EXPECT_EQ(row(d, 1), (std::vector<double>{2, 2, 2, 2}));
  EXPECT_EQ(row(d, 2), reference_codes(r2, 3));
  // The row runs from 0.12 to 0.91, so the thresholds are about 0.383 and 0.647: 0.47 gets code 1
  // and 0.33 stays at 0.
  EXPECT_EQ(row(d, 2), (std::vector<double>{0, 1, 2, 0}));
  EXPECT_EQ(row(d, 3), reference_codes(r3, 3));
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(MRQ_StrArray_size(&d->cat_labels[i]), 3u);
    // Codes count from 0 and labels from 1, so code 0 is named Cat_1.
    EXPECT_STREQ(MRQ_StrArray_get(&d->cat_labels[i], 0), "Cat_1");
    EXPECT_STREQ(MRQ_StrArray_get(&d->cat_labels[i], 2), "Cat_3");
  }
  MRQ_Data_delete(d);

  // With one category there is no inner threshold, and all values get code 0.
  MRQ_Data *single = make_data({"a"}, 3, {0.5, 9, -2});
  testing::internal::CaptureStderr();
  MRQ_Data_discretize(single, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(row(single, 0), (std::vector<double>{0, 0, 0}));
  EXPECT_STREQ(MRQ_StrArray_get(&single->cat_labels[0], 0), "Cat_1");
  MRQ_Data_delete(single);
}

TEST_F(DataTest, DiscretizeRefusesConvertedData) {
  MRQ_Data *d = make_data({"a"}, 2, {1, 2});
  // A Y apart from X is what marks a set as already converted, and that is what the call refuses.
  d->Y = static_cast<double *>(calloc(2, sizeof(double)));
  EXPECT_EXIT(
      MRQ_Data_discretize(d, 2), ExitedWithCode(1),
      HasSubstr("ERROR: MRQ_Data_discretize(): call this before converting for the dynamic model.\n"));
  MRQ_Data_delete(d);
}

TEST_F(DataTest, AppendAddsOnlyNewNames) {
  MRQ_Data *dst = make_data({"a", "b"}, 2, {1, 2, 3, 4});
  MRQ_Data *src = make_data({"b", "c", "c", "d"}, 2, {30, 40, 50, 60, 70, 80, 90, 100});
  // b already exists and c occurs twice in the source. Only the first c, {50, 60}, and d are
  // added, so the result is 2, the number of new nodes.
  EXPECT_EQ(MRQ_Data_append(dst, src), 2);
  EXPECT_EQ(dst->p, 4);
  EXPECT_EQ(dst->Y, dst->X);
  EXPECT_STREQ(MRQ_Data_get_name(dst, 2), "c");
  EXPECT_STREQ(MRQ_Data_get_alias(dst, 3), "alias_d");
  EXPECT_EQ(row(dst, 1), (std::vector<double>{3, 4}));
  EXPECT_EQ(row(dst, 2), (std::vector<double>{50, 60}));
  EXPECT_EQ(row(dst, 3), (std::vector<double>{90, 100}));

  // Appending the same source again finds all its names present, so it returns 0 and changes
  // nothing.
  EXPECT_EQ(MRQ_Data_append(dst, src), 0);
  EXPECT_EQ(dst->p, 4);
  EXPECT_EQ(row(dst, 3), (std::vector<double>{90, 100}));
  MRQ_Data_delete(src);

  MRQ_Data *other = make_data({"z"}, 3, {1, 2, 3});
  testing::internal::CaptureStderr();
  // Rows of 3 samples cannot join rows of 2. This is a warning and -1, not an exit, and the
  // destination keeps its 4 nodes.
  EXPECT_EQ(MRQ_Data_append(dst, other), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: MRQ_Data_append(): Num. of samples not consisitent.\n           2 vs 3.\n");
  EXPECT_EQ(dst->p, 4);
  MRQ_Data_delete(other);
  MRQ_Data_delete(dst);
}

TEST_F(DataTest, AppendKeepsSeparateResponseAndCategoryLabels) {
  MRQ_Data *dst = make_data({"a"}, 2, {1, 2});
  dst->Y = static_cast<double *>(malloc(2 * sizeof(double)));
  dst->Y[0] = -1;
  dst->Y[1] = -2;
  MRQ_Data *src = make_data({"b"}, 2, {3, 4});
  src->Y = static_cast<double *>(malloc(2 * sizeof(double)));
  src->Y[0] = -3;
  src->Y[1] = -4;
  EXPECT_EQ(MRQ_Data_append(dst, src), 1);
  ASSERT_NE(dst->Y, dst->X);
  // Y must grow along with X, with the new node's response behind the old one.
  EXPECT_EQ(std::vector<double>(dst->Y, dst->Y + 4), (std::vector<double>{-1, -2, -3, -4}));
  EXPECT_EQ(row(dst, 1), (std::vector<double>{3, 4}));
  MRQ_Data_delete(src);
  MRQ_Data_delete(dst);

  // A categorical set keeps one label list per node after an append.
  MRQ_Data *cat = make_data({"a"}, 2, {0, 1});
  testing::internal::CaptureStderr();
  MRQ_Data_discretize(cat, 2);
  MRQ_Data *more = make_data({"b", "c"}, 2, {5, 6, 7, 8});
  MRQ_Data_discretize(more, 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(MRQ_Data_append(cat, more), 2);
  // Node 2 is the appended c. It needs a label list because deleting the set goes through one list
  // per node.
  EXPECT_STREQ(MRQ_StrArray_get(&cat->cat_labels[2], 1), "Cat_2");
  MRQ_Data_delete(more);
  // Both sets free their labels, so the appended lists must be copies; sharing them would free the
  // strings twice.
  MRQ_Data_delete(cat);
}

}  // namespace
