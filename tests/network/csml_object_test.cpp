/*
 * Checks the drawing attributes and the property list that nodes and edges carry in a CSMLObject.
 * Colours that were not set stay null and their text is worked out from the object's type, so the
 * tests look at both the fields and the texts. Properties keep the order in which they were added,
 * which lets one printed line stand for the whole list. Output is caught through printed() and log
 * messages through logged(); where both matter, the first runs inside the second.
 */
#include "network/csml_object.h"

#include <gtest/gtest.h>

#include <string>

#include "core/key_objects.h"
#include "core/key_values.h"
#include "core/object.h"
#include "core/type_table.h"
#include "network/edge.h"
#include "network/node.h"
#include "support/log_capture.h"
#include "support/print_capture.h"

namespace {

// The return value is built from buf before buf goes out of scope, so callers get a string of
// their own and can compare it with a literal.
std::string fill_expr(const CSMLObject *obj) {
  char buf[COLOR_EXPR_SIZE];
  CSMLObject_get_fill_color_expr(obj, buf);
  return buf;
}

std::string line_expr(const CSMLObject *obj) {
  char buf[COLOR_EXPR_SIZE];
  CSMLObject_get_line_color_expr(obj, buf);
  return buf;
}

TEST(CSMLObject, DefaultColourTextsByType) {
  struct Case {
    int type;
    const char *fill, *line;
  };
  // Type 2 is blue for both fill and line. The other types listed, including 7, share a fully
  // transparent fill and an opaque black line.
  const Case cases[] = {{0, "0 0 0 0", "0 0 0 255"},
                        {2, "0 0 255 255", "0 0 255 255"},
                        {3, "0 0 0 0", "0 0 0 255"},
                        {7, "0 0 0 0", "0 0 0 255"}};
  for (const Case &c : cases) {
    CSMLObject *obj = CSMLObject_new();
    CSMLObject_set_type(obj, c.type);
    EXPECT_EQ(fill_expr(obj), c.fill) << "type " << c.type;
    EXPECT_EQ(line_expr(obj), c.line) << "type " << c.type;
    // Alpha 400 is clamped to 255 in the text. The line colour has to stay at its default, because
    // fill and line are set separately.
    CSMLObject_set_fill_color_RGB(obj, 1, 2, 3, 400);  // a set colour wins over the default
    EXPECT_EQ(fill_expr(obj), "1 2 3 255");
    EXPECT_EQ(line_expr(obj), c.line);
    CSMLObject_delete(obj);
  }
}

TEST(CSMLObject, DefaultsOfNewObjectsNodesAndEdges) {
  CSMLObject *obj = CSMLObject_new();
  MRQ_Node *node = MRQ_Node_new("g1", "G1");
  // One node serves as both ends, which is enough to look at the defaults of an edge.
  MRQ_Edge *edge = MRQ_Edge_new(node, node);
  struct Case {
    const char *what;
    const CSMLObject *obj;
    int type, cso;
    double width, height, line_width;
  };
  const Case cases[] = {{"object", obj, 0, 0, 100, 30, 1.0},
                        {"node", MRQ_Node_get_CSMLObject(node), 2, 1, 10, 10, 2.0},
                        {"edge", MRQ_Edge_get_CSMLObject(edge), 3, 0, 100, 30, 1.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CSMLObject_get_type(c.obj), c.type);
    EXPECT_EQ(CSMLObject_get_CSO_type(c.obj), c.cso);
    EXPECT_EQ(CSMLObject_get_width(c.obj), c.width);
    EXPECT_EQ(CSMLObject_get_height(c.obj), c.height);
    EXPECT_EQ(CSMLObject_get_line_width(c.obj), c.line_width);
    EXPECT_EQ(CSMLObject_get_position_x(c.obj), 0.0);
    EXPECT_EQ(CSMLObject_get_position_y(c.obj), 0.0);
    EXPECT_EQ(CSMLObject_get_depth(c.obj), 0);
    EXPECT_EQ(CSMLObject_get_visible(c.obj), 1);
    EXPECT_EQ(CSMLObject_num_properties(c.obj), 0u);
    // A null colour is what marks the default as still in force; storing a default here would
    // freeze it when the type changes later.
    EXPECT_EQ(c.obj->fill_color, nullptr);
    EXPECT_EQ(c.obj->line_color, nullptr);
  }
  EXPECT_STREQ(CSMLObject_get_CSO_type_name(MRQ_Node_get_CSMLObject(node)), "cso30:c:mRNA");
  EXPECT_EQ(MRQ_Node_get_size(node), 10.0);
  char buf[COLOR_EXPR_SIZE];
  MRQ_Node_get_color_expr(node, buf);
  EXPECT_STREQ(buf, "0 0 255 255");
  MRQ_Node_get_line_color_expr(node, buf);
  EXPECT_STREQ(buf, "0 0 255 255");
  MRQ_Edge_get_color_expr(edge, buf);
  EXPECT_STREQ(buf, "0 0 0 255");
  // The edge was built on the node, so it is deleted first.
  MRQ_Edge_delete(edge);
  MRQ_Node_delete(node);
  CSMLObject_delete(obj);
}

TEST(CSMLObject, DepthCapAndResizeAboutTheCentre) {
  CSMLObject *obj = CSMLObject_new();
  // The cap works upwards only: 5000 becomes 1000, while -3 is kept.
  CSMLObject_set_depth(obj, 5000);
  EXPECT_EQ(CSMLObject_get_depth(obj), 1000);
  CSMLObject_set_depth(obj, -3);
  EXPECT_EQ(CSMLObject_get_depth(obj), -3);
  // The position is a corner, so it moves by half of what the size loses. From 100 x 30 at 0, 0
  // the new corner is (100 - 50) / 2 = 25 and (30 - 10) / 2 = 10, which leaves the centre at 50,
  // 15.
  CSMLObject_set_size_move(obj, 50, 10);
  EXPECT_EQ(CSMLObject_get_position_x(obj), 25.0);
  EXPECT_EQ(CSMLObject_get_position_y(obj), 10.0);
  EXPECT_EQ(CSMLObject_get_width(obj), 50.0);
  EXPECT_EQ(CSMLObject_get_height(obj), 10.0);
  CSMLObject_set_size_move(obj, 7.5, 10);  // not truncated
  EXPECT_EQ(CSMLObject_get_width(obj), 7.5);
  CSMLObject_delete(obj);
}

// A new object has no property list at all, and each query must cope with that: searches give -1,
// pointers null, and the int getters the caller's fallback of 7.
TEST(CSMLObject, PropertiesWithoutAListAnswerEmpty) {
  CSMLObject *obj = CSMLObject_new();
  EXPECT_EQ(CSMLObject_find_property(obj, "a"), -1);
  EXPECT_EQ(CSMLObject_get_property(obj, "a"), nullptr);
  EXPECT_EQ(CSMLObject_get_property_key(obj, 0), nullptr);
  EXPECT_EQ(CSMLObject_get_property_int(obj, "a", 7), 7);
  EXPECT_EQ(CSMLObject_get_property_int_at(obj, 0, 7), 7);
  EXPECT_EQ(CSMLObject_fprint_property_value(obj, "a", stderr), 0);
  EXPECT_EQ(printed([&](FILE *fp) { CSMLObject_fprint_properties(obj, fp); }), "");
  CSMLObject *dst = CSMLObject_new();
  // Copying from an object without a list must empty the target, not leave its old entry behind.
  CSMLObject_add_property_int(dst, "old", 1);
  CSMLObject_copy_properties(dst, obj);
  EXPECT_EQ(CSMLObject_num_properties(dst), 0u);
  CSMLObject_delete(dst);
  CSMLObject_delete(obj);
}

TEST(CSMLObject, PropertiesAddSetCopyAndClone) {
  CSMLObject *obj = CSMLObject_new();
  CSMLObject_add_property_int(obj, "n", 1);
  CSMLObject_add_property_string(obj, "s", "12");
  // Setting a key that is not there adds it at the end, while setting "n" again replaces the value
  // in place. The printed order is therefore n, s, score.
  CSMLObject_set_property_double(obj, "score", 0.25);
  CSMLObject_set_property_int(obj, "n", 4);
  EXPECT_EQ(printed([&](FILE *fp) { CSMLObject_fprint_properties(obj, fp); }), "n=4, s=12, score=0.250000");
  // The two int getters differ on a string value: by key, "12" is not an int and gives the
  // fallback -1; by index, the text is converted to 12.
  EXPECT_EQ(CSMLObject_get_property_int(obj, "s", -1), -1);
  EXPECT_EQ(CSMLObject_get_property_int_at(obj, 1, -1), 12);
  EXPECT_EQ(CSMLObject_get_property_type(obj, 2), MRQ_TYPE_DOUBLE);
  EXPECT_EQ(printed([&](FILE *fp) { CSMLObject_fprint_property_value(obj, "score", fp); }), "0.250000");

  CSMLObject_set_fill_color_RGB(obj, 9, 8, 7, 6);
  CSMLObject *copy = CSMLObject_clone(obj);
  // Both the colour and a property of the source change after cloning, so a clone that shared
  // either would show the new values.
  CSMLObject_set_fill_color_RGB(obj, 0, 0, 0, 0);
  CSMLObject_set_property_int(obj, "n", 5);
  EXPECT_EQ(fill_expr(copy), "9 8 7 6");
  EXPECT_EQ(CSMLObject_get_property_int(copy, "n", -1), 4);

  CSMLObject *dst = CSMLObject_new();
  CSMLObject_add_property_int(dst, "gone", 1);
  CSMLObject_copy_properties(dst, obj);
  EXPECT_EQ(printed([&](FILE *fp) { CSMLObject_fprint_properties(dst, fp); }), "n=5, s=12, score=0.250000");

  // The target already holds n, s and score at 0 to 2, so a lands at 3 and b at 4. The parsed list
  // is deleted before the lookup, which means the appended entries must outlive it.
  MRQ_KeyValues *kv = MRQ_KeyValues_parse("a=x,b=y");
  CSMLObject_append_properties_KeyValues(dst, kv);
  MRQ_KeyValues_delete(kv);
  EXPECT_EQ(CSMLObject_find_property(dst, "b"), 4);
  CSMLObject_set_properties(dst, nullptr);
  EXPECT_EQ(CSMLObject_num_properties(dst), 0u);
  for (CSMLObject *o : {obj, copy, dst}) CSMLObject_delete(o);
}

TEST(CSMLObject, AnnotationShowsEscapedTextAndLogsAMissingText) {
  CSMLObject *obj = CSMLObject_new();
  CSMLObject_set_position(obj, 1.5, 2);
  std::string body;
  // The inner capture takes the element text and the outer one the log. Without a property list a
  // missing text is no event, so the log stays empty.
  EXPECT_EQ(logged([&] { body = printed([&](FILE *fp) { CSMLObject_put_CSML(obj, fp); }); }), "");
  EXPECT_NE(body.find("fillColor=\"0 0 0 0\""), std::string::npos);
  EXPECT_NE(body.find("x=\"1.500000\" y=\"2.000000\""), std::string::npos);
  EXPECT_NE(body.find("size=\"100.000000 30.000000\" "), std::string::npos);
  EXPECT_NE(body.find("visible=\"true\"></fig:textArea>\n"), std::string::npos);

  // Once a list exists but has no "text" key, writing the element logs a line.
  CSMLObject_add_property_int(obj, "other", 1);
  EXPECT_EQ(logged([&] { printed([&](FILE *fp) { CSMLObject_put_CSML(obj, fp); }); }), "NULL!\n");
  CSMLObject_add_property_string(obj, "text", "a<b & \"c\"");
  CSMLObject_set_fill_color_RGB(obj, 1, 2, 3, 4);
  EXPECT_EQ(logged([&] { body = printed([&](FILE *fp) { CSMLObject_put_CSML(obj, fp); }); }), "");
  EXPECT_NE(body.find(">a&lt;b &amp; &quot;c&quot;</fig:textArea>"), std::string::npos);
  EXPECT_NE(body.find("fillColor=\"1 2 3 4\""), std::string::npos);
  CSMLObject_delete(obj);
}

TEST(CSMLObject, CheckValidity) {
  CSMLObject *obj = CSMLObject_new();
  EXPECT_EQ(logged([&] { CSMLObject_check_validity(obj); }), "CSMLObject_check_validity(): NULL\n");
  // The check tells a missing list, logged as NULL, from a list with entries, which it logs one by
  // one with key and type.
  CSMLObject_add_property_int(obj, "k", 1);
  EXPECT_EQ(logged([&] { CSMLObject_check_validity(obj); }),
            "[0] key=k\n[0] type=1\nCSMLObject_check_validity(): Validated\n");
  CSMLObject_delete(obj);
}

}  // namespace
