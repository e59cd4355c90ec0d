/*
 * Checks the CSML text produced from small networks built in memory, by comparing whole documents,
 * looking for fragments and counting them. The usual path is to build a network with chain() or by
 * hand, add the properties under test, pass it to write() with an option string, and inspect the
 * returned document and log. Property output, text escaping and alias lookup are also called
 * directly, without a whole document. Networks are built and deleted within a test, so no test
 * depends on the order in which they run. The last test covers input that ends the process and
 * needs its own fixture.
 */
#include "network/csml_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../core/log_capture.h"
#include "core/key_values.h"
#include "core/numeric_arrays.h"
#include "core/object.h"
#include "core/str_matrix.h"
#include "core/type_table.h"
#include "network/drawing.h"
#include "network/layout.h"
#include "network/network.h"
#include "network/xml_text.h"

namespace {

// Binary mode keeps the bytes as stored, which the exact comparison needs. A file that cannot be
// opened gives an empty string, so the comparison then fails instead of the read.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The document and what the writer logged.
struct Written {
  std::string doc, log;
};

// The option string is parsed into key values, and null args passes a null list, which stands for
// the defaults. The capture of the log encloses the capture of the document, so messages and XML
// from the same call end up in separate strings. The zero return is checked here, so callers need
// not do it.
Written write(MRQ_Network *net, const char *args = nullptr) {
  MRQ_KeyValues *kv = args ? MRQ_KeyValues_parse(args) : nullptr;
  Written w;
  w.log = logged([&] { w.doc = printed([&](FILE *fp) { EXPECT_EQ(MRQ_CSML_write_fp(fp, net, kv), 0); }); });
  MRQ_KeyValues_delete(kv);
  return w;
}

bool contains(const std::string &text, const std::string &piece) {
  return text.find(piece) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping matches would count separately.
size_t count(const std::string &text, const std::string &piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
  return n;
}

// True when xmllint accepts the text as well-formed XML.
bool well_formed(const std::string &doc) {
  // mkstemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char path[] = "/tmp/csml_writer_testXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  FILE *fp = fdopen(fd, "w");
  fwrite(doc.data(), 1, doc.size(), fp);
  // Closing flushes the buffered text, so it must come before xmllint opens the file by name.
  fclose(fp);
  const int status = system(("xmllint --noout " + std::string(path) + " 2>/dev/null").c_str());
  unlink(path);
  return status == 0;
}

// Builds n nodes g0, g1 and so on, each joined to the one before, which gives n - 1 edges. An edge
// can only be added once both its ends exist, hence the order inside the loop. Edges carry no
// properties, so a test that expects no "EdgeType" warning in fact form must add that property
// itself.
MRQ_Network *chain(int n) {
  MRQ_Network *net = MRQ_Network_new();
  for (int i = 0; i < n; i++) {
    char name[16];
    snprintf(name, sizeof name, "g%d", i);
    MRQ_Network_add_node(net, MRQ_Node_new(name, name));
    if (i > 0) MRQ_Network_add_edge_index(net, i - 1, i);
  }
  return net;
}

// Layout attributes that mark a hidden text in the output. Tests count them instead of parsing the
// XML, so a change to these attributes in the writer shows up as a wrong count.
const char *const kHiddenName = "arrangement=\"left top\"";
const char *const kHiddenProperty = "arrangement=\"right bottom\"";

// The names and aliases hold quotes, angle brackets and an ampersand, so the golden file covers
// escaping too. Both edge properties are set, which is why the log holds the progress line and no
// warning.
TEST(CSMLWriter, TwoNodesOneEdgeMatchesTheGoldenFile) {
  MRQ_Network *net = MRQ_Network_new();
  MRQ_Network_add_node(net, MRQ_Node_new("g'1", "G<1>"));
  MRQ_Network_add_node(net, MRQ_Node_new("g\"2", "G2 & co"));
  MRQ_Edge *e = MRQ_Edge_new(MRQ_Network_get_node(net, 0), MRQ_Network_get_node(net, 1));
  MRQ_Edge_add_property_double(e, "edgeScore", -0.5);
  MRQ_Edge_add_property_int(e, "EdgeType", 1);
  ASSERT_EQ(MRQ_Network_add_edge(net, e), net);
  // Gives the nodes positions, which are part of the compared document, so a change in the circle
  // layout also changes the expected file.
  MRQ_Network_layout_circle(net);
  const Written w = write(net);
  EXPECT_EQ(w.doc, read_file(MOVRA_FIXTURES "/two_nodes_one_edge.csml"));
  EXPECT_EQ(w.log, "CSML: Going to output a network in CSML format...\n");
  MRQ_Network_delete(net);
}

// The edge mode shows even without edges: fact form writes the process set as one self-closed tag,
// process form as an opening and a closing tag. The fact set is written in both.
TEST(CSMLWriter, EmptyNetworkInBothModes) {
  MRQ_Network *net = MRQ_Network_new();
  const Written facts = write(net);
  EXPECT_TRUE(
      contains(facts.doc,
               "<csml:entitySet>\n</csml:entitySet>\n<csml:processSet/>\n<csml:factSet>\n</csml:factSet>\n"
               "</csml:model>\n</csml:project>\n"));
  const Written processes = write(net, "edge=process");
  EXPECT_TRUE(contains(
      processes.doc,
      "</csml:entitySet>\n<csml:processSet>\n</csml:processSet>\n<csml:factSet>\n</csml:factSet>\n"));
  EXPECT_TRUE(well_formed(facts.doc));
  EXPECT_TRUE(well_formed(processes.doc));
  MRQ_Network_delete(net);
}

// With two nodes and one edge, the fact contributes one hidden name by default. Turning names off
// hides one more per node, 1 + 2 = 3, and turning properties off hides one property text per node,
// 2. The values 0, off and ON are all understood, so case does not matter for ON.
TEST(CSMLWriter, HiddenTextsByOption) {
  MRQ_Network *net = chain(2);
  MRQ_Edge_add_property_int(MRQ_Network_get_edge(net, 0), "EdgeType", 0);
  struct Case {
    const char *args;
    size_t names, properties;
  };
  // Facts always carry the hidden name text (one edge here).
  const Case cases[] = {
      {nullptr, 1, 0}, {"show_name=0", 3, 0}, {"show_property=off", 1, 2}, {"show_name=ON", 1, 0}};
  for (const Case &c : cases) {
    const Written w = write(net, c.args);
    EXPECT_EQ(count(w.doc, kHiddenName), c.names) << (c.args ? c.args : "defaults");
    EXPECT_EQ(count(w.doc, kHiddenProperty), c.properties) << (c.args ? c.args : "defaults");
  }
  MRQ_Network_delete(net);
}

// An integer, or text that reads as one, selects both the arrow shape and the relation text. A
// real value is not converted: 1.0 gives the process arrow and "Type -1", not the inhibitory arrow
// of integer 1. A line width of 2.5 adds 6 to both dimensions of either arrow, from 8 x 6 to 14 x
// 12 and from 4 x 14 to 10 x 20.
TEST(CSMLWriter, ArrowsAndRelationTypesByEdgeType) {
  struct Case {
    const char *what;
    void (*add)(MRQ_Edge *);
    const char *arrow, *relation;
  };
  const Case cases[] = {
      {"int 0", [](MRQ_Edge *e) { MRQ_Edge_add_property_int(e, "EdgeType", 0); },
       "<fig:processConnectorArrow fillColor=\"0 0 0 255\" outlineColor=\"0 0 0 255\" size=\"8.000000 "
       "6.000000\"/>",
       "Type 0"},
      {"int 1", [](MRQ_Edge *e) { MRQ_Edge_add_property_int(e, "EdgeType", 1); },
       "<fig:inhibitoryConnectorArrow fillColor=\"0 0 0 255\" outlineColor=\"0 0 0 255\" size=\"4.000000 "
       "14.000000\"/>",
       "Type 1"},
      {"int 2", [](MRQ_Edge *e) { MRQ_Edge_add_property_int(e, "EdgeType", 2); }, "<fig:ellipseArrow ",
       "Type 2"},
      {"text 1", [](MRQ_Edge *e) { MRQ_Edge_add_property_string(e, "EdgeType", "1"); },
       "<fig:inhibitoryConnectorArrow ", "Type 1"},
      {"real", [](MRQ_Edge *e) { MRQ_Edge_add_property_double(e, "EdgeType", 1.0); },
       "<fig:processConnectorArrow ", "Type -1"},
      {"wide inhibitory",
       [](MRQ_Edge *e) {
         MRQ_Edge_add_property_int(e, "EdgeType", 1);
         MRQ_Edge_set_line_width(e, 2.5);
       },
       "size=\"10.000000 20.000000\"", "Type 1"},
      {"wide",
       [](MRQ_Edge *e) {
         MRQ_Edge_add_property_int(e, "EdgeType", 0);
         MRQ_Edge_set_line_width(e, 2.5);
       },
       "size=\"14.000000 12.000000\"", "Type 0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MRQ_Network *net = chain(2);
    c.add(MRQ_Network_get_edge(net, 0));
    const Written w = write(net);
    EXPECT_TRUE(contains(w.doc, c.arrow));
    EXPECT_TRUE(
        contains(w.doc, std::string("<csml:property key=\"relationType\" value=\"") + c.relation + "\"/>"));
    // The property is present in every case, so even the real value must not cause the "not found"
    // warning.
    EXPECT_EQ(w.log, "CSML: Going to output a network in CSML format...\n");
    MRQ_Network_delete(net);
  }
}

// Both edges lack the property, yet one warning is expected. The facts fall back to "Type 0" and a
// score of zero. The score line has a type attribute in fact form and none in process form, so the
// two counts use different text.
TEST(CSMLWriter, MissingEdgeTypeWarnsOnceForTheFirstFact) {
  MRQ_Network *net = chain(3);
  const Written w = write(net);
  EXPECT_EQ(w.log,
            "CSML: Going to output a network in CSML format...\nCSML: Warning: \"EdgeType\" not found.\n");
  EXPECT_EQ(count(w.doc, "<csml:property key=\"relationType\" value=\"Type 0\"/>"), 2u);
  EXPECT_EQ(count(w.doc, "<csml:property key=\"edgeScore\" value=\"0.000000\" type=\"Real\"/>"), 2u);
  const Written processes = write(net, "edge=process");  // no warning in process mode
  EXPECT_EQ(processes.log, "CSML: Going to output a network in CSML format...\n");
  EXPECT_EQ(count(processes.doc, "<csml:property key=\"edgeScore\" value=\"0.000000\"/>"), 2u);
  MRQ_Network_delete(net);
}

TEST(CSMLWriter, SynthesisedPropertiesOnlyWhenAbsent) {
  MRQ_Network *net = chain(3);
  MRQ_Edge *first = MRQ_Network_get_edge(net, 0);
  MRQ_Edge_add_property_string(first, "relationType", "activation");
  MRQ_Edge_add_property_int(first, "EdgeType", 0);
  MRQ_Edge *second = MRQ_Network_get_edge(net, 1);
  MRQ_Edge_add_property_double(second, "weight", 0.75);
  // The edgeScore line takes its value from the property named here. The second edge has weight
  // 0.75 and gets that; the first has no weight and gets 0.000000.
  MRQ_Network_set_primary_score(net, "weight");
  const Written w = write(net);
  EXPECT_EQ(count(w.doc, "key=\"relationType\""), 2u);  // the first's own, the second's synthesised
  EXPECT_TRUE(contains(w.doc, "<csml:property key=\"relationType\" value=\"activation\" type=\"String\"/>"));
  EXPECT_TRUE(contains(w.doc, "<csml:property key=\"edgeScore\" value=\"0.750000\" type=\"Real\"/>"));
  EXPECT_TRUE(contains(w.doc, "<csml:property key=\"edgeScore\" value=\"0.000000\" type=\"Real\"/>"));
  MRQ_Network_delete(net);
}

// Covers the forms a value can take: integer, real with six decimals, escaped text, and an array
// whose elements are joined by colons and which has no type attribute. Keys are escaped as well as
// values.
TEST(CSMLWriter, PropertyLinesByTypeWithEscaping) {
  MRQ_Network *net = chain(1);
  CSMLObject *obj = MRQ_Network_get_node(net, 0)->obj;
  CSMLObject_add_property_int(obj, "n", 3);
  CSMLObject_add_property_double(obj, "x", 0.5);
  CSMLObject_add_property_string(obj, "note<'>", "a&b\"c");
  MRQ_DoubleArray *values = MRQ_DoubleArray_new();
  MRQ_DoubleArray_add(values, 1);
  MRQ_DoubleArray_add(values, 2.5);
  CSMLObject_add_property(obj, "series", MRQ_Object_new_value(values, MRQ_TYPE_DoubleArray));
  const std::string lines = printed([&](FILE *fp) { MRQ_CSML_put_properties(fp, obj); });
  EXPECT_EQ(lines,
            "<csml:property key=\"n\" value=\"3\" type=\"Integer\"/>\n"
            "<csml:property key=\"x\" value=\"0.500000\" type=\"Real\"/>\n"
            "<csml:property key=\"note&lt;&apos;&gt;\" value=\"a&amp;b&quot;c\" type=\"String\"/>\n"
            "<csml:property key=\"series\" value=\"1.000000:2.500000\"/>\n");
  // The same lines must appear unbroken in the full document, which ties the direct call to what
  // the writer does for a node.
  EXPECT_TRUE(contains(write(net).doc, lines));
  MRQ_Network_delete(net);
}

TEST(CSMLWriter, EscapingWritesWhatXmlCannotCarryAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char *what, *text;
    std::string escaped;
  };
  // A complete sequence that encodes a forbidden value becomes one replacement: the three bytes of
  // a surrogate give one. Stray or cut bytes are replaced one by one, so E2 82 before an ampersand
  // gives two, and the ampersand is still escaped. The literal with the C0 controls is split
  // because a hex escape would otherwise take the following b as another digit.
  const Case cases[] = {
      {"entities", "a&<>\"'", "a&amp;&lt;&gt;&quot;&apos;"},
      {"TAB, LF, CR, DEL and C1 are XML characters", "\t\n\r\x7F\xC2\x85", "\t\n\r\x7F\xC2\x85"},
      {"other C0 controls",
       "a\x01"
       "b\x1F",
       "a" + fffd + "b" + fffd},
      {"two-, three- and four-byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a surrogate is one character", "x\xED\xA0\x80y", "x" + fffd + "y"},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
      {"overlong forms", "\xC0\x80\xE0\x80\xAF", fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd},
      {"stray continuation bytes, one each", "\x80\xBF", fffd + fffd},
      {"a cut sequence before an entity", "\xE2\x82&", fffd + fffd + "&amp;"},
      {"Latin-1 byte", "caf\xE9", "caf" + fffd},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MRQ_XML_escape(c.text), c.escaped);
    EXPECT_EQ(printed([&](FILE *fp) { MRQ_XML_fputs_escaped(c.text, fp); }), c.escaped);
    // The check for a needed replacement must agree with the escaper. The expected value is
    // derived by searching the output for U+FFFD, so a case whose input already holds that
    // character would break this line.
    EXPECT_EQ(MRQ_XML_needs_replacement(c.text), c.escaped.find(fffd) != std::string::npos);
  }
  // This function only replaces characters and leaves markup alone, so the ampersand stays as it
  // is.
  EXPECT_EQ(MRQ_XML_replace_invalid("a&\x01"), "a&" + fffd);
}

// The bad text sits in a different place for each gene: name and alias, a property, and a name
// with no alias at all. The first gene has two bad texts but gets a single warning, so three
// warnings are expected in total. The second gene is reported although its name is fine, because
// its property is not.
TEST(CSMLWriter, GeneTextsXmlCannotCarryKeepTheDocumentWellFormed) {
  MRQ_Network *net = MRQ_Network_new();
  MRQ_Network_add_node(net, MRQ_Node_new("bad\x01name", "al\xFFias"));
  MRQ_Network_add_node(net, MRQ_Node_new("fine", "fine"));
  MRQ_Network_add_node(net, MRQ_Node_new("g\xED\xA0\x80", nullptr));
  CSMLObject_add_property_string(MRQ_Network_get_node(net, 1)->obj, "note", "x\x02");
  MRQ_Edge *e = MRQ_Network_add_edge_index(net, 1, 0);
  MRQ_Edge_add_property_int(e, "EdgeType", 0);
  MRQ_Network_layout_circle(net);
  const Written w = write(net);
  EXPECT_TRUE(well_formed(w.doc));
  EXPECT_TRUE(contains(w.doc, "name=\"al\xEF\xBF\xBDias\""));
  EXPECT_TRUE(contains(w.doc, "value=\"bad\xEF\xBF\xBDname\""));
  EXPECT_TRUE(contains(w.doc, "value=\"x\xEF\xBF\xBD\" type=\"String\""));
  // One warning per gene, naming it readably.
  const char *tail = "\" has characters that XML cannot hold; they are written as U+FFFD.\n";
  EXPECT_EQ(count(w.log, "WARNING: CSML: Gene"), 3u) << w.log;
  for (const char *name : {"bad\xEF\xBF\xBDname", "fine", "g\xEF\xBF\xBD"})
    EXPECT_TRUE(contains(w.log, std::string("WARNING: CSML: Gene \"") + name + tail)) << name;
  MRQ_Network_delete(net);
}

// The text property is written escaped as the probe ID, while the integer one is passed over and
// the node name g1 is used.
TEST(CSMLWriter, ProbeOptionTakesAStringProperty) {
  MRQ_Network *net = chain(2);
  CSMLObject_add_property_string(MRQ_Network_get_node(net, 0)->obj, "probe", "P&1");
  CSMLObject_add_property_int(MRQ_Network_get_node(net, 1)->obj, "probe", 7);  // not text: the name
  const Written w = write(net, "probe=probe");
  EXPECT_TRUE(contains(w.doc, "<csml:property key=\"probeID\" value=\"P&amp;1\"/>"));
  EXPECT_TRUE(contains(w.doc, "<csml:property key=\"probeID\" value=\"g1\"/>"));
  MRQ_Network_delete(net);
}

// Options are bound in order up to the first one refused, and writing then goes on with those. The
// network has one node and no edge, so no fact adds a hidden name and the expected count of 1
// comes from the node alone. An option that needs a value and has none is refused in the same way.
TEST(CSMLWriter, RefusedOptionsWarnAndKeepWhatWasBound) {
  MRQ_Network *net = chain(1);
  const Written w = write(net, "show_name=0,colour=red,edge=graph");
  EXPECT_EQ(w.log,
            "WARNING: MRQ_CSML: illegal  arguments failure: colour\n"
            "CSML: Going to output a network in CSML format...\n");
  EXPECT_EQ(count(w.doc, kHiddenName), 1u);  // show_name=0 was bound; edge=graph never was
  EXPECT_TRUE(contains(w.doc, "<csml:processSet/>"));
  const Written missing = write(net, "alias_keycol");
  EXPECT_EQ(missing.log,
            "WARNING: MRQ_CSML: illegal  arguments failure: alias_keycol\n"
            "CSML: Going to output a network in CSML format...\n");
  MRQ_Network_delete(net);
}

// The first placeholder sits at the origin and the second beyond the largest x and the largest y,
// which are taken separately: 850 + 120 = 970 from one node and 750 + 60 = 810 from the other.
// With no nodes the result is 119 and 59, as if the largest position were -1 on both axes.
TEST(CSMLWriter, PlaceHoldersBeyondTheLargestPosition) {
  MRQ_Network *net = chain(2);
  MRQ_Node_set_position(MRQ_Network_get_node(net, 0), 850, 10);
  MRQ_Node_set_position(MRQ_Network_get_node(net, 1), 20, 750);
  const Written w = write(net, "place_holder");
  EXPECT_TRUE(
      contains(w.doc,
               "<csml:fact id=\"fpf1\" name=\"fpf1\" type=\"cso30:c:FactViewElement\">\n<csml:logProperty/>\n"
               "<csml:viewProperty>\n<csml:position position=\"rotation:0.0\" positionID=\"default\" x=\"0\" "
               "y=\"0\"/>\n"));
  EXPECT_TRUE(contains(w.doc, "id=\"fpf2\" name=\"fpf2\""));
  EXPECT_TRUE(contains(w.doc, "positionID=\"default\" x=\"970.000000\" y=\"810.000000\"/>"));
  EXPECT_EQ(count(w.doc, "<fig:roundRectangle "), 2u);
  EXPECT_TRUE(well_formed(w.doc));
  MRQ_Network *empty = MRQ_Network_new();
  EXPECT_TRUE(contains(write(empty, "place_holder=1").doc, "x=\"119.000000\" y=\"59.000000\""));
  EXPECT_FALSE(contains(write(empty).doc, "fpf1"));
  MRQ_Network_delete(empty);
  MRQ_Network_delete(net);
}

// Numbers continue after the edges, so with four edges the free objects are f5 and f6. This also
// holds in process form, where edges are not written as facts: 2 facts there against 4 + 2 = 6.
TEST(CSMLWriter, FreeObjectsAreNumberedAfterTheEdges) {
  MRQ_Network *net = chain(5);  // five nodes, four edges
  for (const char *text : {"first", "second & last"}) {
    CSMLObject *note = CSMLObject_new();
    CSMLObject_add_property_string(note, "text", text);
    MRQ_Network_add_CSMLObject(net, note);
  }
  // The cast gives both list elements the same type; a bare nullptr beside a string literal would
  // not compile.
  for (const char *args : {(const char *)nullptr, "edge=process"}) {
    const Written w = write(net, args);
    EXPECT_TRUE(contains(w.doc, "<csml:fact id=\"f5\" name=\"f5\" type=\"cso30:c:FactViewElement\">\n"));
    EXPECT_TRUE(contains(w.doc, "<csml:fact id=\"f6\" name=\"f6\" type=\"cso30:c:FactViewElement\">\n"));
    EXPECT_TRUE(contains(w.doc, ">second &amp; last</fig:textArea>"));
    std::set<std::string> ids;
    // Collects the id of every fact: the search text is 15 characters long, so the id starts at
    // offset 15 and runs to the next quote. A repeated id would make the set smaller than the
    // number of facts.
    size_t facts = 0;
    for (size_t at = w.doc.find("<csml:fact id=\""); at != std::string::npos;
         at = w.doc.find("<csml:fact id=\"", at + 1), facts++)
      ids.insert(w.doc.substr(at + 15, w.doc.find('"', at + 15) - at - 15));
    EXPECT_EQ(ids.size(), facts);  // no id twice
    EXPECT_EQ(facts, args ? 2u : 6u);
    EXPECT_TRUE(well_formed(w.doc));
  }
  MRQ_Network_delete(net);
}

// Entities, processes and connectors are numbered from 1, and the connectors run on across edges.
// Edge k uses connectors 2k - 1 and 2k, so the second edge, from g1 to g2, is process p2 with c3
// referring to e2 and c4 to e3.
TEST(CSMLWriter, ProcessModeWritesTwoConnectorsPerEdge) {
  MRQ_Network *net = chain(3);
  MRQ_Edge_add_property_int(MRQ_Network_get_edge(net, 1), "EdgeType", 1);
  const Written w = write(net, "edge=process");
  EXPECT_TRUE(
      contains(w.doc,
               "<csml:process id=\"p2\" name=\"p2\" type=\"cso30:c:-\"><csml:connector id=\"c3\" name=\"c3\" "
               "refID=\"e2\" type=\"cso30:c:InputProcess\"><csml:connectorSimulationProperty>\n"));
  EXPECT_TRUE(contains(
      w.doc, "<csml:connector id=\"c4\" name=\"c4\" refID=\"e3\" type=\"cso30:c:OutputProcess\">\n"));
  EXPECT_EQ(count(w.doc, "<csml:process id="), 2u);
  EXPECT_TRUE(contains(w.doc, "<csml:property key=\"relationType\" value=\"Type 1\"/>"));
  EXPECT_FALSE(contains(w.doc, "<csml:fact "));
  EXPECT_TRUE(well_formed(w.doc));
  MRQ_Network_delete(net);
}

TEST(CSMLWriter, AliasConversion) {
  char path[] = "/tmp/csml_aliasXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Rows c and b without a second column are deliberate: they come after one good row for b, and
  // before the only good row for c.
  const std::string rows = "a\tA1\nb\tB1\na\tA2\nc\nc\tC1\nb\nb\tB2\n";
  // The global qualifier is needed because the write() helper above hides the system call inside
  // this namespace.
  ASSERT_EQ(::write(fd, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
  close(fd);
  MRQ_StrMatrix *table = MRQ_StrMatrix_read_file(path);
  ASSERT_NE(table, nullptr);
  struct Case {
    const char *alias;
    int keycol, newcol;
    const char *name;
  };
  const Case cases[] = {
      {"a", 0, 1, "A2"},  // the last matching row wins
      {"b", 0, 1, "B1"},  // a matching row without the new column ends the search
      {"c", 0, 1, "c"},   // ... also before any replacement
      {"z", 0, 1, "z"},  {"A1", 1, 0, "a"}, {"a", -1, 1, "a"}, {"a", 0, -1, "a"}, {"a", 0, 5, "a"},
  };
  for (const Case &c : cases) {
    char out[8];
    EXPECT_EQ(MRQ_CSML_str_conv(c.alias, table, c.keycol, c.newcol, out, sizeof out), strlen(c.name));
    EXPECT_STREQ(out, c.name) << c.alias << " " << c.keycol << " " << c.newcol;
  }
  char small[2];
  // As with snprintf, the return value is the full length, 2 for "A2", even though the buffer
  // holds only one character and the terminator. A caller can compare it with the buffer size to
  // detect truncation.
  EXPECT_EQ(MRQ_CSML_str_conv("a", table, 0, 1, small, sizeof small), 2u);
  EXPECT_STREQ(small, "A");
  char out[8];
  // Without a table the alias is copied unchanged.
  MRQ_CSML_str_conv("a", nullptr, 0, 1, out, sizeof out);
  EXPECT_STREQ(out, "a");
  MRQ_StrMatrix_delete(table);

  MRQ_Network *net = MRQ_Network_new();
  MRQ_Network_add_node(net, MRQ_Node_new("n1", "a"));
  MRQ_Network_add_node(net, MRQ_Node_new("n2", "q"));
  // Only the path is given, so the result A2 also shows that the first column is the key and the
  // second the replacement by default. The alias q has no row and is kept.
  const std::string args = std::string("alias=") + path;
  const Written w = write(net, args.c_str());
  EXPECT_EQ(w.log, std::string("CSML: Going to output a network in CSML format...\n") +
                       "Reading the alias conversion table file: " + path + "\n");
  EXPECT_TRUE(contains(w.doc, "<csml:entity id=\"e1\" name=\"A2\""));
  EXPECT_TRUE(contains(w.doc, "<csml:entity id=\"e2\" name=\"q\""));
  unlink(path);
  // The table is read again on each write, so once the file is gone the writer warns and falls
  // back to the plain alias.
  const Written gone = write(net, args.c_str());
  EXPECT_TRUE(contains(gone.log, std::string("WARNING: failed to read: ") + path + "\n"));
  EXPECT_TRUE(contains(gone.doc, "<csml:entity id=\"e1\" name=\"a\""));
  MRQ_Network_delete(net);
}

// The threadsafe style starts the test program again for each death check and runs the test from
// its beginning, so this setup takes place in the child process as well.
class CSMLWriterDeathTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MRQ_init();
  }
};

TEST_F(CSMLWriterDeathTest, UnknownEdgeModeAndPropertyType) {
  MRQ_Network *net = chain(2);
  MRQ_KeyValues *graph = MRQ_KeyValues_parse("edge=graph");
  // The option parses without complaint, and the unknown mode is only rejected when writing
  // starts. The exit happens in the child process, so the network and the options still exist here
  // and are deleted at the end.
  EXPECT_EXIT(
      {
        FILE *fp = fopen("/dev/null", "w");
        MRQ_CSML_write_fp(fp, net, graph);
      },
      testing::ExitedWithCode(1), "ERROR: CSML: Unknown edge mode: graph\n$");
  // A key-value list is a registered type, so the message can name it, but it has no CSML property
  // form. Writing it ends the process instead of leaving the property out.
  MRQ_Edge_add_property(MRQ_Network_get_edge(net, 0), "list", MRQ_TYPE_KeyValues, MRQ_KeyValues_parse("a=1"));
  EXPECT_EXIT(MRQ_CSML_put_properties(stdout, MRQ_Network_get_edge(net, 0)->obj), testing::ExitedWithCode(1),
              "FATAL ERROR: MRQ_CSML_put_properties\\(\\): Unknown CSML type: KeyValues.\n");
  MRQ_KeyValues_delete(graph);
  MRQ_Network_delete(net);
}

}  // namespace
