/*
 * Streams a network to a FILE as a CSML document. MRQ_CSML_write_fp binds the options, loads the
 * alias table, and writes the entities, then the edges as facts or as processes, then free objects
 * and optional place holders as further facts. Edges refer to nodes by number, and both sides
 * derive that number from the node's place in net->nodes, so the node list must not change during
 * writing. Display names, probe IDs, property keys and text values pass through the XML escaper,
 * and a warning names each gene or edge whose texts lose characters there.
 */
#include "network/csml_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/key_values.h"
#include "core/log.h"
#include "core/object.h"
#include "core/option_binder.h"
#include "core/type_table.h"
#include "network/bound_options.h"
#include "network/csml_namespaces.h"
#include "network/drawing.h"
#include "network/network.h"
#include "network/xml_text.h"

namespace {

// Alias -> display name, built in one pass over the table rows with the rules of
// MRQ_CSML_str_conv: later matching rows win, a matching row without the new
// column freezes the name found so far.
class AliasMap {
 public:
  AliasMap(const MRQ_StrMatrix *table, int keycol, int newcol) {
    // Without a table or with a negative key column the map stays empty, and lookup then returns
    // each alias unchanged.
    if (!table || keycol < 0) return;
    const size_t rows = MRQ_StrMatrix_rows(table);
    for (size_t r = 0; r < rows; r++) {
      // A row too short to reach the key column has nothing to match and is passed over.
      if (MRQ_StrMatrix_cols(table, r) <= static_cast<size_t>(keycol)) continue;
      Entry &entry = names_[MRQ_StrMatrix_get(table, r, static_cast<size_t>(keycol))];
      // With key column 0 and new column 1, the rows "a X", "a Y", "a" and "a Z" give Y for "a":
      // the second row overwrites the first, the third closes the entry, and the fourth is skipped
      // here.
      if (entry.closed) continue;
      // A negative newcol means that no row has the column, so each key is closed at its first row
      // without a name.
      const bool has_new = newcol >= 0 && MRQ_StrMatrix_cols(table, r) > static_cast<size_t>(newcol);
      if (has_new)
        entry.name = MRQ_StrMatrix_get(table, r, static_cast<size_t>(newcol));
      else
        entry.closed = true;
    }
  }
  // The display name of alias (alias itself without a replacement).
  const char *lookup(const char *alias) const {
    // Null has to leave early, because the search below would build a string_view from it, which
    // is undefined.
    if (!alias) return nullptr;
    const auto found = names_.find(alias);
    // Being found is not enough: an entry closed by its first row has no name, and the alias
    // itself is used then.
    return found != names_.end() && found->second.name ? found->second.name : alias;
  }

