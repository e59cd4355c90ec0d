/*
 * Writes small networks with the CSML writer or builds CSML text by hand, reads the text back and
 * compares nodes, edges, property types and log text with exact expectations. Most tests go
 * through read_into, which reads a stream while the log stream is diverted, so a result is a
 * network plus the messages logged on the way. Rejected text read from a stream gives a null
 * network and one error line; the same faults read through MRQ_CSML_read_file end the process, so
 * those cases run as death tests. Expected line numbers depend on the fixed layout that document
 * and fact produce, so an added line there shifts them.
 */
#include "network/csml_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/key_values.h"
#include "core/object.h"
#include "core/type_table.h"
#include "network/color.h"
#include "network/csml_writer.h"
#include "network/network.h"
#include "support/log_capture.h"
#include "support/print_capture.h"
#include "support/text_stream.h"

namespace {

// A document as the writer writes it (args as key=value text, NULL: defaults).
std::string written(MRQ_Network *net, const char *args = nullptr) {
  // With no args the writer receives a null kv, which is how a test asks for its default form.
  MRQ_KeyValues *kv = args ? MRQ_KeyValues_parse(args) : nullptr;
  std::string doc;
  // Two captures are nested: the inner one collects the document from the writer's stream, the
  // outer one swallows whatever the writer logs meanwhile. The logged text is dropped, so a test's
  // own log holds reader messages only.
  logged([&] { doc = printed([&](FILE *fp) { MRQ_CSML_write_fp(fp, net, kv); }); });
  MRQ_KeyValues_delete(kv);
  return doc;
}

// The network read from doc and what the reader logged.
struct Read {
  // Stays null when the reader rejects the document. The struct owns the network through a raw
  // pointer and can still be copied, so hand it on by pointer; a copy would delete the same
  // network twice.
  MRQ_Network *net = nullptr;
  std::string log;
  ~Read() {
    if (net) MRQ_Network_delete(net);
  }
};

// Fills r instead of returning it, which keeps one owner for the network. Use a fresh Read for
// each document: a second call would overwrite net without deleting the first network.
void read_into(const std::string &doc, Read *r) {
  FILE *fp = stream_of(doc);
  r->log = logged([&] { r->net = MRQ_CSML_read_fp(fp); });
  fclose(fp);
}

// Each edge as "parent->child" by node names, then its property keys with their
// value types.
std::vector<std::string> edges_of(const MRQ_Network *net) {
  // An edge with two properties gives, for example, "p1->p3 edgeScore:double EdgeType:int". Tests
  // compare whole strings in edge order, so the order of edges and of properties counts as much as
  // their content. Values are left out and need their own checks.
  std::vector<std::string> out;
  for (size_t k = 0; k < MRQ_Network_num_edges(net); k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(net, k);
    std::string s = std::string(MRQ_Edge_parent_name(e)) + "->" + MRQ_Edge_child_name(e);
    for (size_t i = 0; i < MRQ_Edge_get_property_size(e); i++)
      s += std::string(" ") + MRQ_Edge_get_property_key(e, i) + ":" +
           MRQ_Type_name(MRQ_Edge_get_property_type(e, i));
    out.push_back(s);
  }
  return out;
}

// Three genes with properties, positions, colours and sizes; two edges.
MRQ_Network *sample_network() {
  // The caller deletes the network. Values grow with the index so that mixed-up nodes show: node 1
  // gets position 21, 40.5, colour 10 20 30 201, size 13, rank 2 and weight 0.25.
  MRQ_Network *net = MRQ_Network_new();
  const char *names[] = {"p1", "p2", "p3"};
  const char *aliases[] = {"GeneA", "GeneB", "GeneC"};
  for (int i = 0; i < 3; i++) {
    MRQ_Node *node = MRQ_Node_new(names[i], aliases[i]);
    MRQ_Node_set_position(node, 10.5 * (i + 1), 20.25 * (i + 1));
    MRQ_Node_set_color(node, 10 * i, 20 * i, 30 * i, 200 + i);
    MRQ_Node_set_size(node, 12 + i);
    MRQ_KeyValues *props = MRQ_KeyValues_new();
    MRQ_KeyValues_put_int(props, "rank", i + 1);
    MRQ_KeyValues_put_double(props, "weight", 0.25 * i);
    MRQ_KeyValues_add_string(props, "note", "x y");
    MRQ_Node_set_properties(node, props);
    MRQ_Network_add_node(net, node);
  }
  // The primary score names the same key that both edges carry as a property, and the round trip
  // expects the name itself back too.
  MRQ_Network_set_primary_score(net, "edgeScore");
  MRQ_Edge *e = MRQ_Network_add_edge_index(net, 0, 2);
  MRQ_Edge_add_property_double(e, "edgeScore", -0.75);
  MRQ_Edge_add_property_int(e, "EdgeType", 1);
  MRQ_Edge_set_color(e, 255, 0, 0, 255);
  // This edge gets no colour, unlike the first one, so the tests can see which colour an
  // uncoloured edge reads back with.
  e = MRQ_Network_add_edge_index(net, 1, 2);
  MRQ_Edge_add_property_double(e, "edgeScore", 0.5);
  MRQ_Edge_add_property_int(e, "EdgeType", 0);
  return net;
}

// Covers the writer's default form, the one that keeps edge properties and colours. The source
// network stays alive to the end because node values are compared against it rather than against
// literals.
TEST(CSMLReader, FactFormRoundTrip) {
  MRQ_Network *net = sample_network();
  Read r;
  read_into(written(net), &r);
  // Fatal check, since the lines below use the network; the reader's log is printed to tell why it
  // is null.
  ASSERT_NE(r.net, nullptr) << r.log;
  EXPECT_EQ(r.log, "");
  EXPECT_STREQ(MRQ_Network_get_primary_score(r.net), "edgeScore");
  ASSERT_EQ(MRQ_Network_num_nodes(r.net), 3u);
  for (int i = 0; i < 3; i++) {
    const MRQ_Node *in = MRQ_Network_get_node(net, i), *out = MRQ_Network_get_node(r.net, i);
    EXPECT_STREQ(MRQ_Node_name(out), MRQ_Node_name(in));
    EXPECT_STREQ(MRQ_Node_alias(out), MRQ_Node_alias(in));
    EXPECT_DOUBLE_EQ(MRQ_Node_get_position_x(out), MRQ_Node_get_position_x(in));
    EXPECT_DOUBLE_EQ(MRQ_Node_get_position_y(out), MRQ_Node_get_position_y(in));
    EXPECT_DOUBLE_EQ(MRQ_Node_get_size(out), MRQ_Node_get_size(in));
    char want[64], fill[64], line[64];
    MRQ_Node_get_color_expr(in, want);
    MRQ_Node_get_color_expr(out, fill);
    MRQ_Node_get_line_color_expr(out, line);
    EXPECT_STREQ(fill, want);
    EXPECT_STREQ(line, want);  // the fill colour is both
    // The type is checked before the pointer is cast, because the object hands out an untyped
    // pointer and a wrong cast would read the bytes as another type.
    const MRQ_Object *rank = MRQ_Node_get_property(out, "rank");
    ASSERT_NE(rank, nullptr);
    EXPECT_EQ(MRQ_Object_type(rank), MRQ_TYPE_INT);
    EXPECT_EQ(*static_cast<const int *>(MRQ_Object_ptr(rank)), i + 1);
    const MRQ_Object *weight = MRQ_Node_get_property(out, "weight");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(MRQ_Object_type(weight), MRQ_TYPE_DOUBLE);
    EXPECT_DOUBLE_EQ(*static_cast<const double *>(MRQ_Object_ptr(weight)), 0.25 * i);
    const MRQ_Object *note = MRQ_Node_get_property(out, "note");
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(static_cast<const char *>(MRQ_Object_ptr(note)), "x y");
  }
  // relationType is not set by sample_network; it appears in the round trip ahead of the two
  // properties that were. Its text follows EdgeType: 1 gives "Type 1" and 0 gives "Type 0", as
  // checked below.
  const std::string types = " relationType:string edgeScore:double EdgeType:int";
  EXPECT_EQ(edges_of(r.net), (std::vector<std::string>{"p1->p3" + types, "p2->p3" + types}));
  const double scores[] = {-0.75, 0.5};
  const int kinds[] = {1, 0};
  for (size_t k = 0; k < 2; k++) {
    const MRQ_Edge *e = MRQ_Network_get_edge(r.net, k);
    // NAN is the fallback for a missing score. It compares unequal to everything, so an absent
    // property fails here instead of passing by chance.
    EXPECT_DOUBLE_EQ(MRQ_Edge_get_property_double(e, "edgeScore", NAN), scores[k]);
    EXPECT_EQ(*static_cast<int *>(MRQ_Edge_get_property_with_type(e, "EdgeType", MRQ_TYPE_INT)), kinds[k]);
    EXPECT_STREQ(
        static_cast<const char *>(MRQ_Edge_get_property_with_type(e, "relationType", MRQ_TYPE_STRING)),
        kinds[k] ? "Type 1" : "Type 0");
  }
  char color[64];
  MRQ_Edge_get_color_expr(MRQ_Network_get_edge(r.net, 0), color);
  EXPECT_STREQ(color, "255 0 0 255");
  // The edge written without a colour reads back as opaque black.
  MRQ_Edge_get_color_expr(MRQ_Network_get_edge(r.net, 1), color);
  EXPECT_STREQ(color, "0 0 0 255");
  MRQ_Network_delete(net);
}

// In this form only the end points survive. The edge strings carry no property suffix, and the
// first edge, red in the source network, comes back in the default black.
TEST(CSMLReader, ProcessFormKeepsTheEdgesWithoutProperties) {
  MRQ_Network *net = sample_network();
  Read r;
  read_into(written(net, "edge=process"), &r);
  ASSERT_NE(r.net, nullptr) << r.log;
  EXPECT_EQ(r.log, "");
  ASSERT_EQ(MRQ_Network_num_nodes(r.net), 3u);
  EXPECT_EQ(edges_of(r.net), (std::vector<std::string>{"p1->p3", "p2->p3"}));
  char color[64];
  MRQ_Edge_get_color_expr(MRQ_Network_get_edge(r.net, 0), color);
  EXPECT_STREQ(color, "0 0 0 255");
  MRQ_Network_delete(net);
}

TEST(CSMLReader, NamesWithMarkupCharactersAndUTF8ComeBack) {
  const char *names[] = {"a&b",
                         "<x>",
                         "q\"uote",
                         "it's",
                         "back\\slash\\",
                         "G\xC3\xA8ne\xE2\x86\x92\xCE\xB2",
                         "all &<>\"'\\ \xE6\x97\xA5"};
  const size_t n = sizeof names / sizeof names[0];
  MRQ_Network *net = MRQ_Network_new();
  for (size_t i = 0; i < n; i++) {
    // Aliases take the names in reverse order, so node 0 is paired with the last name. Apart from
    // the middle node, whose alias still has its prefix, a reader that swapped or mixed the two
    // attributes would give visibly different text.
    const std::string alias = std::string("alias ") + names[n - 1 - i];
    MRQ_Network_add_node(net, MRQ_Node_new(names[i], alias.c_str()));
    // Links consecutive nodes into a chain, so n nodes give n - 1 edges: 7 names, 6 edges. Every
    // name but the first and last is then referred to both as a parent and as a child.
    if (i > 0) MRQ_Network_add_edge_index(net, static_cast<int>(i - 1), static_cast<int>(i));
  }
  for (const char *form : {"edge=fact", "edge=process"}) {
    Read r;
    read_into(written(net, form), &r);
    ASSERT_NE(r.net, nullptr) << r.log;
    ASSERT_EQ(MRQ_Network_num_nodes(r.net), n);
    for (size_t i = 0; i < n; i++) {
      EXPECT_STREQ(MRQ_Network_node_name(r.net, static_cast<int>(i)), names[i]) << form;
      EXPECT_STREQ(MRQ_Network_node_alias(r.net, static_cast<int>(i)),
                   MRQ_Network_node_alias(net, static_cast<int>(i)))
          << form;
    }
    EXPECT_EQ(MRQ_Network_num_edges(r.net), n - 1) << form;
  }
  MRQ_Network_delete(net);
}

// A document of one entity with the given inner elements, then the given facts.
std::string document(const std::string &entity_inner, const std::string &facts = "") {
  return "<?xml version=\"1.0\"?>\n<csml:project>\n<csml:entitySet>\n<csml:entity id=\"e1\" name=\"A\">\n" +
         entity_inner + "</csml:entity>\n<csml:entity id=\"e2\">\n</csml:entity>\n</csml:entitySet>\n" +
         "<csml:factSet>\n" + facts + "</csml:factSet>\n</csml:project>\n";
}

std::string fact(const std::string &inner) {
  return "<csml:fact id=\"f\" type=\"cso30:f:DirectedRelation\">\n" + inner + "</csml:fact>\n";
}

const std::string kFromTo =
    "<csml:participant refID=\"e1\" type=\"from\"/>\n<csml:participant refID=\"e2\" type=\"to\"/>\n";

TEST(CSMLReader, PropertyTypesByName) {
  struct Case {
    const char *type_attr;
    int type;
  };
  // The value 42 is valid as a real, an integer and a string, so the type attribute alone decides
  // the result. Letter case in the type name must not matter, and a missing attribute means
  // string.
  const Case cases[] = {{" type=\"Real\"", MRQ_TYPE_DOUBLE},
                        {" type=\"REAL\"", MRQ_TYPE_DOUBLE},
                        {"", MRQ_TYPE_STRING},
                        {" type=\"string\"", MRQ_TYPE_STRING},
                        {" type=\"Integer\"", MRQ_TYPE_INT},
                        {" type=\"iNtEgEr\"", MRQ_TYPE_INT}};
  for (const Case &c : cases) {
    // The same element goes into the entity and into the fact, which checks that node and edge
    // properties follow one typing rule.
    const std::string property = std::string("<csml:property key=\"v\" value=\"42\"") + c.type_attr + "/>\n";
    Read r;
    read_into(document(property, fact(kFromTo + property)), &r);
    ASSERT_NE(r.net, nullptr) << r.log;
    const MRQ_Object *o = MRQ_Node_get_property(MRQ_Network_get_node(r.net, 0), "v");
    ASSERT_NE(o, nullptr) << c.type_attr;
    EXPECT_EQ(MRQ_Object_type(o), c.type) << c.type_attr;
    ASSERT_EQ(MRQ_Network_num_edges(r.net), 1u);
    EXPECT_EQ(MRQ_Edge_get_property_type(MRQ_Network_get_edge(r.net, 0), 0), c.type) << c.type_attr;
  }
  // A null type name stands for the absent attribute and must give the same default.
  EXPECT_EQ(MRQ_CSML_get_CSML_type(nullptr), MRQ_TYPE_STRING);
}

TEST(CSMLReader, EntityDetails) {
  // Missing colour fields take 0 0 255 255; the size is the first number; a
  // missing name is the id; probeID renames the node.
  Read r;
  read_into(
      document("<csml:position x=\"1.5\" y=\"-2\"/>\n<fig:geneEntity fillColor=\"7 8\" size=\"33.9 5\"/>\n"
               "<csml:property key=\"probeID\" value=\"P&amp;1\"/>\n"),
      &r);
  ASSERT_NE(r.net, nullptr) << r.log;
  const MRQ_Node *a = MRQ_Network_get_node(r.net, 0);
  // The entity &amp; is decoded before the value becomes the node's name. Renaming leaves the
  // alias alone, so it is still "A" from the name attribute.
  EXPECT_STREQ(MRQ_Node_name(a), "P&1");
  EXPECT_STREQ(MRQ_Node_alias(a), "A");
  EXPECT_STREQ(MRQ_Network_node_name(r.net, 1), "e2");
  EXPECT_STREQ(MRQ_Network_node_alias(r.net, 1), "e2");
  EXPECT_DOUBLE_EQ(MRQ_Node_get_position_x(a), 1.5);
  EXPECT_DOUBLE_EQ(MRQ_Node_get_position_y(a), -2.0);
  // The fraction is dropped as well: "33.9 5" gives 33, not 33.9.
  EXPECT_DOUBLE_EQ(MRQ_Node_get_size(a), 33.0);
  char color[64];
  MRQ_Node_get_color_expr(a, color);
  // Only the first two fields were given, so the third and fourth come from the default colour.
  EXPECT_STREQ(color, "7 8 255 255");
}

TEST(CSMLReader, EdgesWithAMissingEndAreLeftOutWithAWarning) {
  struct Case {
    std::string facts;
    std::vector<std::string> edges;
    std::string log;
  };
  const std::string from = "<csml:participant refID=\"e1\" type=\"from\"/>\n";
  const std::string to = "<csml:participant refID=\"e2\" type=\"to\"/>\n";
  // Uses e1 as the child, so a parent or child left over from the preceding e1->e2 fact would
  // produce a wrong edge instead of a warning.
  const std::string to_self = "<csml:participant refID=\"e1\" type=\"to\"/>\n";
  // The facts start at line 10.
  const Case cases[] = {
      {fact(from + to), {"e1->e2"}, ""},
      // A refID that names no entity.
      {fact("<csml:participant refID=\"e9\" type=\"from\"/>\n" + to),
       {},
       "WARNING: CSML: edge without parent at line 13, left out.\n"},
      // End points do not carry over from the previous edge.
      {fact(from + to) + fact(to_self),
       {"e1->e2"},
       "WARNING: CSML: edge without parent at line 16, left out.\n"},
      {fact(from + to) + fact(from), {"e1->e2"}, "WARNING: CSML: edge without child at line 16, left out.\n"},
      // Participants of another type are ignored; a repeated edge is not added twice.
      {fact(from + "<csml:participant type=\"via\"/>\n" + to) + fact(to + from), {"e1->e2"}, ""},
      // A process needs two connectors; one that ends early leaves the reader at the top level.
      {"<csml:process><csml:connector refID=\"e1\"></csml:connector>\n</csml:process>\n" +
           fact("<csml:participant refID=\"e2\" type=\"from\"/>\n" + to_self),
       {"e2->e1"},
       "WARNING: CSML: edge without child at line 11, left out.\n"},
      {"<csml:process><csml:connector refID=\"e2\"></csml:connector><csml:connector refID=\"e1\">"
       "<csml:comment/></csml:connector><csml:property key=\"k\"/><csml:comment>x</csml:comment>"
       "</csml:process>\n",
       {"e2->e1"},
       ""},
  };
  for (const Case &c : cases) {
    Read r;
    read_into(document("", c.facts), &r);
    ASSERT_NE(r.net, nullptr) << r.log;
    EXPECT_EQ(edges_of(r.net), c.edges) << c.facts;
    // An exact match, so the cases with an empty log also prove that ignored participants and
    // repeated edges pass without a message.
    EXPECT_EQ(r.log, c.log) << c.facts;
  }
}

TEST(CSMLReader, AProcessInsideAnEntityStartsNoEdge) {
  Read r;
  // The two connectors would be enough for an edge if the process stood outside an entity. The
  // property after it checks that the reader is still inside e1 once the nested process closes.
  read_into(
      document("<csml:process><csml:connector refID=\"e1\"/><csml:connector refID=\"e1\"/></csml:process>\n"
               "<csml:property key=\"k\" value=\"v\"/>\n"),
      &r);
  ASSERT_NE(r.net, nullptr) << r.log;
  EXPECT_EQ(MRQ_Network_num_edges(r.net), 0u);
  EXPECT_EQ(MRQ_Network_num_nodes(r.net), 2u);
  EXPECT_NE(MRQ_Node_get_property(MRQ_Network_get_node(r.net, 0), "k"), nullptr);
}

TEST(CSMLReader, DocumentsNotReadWholeGiveNoNetwork) {
  MRQ_Network *net = sample_network();
  const std::string doc = written(net);
  MRQ_Network_delete(net);
  // Ten characters into the match leaves "<csml:part", so the text stops in the middle of a tag
  // name.
  const size_t cut_in_tag = doc.find("<csml:participant") + 10;
  // 18 is the length of the end tag with its newline, so this cut falls between two complete
  // elements while the project element is still open.
  const size_t entities_end = doc.find("</csml:entitySet>\n") + 18;
  auto line_of = [&](size_t end) {
    return 1 + std::count(doc.begin(), doc.begin() + static_cast<long>(end) - 1, '\n');
  };
  struct Case {
    std::string doc, log;
  };
  // Removes the 8 characters of the attribute and its trailing blank from the first entity. The
  // participants' refID does not match, because the search is case sensitive.
  auto without_first_id = [](std::string d) { return d.replace(d.find("id=\"e1\" "), 8, ""); };
  // Changes only the first entity's end tag. No newline is touched, so the expected line numbers
  // stay valid.
  auto misspelled_end = [](std::string d) {
    return d.replace(d.find("</csml:entity>"), 14, "</csml:entiy>");
  };
  const Case cases[] = {
      {document("<csml:property key=\"k\" value=\"v\"/>\n<bad$name/>\n"),
       "ERROR: CSML: syntax error at line 6.\n"},
      // End tags must close the innermost open element.
      {misspelled_end(document("<csml:position x=\"1\" y=\"2\"/>\n", fact(kFromTo))),
       "ERROR: CSML: mismatched end tag </csml:entiy> at line 6.\n"},
      {document("<csml:biologicalProperty>\n<csml:property key=\"k\" value=\"v\"/>\n", fact(kFromTo)),
       "ERROR: CSML: mismatched end tag </csml:entity> at line 7.\n"},
      {document("<csml:position x=\"1\" y=\"2\"/>\n</csml:entity>\n", fact(kFromTo)),
       "ERROR: CSML: mismatched end tag </csml:entity> at line 7.\n"},
      {document("", fact(kFromTo + "</csml:participant>\n")),
       "ERROR: CSML: mismatched end tag </csml:participant> at line 13.\n"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE csml>\n" + document(""),
       "ERROR: CSML: document type declaration or CDATA section at line 2.\n"},
      {document("<csml:property key=\"k\" value=\"v\"/>\n<![CDATA[ x ]]>\n"),
       "ERROR: CSML: document type declaration or CDATA section at line 6.\n"},
      {without_first_id(document("", fact(kFromTo))),
       "ERROR: CSML: missing attribute \"id\" in <csml:entity> at line 4.\n"},
      {document("<csml:property value=\"v\"/>\n"),
       "ERROR: CSML: missing attribute \"key\" in <csml:property> at line 5.\n"},
      {document("<csml:property key=\"k\"\n/>\n"),
       "ERROR: CSML: missing attribute \"value\" in <csml:property> at line 5.\n"},
      {document("", fact(kFromTo + "<csml:property key=\"k\"/>\n")),
       "ERROR: CSML: missing attribute \"value\" in <csml:property> at line 13.\n"},
      {document("<csml:position x=\"1\"/>\n"),
       "ERROR: CSML: missing attribute \"y\" in <csml:position> at line 5.\n"},
      {document("", "<csml:fact id=\"f1\">\n</csml:fact>\n"),
       "ERROR: CSML: missing attribute \"type\" in <csml:fact> at line 10.\n"},
      {document("", fact("<csml:participant refID=\"e1\"/>\n")),
       "ERROR: CSML: missing attribute \"type\" in <csml:participant> at line 11.\n"},
      {document("", fact("<csml:participant type=\"to\"/>\n")),
       "ERROR: CSML: missing attribute \"refID\" in <csml:participant> at line 11.\n"},
      {document("", "<csml:process>\n<csml:connector/>\n</csml:process>\n"),
       "ERROR: CSML: missing attribute \"refID\" in <csml:connector> at line 11.\n"},
      {doc.substr(0, cut_in_tag),
       "ERROR: CSML: unexpected end of input at line " + std::to_string(line_of(cut_in_tag)) + ".\n"},
      {doc.substr(0, entities_end),
       "ERROR: CSML: unexpected end of input at line " + std::to_string(line_of(entities_end)) + ".\n"},
      {doc.substr(0, doc.size() - 1 - std::string("</csml:project>").size()),
       "ERROR: CSML: unexpected end of input at line " + std::to_string(line_of(doc.size()) - 1) + ".\n"},
      {"", "ERROR: CSML: unexpected end of input at line 1.\n"},
      {"<?xml version=\"1.0\"?>\n", "ERROR: CSML: unexpected end of input at line 1.\n"},
  };
  for (const Case &c : cases) {
    Read r;
    read_into(c.doc, &r);
    EXPECT_EQ(r.net, nullptr) << c.doc;
    // Comparing the whole log also checks that reading stops at the first fault: a second message
    // would fail the case.
    EXPECT_EQ(r.log, c.log) << c.doc;
  }
}

TEST(CSMLReader, SelfClosedElementsAndStrayEndTagsStillRead) {
  // "/>" with and without a blank closes an element; an end tag with no open
  // element (before the root, after it) is ignored.
  Read r;
  // The stray tag stands even before the XML declaration, and the extra project end tag comes
  // after the root has closed. With an element still open, an unmatched end tag is an error
  // instead.
  read_into("</csml:stray>\n" +
                document("<csml:position x=\"1\" y=\"2\" />\n<fig:geneEntity size=\"5\"/>\n", fact(kFromTo)) +
                "</csml:project>\n",
            &r);
  ASSERT_NE(r.net, nullptr) << r.log;
  EXPECT_EQ(r.log, "");
  ASSERT_EQ(MRQ_Network_num_nodes(r.net), 2u);
  const MRQ_Node *a = MRQ_Network_get_node(r.net, 0);
  // Both self-closed elements must have taken effect on e1, and the fact after them must still be
  // read at its proper level.
  EXPECT_DOUBLE_EQ(MRQ_Node_get_position_y(a), 2.0);
  EXPECT_DOUBLE_EQ(MRQ_Node_get_size(a), 5.0);
  EXPECT_EQ(edges_of(r.net), std::vector<std::string>{"e1->e2"});
}

TEST(CSMLReader, FileErrorsEndTheProcess) {
  struct Case {
    std::string doc, error;
  };
  // The second document differs from its opening tag only in the case of one letter: element names
  // are compared exactly, unlike the type names of properties.
  const Case cases[] = {{"<csml:project>\n<csml:entitySet>\n", "unexpected end of input at line 2"},
                        {"<csml:project>\n<csml:entitySet>\n</csml:entityset>\n</csml:project>\n",
                         "mismatched end tag </csml:entityset> at line 3"}};
  for (const Case &c : cases) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array, set
    // up anew for each case.
    char path[] = "/tmp/csml_reader_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.doc.data(), c.doc.size()), static_cast<ssize_t>(c.doc.size()));
    close(fd);
    // The statement runs in a child process, so the exit does not end the test run and the change
    // to MOVRA_ERR does not reach the parent. The log must go to stderr because that is the stream
    // the pattern is matched against. The anchors make the pattern cover the whole output: the
    // parse error first, then the line naming the file.
    EXPECT_EXIT(
        {
          MOVRA_ERR = stderr;
          MRQ_CSML_read_file(path);
        },
        testing::ExitedWithCode(1),
        "^ERROR: CSML: " + c.error + ".\nERROR: Failed to read the CSML file: " + std::string(path) + "\n$");
    unlink(path);
  }
  EXPECT_EXIT(MRQ_CSML_read_file("/nonexistent/dir/net.csml"), testing::ExitedWithCode(1),
              "^ERROR: Cannot open file: /nonexistent/dir/net.csml\n$");
  // An unknown property type ends the process even when reading from a stream, where a syntax
  // error would only return null. The parentheses in the pattern are escaped because it is a
  // regular expression.
  EXPECT_EXIT(
      {
        MOVRA_ERR = stderr;
        std::string doc = document("<csml:property key=\"k\" value=\"1\" type=\"float\"/>\n");
        MRQ_CSML_read_fp(stream_of(doc));
      },
      testing::ExitedWithCode(1), "^FATAL ERROR: MRQ_CSML_get_CSML_type\\(\\): Unknown type: float\n$");
}

TEST(CSMLReader, ReadFileReturnsTheNetwork) {
  MRQ_Network *net = sample_network();
  char path[] = "/tmp/csml_reader_testXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string doc = written(net);
  ASSERT_EQ(write(fd, doc.data(), doc.size()), static_cast<ssize_t>(doc.size()));
  close(fd);
  MRQ_Network *back = nullptr;
  const std::string log = logged([&] { back = MRQ_CSML_read_file(path); });
  // The file is removed before the checks, so a failing assertion cannot leave it behind.
  unlink(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(log, "");
  EXPECT_EQ(MRQ_Network_num_nodes(back), 3u);
  EXPECT_EQ(MRQ_Network_num_edges(back), 2u);
  MRQ_Network_delete(back);
  MRQ_Network_delete(net);
}

}  // namespace