 private:
  struct Entry {
    const char *name = nullptr;  // borrowed from the table
    bool closed = false;
  };
  // The keys are views of the table's cells, compared by content. They are not copies, so the
  // table must stay alive and unchanged as long as the map is used.
  std::unordered_map<std::string_view, Entry> names_;
};

using NodeIndex = std::unordered_map<const MRQ_Node *, int>;

// Maps each node's address to its position, so that the end points of an edge are found without a
// scan of the node list. If a node were listed twice, emplace would keep the first position.
NodeIndex index_nodes(const MRQ_Network *net) {
  NodeIndex index;
  index.reserve(net->nodes->size);
  for (size_t i = 0; i < net->nodes->size; i++)
    index.emplace(static_cast<const MRQ_Node *>(net->nodes->data[i]), static_cast<int>(i));
  return index;
}

// Position + 1 of a node, 0 when it is not in the network.
int entity_number(const NodeIndex &index, const MRQ_Node *node) {
  // The node at position 0 is "e1", which matches the number MRQ_CSML_write_fp hands to
  // put_entity. Zero is never given to an entity, so a reference to "e0" names none, and the CSML
  // reader leaves such an edge out with a warning.
  const auto found = index.find(node);
  return found == index.end() ? 0 : found->second + 1;
}

const MRQ_Node *node_at(const MRQ_Network *net, size_t i) {
  return static_cast<const MRQ_Node *>(net->nodes->data[i]);
}
const MRQ_Edge *edge_at(const MRQ_Network *net, size_t k) {
  return static_cast<const MRQ_Edge *>(net->edges->data[k]);
}

const char *true_false(int flag) { return flag ? "true" : "false"; }

// The edge's score: its real property of the network's primary score key.
double edge_score(const MRQ_Network *net, const MRQ_Edge *e) {
  const char *key = MRQ_Network_get_primary_score(net);
  // Without a primary score key the score is 0.0, the same value that is passed as the default for
  // an edge lacking the property.
  return key ? MRQ_Edge_get_property_double(e, key, 0.0) : 0.0;
}

// The edge's "EdgeType" as an int (-1 for a value that is neither int nor text),
// 0 when it has none; *missing tells which.
int edge_type(const MRQ_Edge *e, bool *missing) {
  const int i = MRQ_Edge_find_property(e, "EdgeType");
  *missing = i < 0;
  return i < 0 ? 0 : MRQ_Edge_get_property_int_index(e, static_cast<size_t>(i));
}

// Writes a label element marked as not visible, which is how a name or property label is switched
// off; a label that is to be shown gets no element. Both text arguments go out unescaped, so they
// must be plain literals without XML special characters.
void put_hidden_text(FILE *fp, const char *arrangement, const char *name) {
  fprintf(
      fp,
      "<fig:text xmlns:fig=\"%s\" arrangement=\"%s\" depth=\"0\" fillColor=\"0 0 0 0\" fontName=\"Dialog\" "
      "fontSize=\"12\" fontStyle=\"plain\" name=\"%s\" outlineColor=\"0 0 0 0\" outlineDash=\"\" "
      "outlineWidth=\"0.0\" spacing=\"-2.0\" textColor=\"0 0 0 255\" visible=\"false\"/>\n",
      CSML_GRAPHICS_NS, arrangement, name);
}

void put_hidden_name(FILE *fp) { put_hidden_text(fp, "left top", "name"); }

// The initial values are the defaults for options that the arguments leave out. The destructor
// frees the three strings, so they must be null or come from malloc, and the struct is handed on
// by pointer or reference because a copy would free them again.
struct WriterOptions {
  char *probe = nullptr;
  char *alias = nullptr;
  int alias_keycol = 0;
  int alias_newcol = 1;
  char *edge = nullptr;  // NULL: "fact"
  int show_name = 1;
  int show_property = 1;
  int place_holder = 0;

  ~WriterOptions() {
    free(probe);
    free(alias);
    free(edge);
  }
  // The default mode is supplied here and not stored in the member, since the destructor would
  // pass a string literal to free.
  const char *edge_mode() const { return edge ? edge : "fact"; }
};

void bind_writer_options(MRQ_KeyValues *args, WriterOptions *o) {
  // Each row ties an option name and type to the field that receives the value; the row with the
  // null name ends the table.
  MRQ_KeyValues_Option table[] = {{"probe", MRQ_TYPE_STRING, &o->probe, nullptr},
                                  {"alias", MRQ_TYPE_STRING, &o->alias, nullptr},
                                  {"alias_keycol", MRQ_TYPE_INT, &o->alias_keycol, nullptr},
                                  {"alias_newcol", MRQ_TYPE_INT, &o->alias_newcol, nullptr},
                                  {"edge", MRQ_TYPE_STRING, &o->edge, nullptr},
                                  {"show_name", MRQ_KV_ARG_BOOL, &o->show_name, nullptr},
                                  {"show_property", MRQ_KV_ARG_BOOL, &o->show_property, nullptr},
                                  {"place_holder", MRQ_KV_ARG_BOOL, &o->place_holder, nullptr},
                                  {nullptr, 0, nullptr, nullptr}};
  const char *refused = MRQ_bind_options(args, table);
  // A refused option only produces this warning; writing continues with the values the fields hold
  // at that point.
  if (refused) fprintf(MOVRA_ERR, "WARNING: MRQ_CSML: illegal  arguments failure: %s\n", refused);
}

// The node's probe ID: the string property named by the "probe" option, else its name.
const char *probe_id(const MRQ_Node *node, const char *probe_key) {
  if (probe_key) {
    const MRQ_Object *o = MRQ_Node_get_property(node, probe_key);
    // The type is checked before the cast, because only a string box holds text. A property that
    // is absent or of another type falls through to the node's name without a message.
    if (o && MRQ_Object_type(o) == MRQ_TYPE_STRING) return static_cast<const char *>(MRQ_Object_ptr(o));
  }
  return node->name;
}

// True when a property key or text value of obj needs U+FFFD in the document.
bool properties_need_replacement(const CSMLObject *obj) {
  for (size_t i = 0; i < CSMLObject_num_properties(obj); i++) {
    const MRQ_Object *o = CSMLObject_get_property_value(obj, i);
    // Keys are examined for every entry, values only for strings. The type test has to stand
    // before the cast to text, and && keeps that order.
    if (MRQ_XML_needs_replacement(CSMLObject_get_property_key(obj, i)) ||
        (MRQ_Object_type(o) == MRQ_TYPE_STRING &&
         MRQ_XML_needs_replacement(static_cast<const char *>(MRQ_Object_ptr(o)))))
      return true;
  }
  return false;
}

std::string readable_name(const MRQ_Node *node) {
  // A null name becomes empty text. The names go through the same replacement as the document, so
  // the warning itself prints no characters that XML cannot hold.
  return MRQ_XML_replace_invalid(node->name ? node->name : "");
}

// One WARNING per gene whose written texts lose characters to U+FFFD.
void warn_of_replacements(const MRQ_Node *node, const char *display, const char *probe) {
  if (!MRQ_XML_needs_replacement(display) && !MRQ_XML_needs_replacement(probe) &&
      !properties_need_replacement(node->obj))
    return;
  fprintf(MOVRA_ERR,
          "WARNING: CSML: Gene \"%s\" has characters that XML cannot hold; they are written as U+FFFD.\n",
          readable_name(node).c_str());
}

void warn_of_replacements(const MRQ_Edge *e) {
  // The properties are the only free text an edge contributes, as its ids are numbers. The names
  // of its two end nodes serve just to identify it in the message.
  if (!properties_need_replacement(e->obj)) return;
  fprintf(MOVRA_ERR,
          "WARNING: CSML: Edge \"%s\" -> \"%s\" has characters that XML cannot hold; they are written as "
          "U+FFFD.\n",
          readable_name(e->parent).c_str(), readable_name(e->child).c_str());
}

// The CSML reader looks for several of the names written here: "id" and "name" of the entity, "x"
// and "y" of the position, "size" and "fillColor" of fig:geneEntity, and "key", "value" and "type"
// of the properties. Renaming one of them needs the same change there.
void put_entity(FILE *fp, const MRQ_Node *node, int n, const WriterOptions &o, const AliasMap &aliases) {
  const CSMLObject *obj = node->obj;
  // A node without an alias is shown by its name.
  const char *display = aliases.lookup(node->alias ? node->alias : node->name);
  warn_of_replacements(node, display, probe_id(node, o.probe));
  fprintf(fp, "<csml:entity id=\"e%d\" name=\"", n);
  MRQ_XML_fputs_escaped(display, fp);
  fprintf(fp, "\" type=\"%s\">\n", CSMLObject_get_CSO_type_name(obj));
  fprintf(fp, "<csml:entitySimulationProperty>\n");
  fprintf(fp, "<csml:variable variableID=\"m%d\" type=\"csml-variable:Double\">\n", n);
  fprintf(fp, "<csml:parameter key=\"csml-variable:parameter:initialValue\" value=\"0\"/>\n");
  fprintf(fp, "<csml:parameter key=\"csml-variable:parameter:maximumValue\" value=\"infinite\"/>\n");
  fprintf(fp, "<csml:parameter key=\"csml-variable:parameter:minimumValue\" value=\"0\"/>\n");
  fprintf(fp, "<csml:parameter key=\"csml-variable:parameter:global\" value=\"false\"/>\n");
  fprintf(fp, "</csml:variable>\n</csml:entitySimulationProperty>\n");
  fprintf(fp, "<csml:viewProperty>\n");
  fprintf(fp, "<csml:position positionID=\"default\" position=\"auto\" x=\"%f\" y=\"%f\"/>\n", obj->x,
          obj->y);
  fprintf(fp, "<csml:shape depth=\"%d\" shapeID=\"default\" visible=\"%s\">\n", obj->depth,
          true_false(obj->visible));
  fprintf(fp, "<csml:toolSpecificGraphics xmlns=\"%s\">\n", CSML_GRAPHICS_NS);
  fprintf(fp, "<fig:figure xmlns:fig=\"%s\">\n", CSML_GRAPHICS_NS);
  const double size = MRQ_Node_get_size(node);
  // One number serves as both width and height. The reader takes only the first field back, so a
  // size of 20 is written as "20.000000 20.000000" and read as 20.
  fprintf(fp, "<fig:geneEntity size=\"%f %f\" depth=\"0\" fillColor=\"%s\" ", size, size,
          CSMLObject_fill_color_text(obj).c_str());
  fprintf(fp, "outlineColor=\"%s\" outlineWidth=\"%f\" visible=\"true\"/>\n",
          CSMLObject_line_color_text(obj).c_str(), MRQ_Node_get_line_width(node));
  fprintf(fp, "</fig:figure>\n");
  if (!o.show_name) put_hidden_name(fp);
  if (!o.show_property) put_hidden_text(fp, "right bottom", "biologicalProperty");
  fprintf(fp, "</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n");
  fprintf(fp, "<csml:biologicalProperty refCellComponentID=\"cso30:i:CC_CellComponent\">\n");
  // On reading, this property becomes the node's name, while the entity's name attribute becomes
  // its alias. With the "probe" option a network read back therefore carries the chosen property
  // as its node names.
  fprintf(fp, "<csml:property key=\"probeID\" value=\"");
  MRQ_XML_fputs_escaped(probe_id(node, o.probe), fp);
  fprintf(fp, "\"/>\n");
  MRQ_CSML_put_properties(fp, obj);
  fprintf(fp, "</csml:biologicalProperty>\n</csml:entity>\n");
}

// The property elements that an edge lacks: a relation type and, for facts
// (typed), a score.
void put_synthesised_edge_properties(FILE *fp, const MRQ_Edge *e, int t, double score, bool typed_score) {
  // Each element is written only when the edge has no property of that key.
  // MRQ_CSML_put_properties writes the edge's own ones right afterwards, and the key would
  // otherwise appear twice.
  if (MRQ_Edge_find_property(e, "relationType") < 0)
    fprintf(fp, "<csml:property key=\"relationType\" value=\"Type %d\"/>\n", t);
  // The key here is fixed, while the score comes from whatever key the network calls primary. If
  // that is "w" with the value 0.5, the edge gets an "edgeScore" of 0.500000 besides its own "w".
  if (MRQ_Edge_find_property(e, "edgeScore") < 0)
    fprintf(fp, "<csml:property key=\"edgeScore\" value=\"%f\"%s/>\n", score,
            typed_score ? " type=\"Real\"" : "");
}

void put_fact(FILE *fp, const MRQ_Network *net, const NodeIndex &index, size_t j, int show_name) {
  const MRQ_Edge *e = edge_at(net, j);
  warn_of_replacements(e);
  const int n = static_cast<int>(j + 1);
  const double score = edge_score(net, e);
  bool missing = false;
  const int t = edge_type(e, &missing);
  // Only the first edge is tested, so a network without this property gives one message and not
  // one per edge. A gap that starts at a later edge goes unreported.
  if (missing && n == 1) fprintf(MOVRA_ERR, "CSML: Warning: \"EdgeType\" not found.\n");
  const double lw = MRQ_Edge_get_line_width(e);
  // Type 1 and type 2 have their own arrow heads; any other value, including 0 for a missing type
  // and -1 for an unusable one, gets the process arrow.
  const char *arrow = t == 1 ? "inhibitoryConnector" : t == 2 ? "ellipse" : "processConnector";
  // The arrow head grows by 4 for each unit of line width; fma(4.0, lw - 1, 8.0) is 4 * (lw - 1) +
  // 8, rounded once. A line width of 1 gives 8 x 6 and 2 gives 12 x 10; for type 1 the sizes are 4
  // x 14 and 8 x 18.
  const double arrow_w = t == 1 ? 4 * lw : std::fma(4.0, lw - 1, 8.0);
  const double arrow_h = t == 1 ? std::fma(4.0, lw - 1, 14.0) : std::fma(4.0, lw - 1, 6.0);
  const std::string color = CSMLObject_line_color_text(e->obj);
  fprintf(fp, "<csml:fact id=\"f%d\" name=\"f%d\" type=\"cso30:f:DirectedRelation\">\n", n, n);
  fprintf(fp, "<csml:logProperty/>\n");
  // The reader tells the end points of a fact by these type texts, "from" for the parent and "to"
  // for the child, so their order does not matter here, unlike that of the connectors of a
  // process.
  fprintf(fp, "<csml:participant id=\"\" refID=\"e%d\" type=\"from\"/>\n", entity_number(index, e->parent));
  fprintf(fp, "<csml:participant id=\"\" refID=\"e%d\" type=\"to\"/>\n", entity_number(index, e->child));
  fprintf(fp, "<csml:viewProperty>\n");
  fprintf(fp, "<csml:position position=\"auto\" positionID=\"default\" x=\"0.0\" y=\"0.0\"/>\n");
  fprintf(fp, "<csml:shape depth=\"%d\" visible=\"%s\">\n", e->obj->depth, true_false(e->obj->visible));
  fprintf(fp, "<csml:toolSpecificGraphics>\n<fig:figure xmlns:fig=\"%s\">\n", CSML_GRAPHICS_NS);
  fprintf(fp, "<fig:edge lineColor=\"%s\" lineWidth=\"%f\"/>\n</fig:figure>\n", color.c_str(), lw);
  if (!show_name) put_hidden_name(fp);
  fprintf(fp, "<fig:targetArrow xmlns:fig=\"%s\">\n", CSML_GRAPHICS_NS);
  fprintf(fp, "<fig:%sArrow fillColor=\"%s\" outlineColor=\"%s\" size=\"%f %f\"/>\n", arrow, color.c_str(),
          color.c_str(), arrow_w, arrow_h);
  fprintf(fp, "</fig:targetArrow>\n");
  fprintf(fp, "</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n");
  fprintf(fp, "<csml:animationProperty/>\n<csml:biologicalProperty>\n");
  put_synthesised_edge_properties(fp, e, t, score, true);
  MRQ_CSML_put_properties(fp, e->obj);
  fprintf(fp, "</csml:biologicalProperty>\n<csml:comments/>\n</csml:fact>\n");
}

// Constant markup, the same for the input and the output connector of each process.
void put_connector_simulation(FILE *fp) {
  fprintf(fp, "<csml:connectorSimulationProperty>\n");
  fprintf(
      fp,
      "<csml:connectorFiring connectorFiringStyle=\"csml-connectorFiringStyle:threshold\" value=\"0\"/>\n");
  fprintf(fp, "<csml:connectorKinetic>\n<csml:parameter key=\"stoichiometry\" value=\"1\"/>\n");
  fprintf(fp, "</csml:connectorKinetic>\n</csml:connectorSimulationProperty>\n");
}

// The view of a process connector; the output side has a name, other points and
// a comment block.
void put_connector_view(FILE *fp, bool output) {
  // The coordinates are constants and do not follow the positions of the nodes that the connector
  // joins.
  fprintf(fp, "<csml:viewProperty>\n");
  fprintf(fp, "<csml:position positionID=\"default\" position=\"auto\" x=\"%s\" y=\"%s\"/>\n",
          output ? "96.0" : "64.0", output ? "118.0" : "68.0");
  fprintf(fp,
          "<csml:shape shapeID=\"default\" depth=\"10\" visible=\"true\">\n<csml:toolSpecificGraphics>\n");
  fprintf(fp, "<figure xmlns=\"%s\">\n", CSML_GRAPHICS_NS);
  if (output)
    fprintf(fp,
            "<processConnector name=\"default\" depth=\"0\" points=\"96.0 118.0 128.0 168.0\" "
            "visible=\"true\"/>\n");
  else
    fprintf(fp, "<processConnector depth=\"0\" points=\"1.0 1.0 1.0 1.0\" visible=\"true\"/>\n");
  fprintf(fp, "</figure>\n<targetArrow xmlns=\"%s\">\n", CSML_GRAPHICS_NS);
  fprintf(
      fp,
      "<processConnectorArrow size=\"8.0 6.0\" points=\"0.0 0.0 0.0 6.0 8.0 3.0\" "
      "pointsInAbsoluteCoordinate=\"%s\"/>\n",
      output ? "130.51 166.365 125.484 169.63 132.359 174.70" : "95.6 115.01 96.33 120.98 103.95 117.116");
  fprintf(fp, "</targetArrow>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n");
  if (output) fprintf(fp, "<csml:comments>\n<csml:comment type=\"text\"></csml:comment>\n</csml:comments>\n");
  // Closes the connector element that put_process opened, so the two functions have to be changed
  // together.
  fprintf(fp, "</csml:connector>\n");
}

// In this form an edge contributes its end points and its properties; its colour, line width,
// depth and visibility do not reach the document.
void put_process(FILE *fp, const MRQ_Network *net, const NodeIndex &index, size_t j) {
  const MRQ_Edge *e = edge_at(net, j);
  warn_of_replacements(e);
  const int p = static_cast<int>(j + 1);
  // Each edge takes two connector ids, odd for the input and even for the output: the edge at
  // position 3 becomes "p4" with "c7" and "c8".
  const int in = static_cast<int>(2 * j + 1);
  const int out = static_cast<int>(2 * j + 2);
  const double score = edge_score(net, e);
  bool missing = false;
  const int t = edge_type(e, &missing);
  fprintf(fp, "<csml:process id=\"p%d\" name=\"p%d\" type=\"cso30:c:-\">", p, p);
  // The input connector must come first. The reader goes by order and not by type: the first
  // connector in a process gives the parent, the second the child.
  fprintf(fp, "<csml:connector id=\"c%d\" name=\"c%d\" refID=\"e%d\" type=\"cso30:c:InputProcess\">", in, in,
          entity_number(index, e->parent));
  put_connector_simulation(fp);
  put_connector_view(fp, false);
  fprintf(fp, "<csml:connector id=\"c%d\" name=\"c%d\" refID=\"e%d\" type=\"cso30:c:OutputProcess\">\n", out,
          out, entity_number(index, e->child));
  put_connector_simulation(fp);
  put_connector_view(fp, true);
  // From here to the biological property the text is the same for every process.
  fprintf(fp, "<csml:processSimulationProperty>\n<csml:priority value=\"0\"/>\n");
  fprintf(
      fp,
      "<csml:firing firingStyle=\"csml-firingStyle:and\" firingOnce=\"false\" type=\"csml-variable:Boolean\" "
      "value=\"true\"/>\n");
  fprintf(fp, "<csml:delay delayStyle=\"nodelay\" value=\"0.0\"/>\n");
  fprintf(fp,
          "<csml:processKinetic calcStyle=\"csml-calcStyle:speed\" kineticStyle=\"csml-kineticStyle:mass\" "
          "fast=\"false\">\n");
  fprintf(fp,
          "<csml:parameter key=\"coefficient2\" value=\"1.0\"/>\n<csml:parameter key=\"coefficient1\" "
          "value=\"0.1\"/>\n");
  fprintf(fp, "</csml:processKinetic>\n</csml:processSimulationProperty>\n");
  fprintf(fp, "<csml:viewProperty>\n");
  fprintf(fp, "<csml:position positionID=\"default\" position=\"auto\" x=\"85.5\" y=\"112.5\"/>\n");
  fprintf(fp,
          "<csml:shape shapeID=\"default\" depth=\"10\" visible=\"true\">\n<csml:toolSpecificGraphics>\n");
  fprintf(fp, "<figure xmlns=\"%s\">\n<continuousProcess outlineWidth=\"1\" depth=\"0\" visible=\"true\"/>\n",
          CSML_GRAPHICS_NS);
  fprintf(fp, "</figure>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n");
  fprintf(fp,
          "<csml:biologicalProperty refBiologicalEventID=\"cso30:i:-\" "
          "refCellComponentID=\"cso30:i:CC_CellComponent\">\n");
  // The false leaves out the type attribute of a made-up score, which facts do carry.
  put_synthesised_edge_properties(fp, e, t, score, false);
  MRQ_CSML_put_properties(fp, e->obj);
  fprintf(fp, "</csml:biologicalProperty>\n<csml:comments>\n<csml:comment type=\"text\">\n</csml:comment>\n");
  fprintf(fp, "</csml:comments>\n</csml:process>\n");
}

// Leaves the fact and its view property open. The caller writes the position element next and then
// calls put_place_holder_tail, which closes both.
void put_place_holder_head(FILE *fp, const char *id) {
  fprintf(fp, "<csml:fact id=\"%s\" name=\"%s\" type=\"cso30:c:FactViewElement\">\n", id, id);
  fprintf(fp, "<csml:logProperty/>\n<csml:viewProperty>\n");
}

void put_place_holder_tail(FILE *fp) {
  fprintf(fp, "<csml:shape depth=\"0\" shapeID=\"default\" visible=\"true\">\n<csml:toolSpecificGraphics>\n");
  fprintf(fp, "<fig:figure xmlns:fig=\"%s\">\n", CSML_GRAPHICS_NS);
  // The shape is a 10 x 10 rectangle with a transparent fill and a white outline.
  fprintf(
      fp,
      "<fig:roundRectangle arcRatio=\"5\" depth=\"0\" fillColor=\"0 0 0 0\" outlineColor=\"255 255 255 255\" "
      "outlineDash=\"\" outlineWidth=\"2.0\" size=\"10.0 10.0\" visible=\"true\"/>\n");
  fprintf(fp, "</fig:figure>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n");
  fprintf(fp, "<csml:animationProperty/>\n<csml:biologicalProperty/>\n<csml:comments/>\n</csml:fact>\n");
}

// Free objects, place holders when asked, and the end of the fact set.
void put_fact_set_tail(FILE *fp, const MRQ_Network *net, const WriterOptions &o) {
  // Free objects are written as facts in either edge mode, so both branches of MRQ_CSML_write_fp
  // open the fact set before calling this, and the last line here closes it.
  MRQ_CSML_put_CSMLObjects(fp, net);
  if (o.place_holder) MRQ_CSML_put_place_holder(fp, net);
  fprintf(fp, "</csml:factSet>\n");
}

}  // namespace

int MRQ_CSML_write_fp(FILE *fp, MRQ_Network *net, MRQ_KeyValues *args) {
  WriterOptions o;
  bind_writer_options(args, &o);
  fprintf(MOVRA_ERR, "CSML: Going to output a network in CSML format...\n");
  MRQ_StrMatrix *table = nullptr;
  if (o.alias) {
    fprintf(MOVRA_ERR, "Reading the alias conversion table file: %s\n", o.alias);
    table = MRQ_StrMatrix_read_file(o.alias);
    // An unreadable table does not stop the output: the map built from null is empty, and the
    // genes keep their own aliases.
    if (!table) fprintf(MOVRA_ERR, "WARNING: failed to read: %s\n", o.alias);
  }
  // Built once, before the entities, so that each gene needs one hash lookup and not a scan of the
  // table.
  const AliasMap aliases(table, o.alias_keycol, o.alias_newcol);

  fprintf(fp, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
  fprintf(
      fp,
      "<csml:project majorVersion=\"3\" minorVersion=\"0\" projectID=\"local\" projectVersionID=\"undef\" "
      "xmlns:xlink=\"%s\" xmlns:csml=\"%s\">\n",
      CSML_XLINK_NS, CSML_NS);
  fprintf(fp, "<csml:model modelID=\"undef\">\n<csml:entitySet>\n");
  for (size_t k = 0; k < net->nodes->size; k++)
    put_entity(fp, node_at(net, k), static_cast<int>(k + 1), o, aliases);
  fprintf(fp, "</csml:entitySet>\n");

  // The comparison is exact, so "Fact" is refused like any other unknown text.
  const char *mode = o.edge_mode();
  if (strcmp(mode, "fact") == 0) {
    fprintf(fp, "<csml:processSet/>\n<csml:factSet>\n");
    // The 0 gives every fact a hidden name label whatever the show_name option says; that option
    // acts on the entities only.
    MRQ_CSML_put_edges_as_facts(fp, net, 0);
    put_fact_set_tail(fp, net, o);
  } else if (strcmp(mode, "process") == 0) {
    // This call writes the process set element itself, whereas the fact branch writes an empty one
    // by hand.
    MRQ_CSML_put_edges_as_processes(fp, net);
    fprintf(fp, "<csml:factSet>\n");
    put_fact_set_tail(fp, net, o);
  } else {
    MRQ_fatal("ERROR: CSML: Unknown edge mode: %s\n", mode);
  }
  fprintf(fp, "</csml:model>\n</csml:project>\n");
  // The alias map points into the table, so the table may go only after the last entity has been
  // written.
  if (table) MRQ_StrMatrix_delete(table);
  return 0;
}

void MRQ_CSML_put_properties(FILE *fp, const CSMLObject *obj) {
  const size_t n = CSMLObject_num_properties(obj);
  for (size_t i = 0; i < n; i++) {
    const MRQ_Object *o = CSMLObject_get_property_value(obj, i);
    const int type = MRQ_Object_type(o);
    fprintf(fp, "<csml:property key=\"");
    MRQ_XML_fputs_escaped(CSMLObject_get_property_key(obj, i), fp);
    fprintf(fp, "\" value=\"");
    // Text is escaped, while the other types are printed by MRQ_Object_fprint straight into the
    // attribute.
    if (type == MRQ_TYPE_STRING)
      MRQ_XML_fputs_escaped(static_cast<const char *>(MRQ_Object_ptr(o)), fp);
    else
      MRQ_Object_fprint(o, fp);
    // The quote that ends the value is still open here. Each case closes it and leaves its own
    // type text open, and the common ending closes whichever came last, so an int 7 under "k"
    // gives key="k" value="7" type="Integer". The type names are the ones MRQ_CSML_get_CSML_type
    // accepts, without regard to case.
    switch (type) {
      case MRQ_TYPE_INT:
        fprintf(fp, "\" type=\"Integer");
        break;
      case MRQ_TYPE_DOUBLE:
        fprintf(fp, "\" type=\"Real");
        break;
      case MRQ_TYPE_STRING:
        fprintf(fp, "\" type=\"String");
        break;
      // An array is written without a type attribute, which the reader takes to mean a string.
      case MRQ_TYPE_DoubleArray:
        break;
      default:
        // Any other type ends the process, so a new kind of property needs its own case above.
        MRQ_fatal("FATAL ERROR: MRQ_CSML_put_properties(): Unknown CSML type: %s.\n", MRQ_Type_name(type));
    }
    fprintf(fp, "\"/>\n");
  }
}

void MRQ_CSML_put_edges_as_facts(FILE *fp, const MRQ_Network *net, int show_name) {
  // One index serves all edges of the call, which keeps the work in proportion to nodes plus
  // edges.
  const NodeIndex index = index_nodes(net);
  for (size_t j = 0; j < net->edges->size; j++) put_fact(fp, net, index, j, show_name);
}

void MRQ_CSML_put_edges_as_processes(FILE *fp, const MRQ_Network *net) {
  const NodeIndex index = index_nodes(net);
  fprintf(fp, "<csml:processSet>\n");
  for (size_t j = 0; j < net->edges->size; j++) put_process(fp, net, index, j);
  fprintf(fp, "</csml:processSet>\n");
}

void MRQ_CSML_put_CSMLObjects(FILE *fp, const MRQ_Network *net) {
  // Numbered after the edge facts, so that no two facts share an id.
  const size_t first = net->edges->size + 1;
  const size_t x = MRQ_Network_num_CSMLObjects(net);
  for (size_t i = 0; i < x; i++) {
    // With 3 edges, two free objects become "f4" and "f5". The numbers are the same when the edges
    // are written as processes, although no "f1" to "f3" exist then.
    const int id = static_cast<int>(first + i);
    fprintf(fp, "<csml:fact id=\"f%d\" name=\"f%d\" ", id, id);
    fprintf(fp, "type=\"cso30:c:FactViewElement\">\n");
    // Supplies the body only, hence the fact element around it here. The reader skips facts of
    // this type whole, so free objects are not restored from the document.
    CSMLObject_put_CSML(MRQ_Network_get_CSMLObject(net, static_cast<int>(i)), fp);
    fprintf(fp, "</csml:fact>\n");
  }
}

void MRQ_CSML_put_place_holder(FILE *fp, const MRQ_Network *net) {
  // The search for the largest coordinates starts at -1, so an empty network, or one with only
  // lower coordinates, puts the second holder at 119 59. fmax ignores a NaN operand, so one
  // undefined position does not spoil the result.
  double mx = -1.0, my = -1.0;
  for (size_t k = 0; k < net->nodes->size; k++) {
    mx = std::fmax(mx, MRQ_Node_get_position_x(node_at(net, k)));
    my = std::fmax(my, MRQ_Node_get_position_y(node_at(net, k)));
  }
  // These ids differ from the "f" plus number of the other facts, so they cannot clash. The first
  // holder sits at the origin and the second beyond the farthest node: nodes at 300 200 and 50 400
  // put it at 420 460.
  put_place_holder_head(fp, "fpf1");
  fprintf(fp, "<csml:position position=\"rotation:0.0\" positionID=\"default\" x=\"0\" y=\"0\"/>\n");
  put_place_holder_tail(fp);
  put_place_holder_head(fp, "fpf2");
  fprintf(fp, "<csml:position position=\"rotation:0.0\" positionID=\"default\" x=\"%f\" y=\"%f\"/>\n",
          mx + 120, my + 60);
  put_place_holder_tail(fp);
}

size_t MRQ_CSML_str_conv(const char *alias, const MRQ_StrMatrix *table, int keycol, int newcol, char *out,
                         size_t out_size) {
  // The map is a temporary that is gone after this line, but the result points to a cell of the
  // table or to alias itself, so it stays valid. Each call scans the whole table; for many names
  // one lasting map is cheaper.
  const char *name = AliasMap(table, keycol, newcol).lookup(alias);
  const size_t length = name ? strlen(name) : 0;
  if (out_size > 0) {
    // Text that does not fit is cut and still terminated, and the full length is returned so that
    // the caller can notice: "abcdef" with an out_size of 4 stores "abc" and returns 6. With an
    // out_size of 0 nothing is written.
    const size_t n = length < out_size ? length : out_size - 1;
    // A null alias gives a null name and a length of 0; the test keeps memcpy away from it, and
    // out becomes an empty string.
    if (n > 0) memcpy(out, name, n);
    out[n] = '\0';
  }
  return length;
}
