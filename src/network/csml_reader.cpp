#include "network/csml_reader.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_values.h"
#include "core/log.h"
#include "core/object.h"
#include "core/pointer_array.h"
#include "core/strings.h"
#include "core/type_table.h"
#include "network/network.h"
#include "network/open_table.h"
#include "network/sax.h"

namespace {

// Where the reader stands in the document.
enum ReaderState {
  TOP_LEVEL = 0,
  IN_ENTITY = 1,
  PROCESS_START = 2,        // before the first connector
  PROCESS_FIRST_DONE = 3,   // after the first connector
  PROCESS_SECOND_DONE = 4,  // after the second connector or a comment
  IN_FIRST_CONNECTOR = 5,
  IN_SECOND_CONNECTOR = 6,
  IN_PROCESS_COMMENT = 7,
  IN_RELATION_FACT = 8,
  IN_VIEW_FACT = 9,
};

// Node indexes by entity id, the first entity with an id winning. The ids are
// kept back to back; a slot holds an id's hash and its entry.
class EntityIndex {
 public:
  // Adds id for node unless an earlier entity has it.
  void add(std::string_view id, int node) {
    table_.make_room();
    const uint32_t hash = hash_of(id);
    Slot *slot = slot_of(id, hash);
    if (!Traits::is_free(*slot)) return;
    table_.fill(slot, {hash, static_cast<uint32_t>(entries_.size())});
    entries_.push_back({ids_.size(), id.size(), node});
    ids_ += id;
  }

  // Node index of id, -1 when no entity has it.
  int find(std::string_view id) {
    const Slot *slot = slot_of(id, hash_of(id));
    return !slot || Traits::is_free(*slot) ? -1 : entries_[slot->entry].node;
  }

 private:
  struct Traits {
    struct Slot {
      uint32_t hash;
      uint32_t entry;  // position in entries_, UINT32_MAX for a free slot
    };
    static Slot free() { return {0, UINT32_MAX}; }
    static bool is_free(const Slot &s) { return s.entry == UINT32_MAX; }
    static uint64_t hash(const Slot &s) { return s.hash; }
  };
  using Slot = Traits::Slot;
  struct Entry {
    size_t start, length;  // the id in ids_
    int node;
  };

  static uint32_t hash_of(std::string_view id) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(id));
  }

  // The slot of id, or the free slot where it belongs (NULL while the index is empty).
  Slot *slot_of(std::string_view id, uint32_t hash) {
    return table_.find(hash, [&](const Slot &s) {
      const Entry &e = entries_[s.entry];
      return s.hash == hash && std::string_view(ids_).substr(e.start, e.length) == id;
    });
  }

  movra::network::OpenTable<Traits> table_;
  std::vector<Entry> entries_;
  std::string ids_;
};

// The (parent, child) node-index pairs of the edges added.
class EdgePairs {
 public:
  // Adds the pair; false when it is there already.
  bool add(int parent, int child) {
    table_.make_room();
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(parent)) << 32) | static_cast<uint32_t>(child);
    uint64_t *slot = table_.find(Traits::hash(key), [&](uint64_t k) { return k == key; });
    if (!Traits::is_free(*slot)) return false;
    table_.fill(slot, key);
    return true;
  }

 private:
  struct Traits {
    using Slot = uint64_t;                     // parent in the high half, child in the low half
    static Slot free() { return UINT64_MAX; }  // no pair of node indexes
    static bool is_free(Slot s) { return s == UINT64_MAX; }
    // A 64-bit mixer: every bit of the pair moves the low bits that place it.
    static uint64_t hash(Slot s) {
      s ^= s >> 33;
      s *= 0xff51afd7ed558ccdULL;
      s ^= s >> 33;
      s *= 0xc4ceb9fe1a85ec53ULL;
      return s ^ (s >> 33);
    }
  };
  movra::network::OpenTable<Traits> table_;
};

struct Reader {
  SAX *sax;
  MRQ_Network *network;
  MRQ_Node *entity = nullptr;  // the node of the entity being read, owned until added
  int parent = -1;             // end points (node indexes) of the edge being read, -1: none
  int child = -1;
  int state = TOP_LEVEL;
  EntityIndex entity_ids;
  EdgePairs edge_pairs;                 // (parent, child) of every edge added
  MRQ_Edge *edge = nullptr;             // the edge being read, owned until added
  MRQ_KeyValues *properties = nullptr;  // the entity's pending properties
  std::string failure;                  // the first reason the document is refused, empty while none
  int failure_line = 0;

  Reader(SAX *s, MRQ_Network *net) : sax(s), network(net) {}
  ~Reader() {
    if (entity) MRQ_Node_delete(entity);
    if (edge) MRQ_Edge_delete(edge);
    MRQ_KeyValues_delete(properties);
  }
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;

  bool failed() const { return !failure.empty(); }

  // The value of an attribute the reader needs; NULL after recording the failure.
  const char *required(const MRQ_KeyValues *attrs, const char *attr, const char *element) {
    const char *v = SAX_get_attr_value(attrs, attr);
    if (!v) {
      failure = std::string("missing attribute \"") + attr + "\" in <" + element + ">";
      failure_line = sax->tag_line;
    }
    return v;
  }

  // Node index of an entity id, -1 when no entity has it.
  int node_of(const char *id) { return entity_ids.find(id); }

  void begin_edge(int next_state) {
    edge = MRQ_Edge_new(nullptr, nullptr);
    parent = -1;
    child = -1;
    state = next_state;
  }

  // Adds the edge just read, or leaves it out with a WARNING when an end point
  // is missing; back to the top level.
  void finish_edge() {
    if (parent < 0 || child < 0) {
      fprintf(MOVRA_ERR, "WARNING: CSML: edge without %s at line %d, left out.\n",
              parent < 0 ? "parent" : "child", sax->tag_line);
      MRQ_Edge_delete(edge);
    } else if (!edge_pairs.add(parent, child)) {
      MRQ_Edge_delete(edge);  // a second edge from the same parent to the same child
    } else {
      MRQ_Network_add_new_edge_at(network, edge, parent, child);
    }
    edge = nullptr;
    parent = -1;
    child = -1;
    state = TOP_LEVEL;
  }

  void finish_entity() {
    MRQ_Network_add_node(network, entity);
    if (properties) MRQ_Node_set_properties(entity, properties);
    entity = nullptr;
    properties = nullptr;
    state = TOP_LEVEL;
  }
};

// r, g, b, a from the first four blank-separated fields of text; missing fields
// are 0, 0, 255, 255.
void read_color(const char *text, int rgba[4]) {
  const int defaults[4] = {0, 0, 255, 255};
  MRQ_StrArray *fields = MRQ_Str_split(text, ' ');
  const size_t n = MRQ_StrArray_size(fields);
  for (size_t i = 0; i < 4; i++) rgba[i] = i < n ? atoi(MRQ_StrArray_get(fields, i)) : defaults[i];
  MRQ_StrArray_delete_all(fields);
}

// The first blank-separated field of text as a number.
double first_number(const char *text) {
  MRQ_StrArray *fields = MRQ_Str_split(text, ' ');
  const double v = MRQ_StrArray_size(fields) > 0 ? atof(MRQ_StrArray_get(fields, 0)) : 0.0;
  MRQ_StrArray_delete_all(fields);
  return v;
}

void read_gene_entity(Reader *r, const MRQ_KeyValues *attrs) {
  if (const char *fill = SAX_get_attr_value(attrs, "fillColor")) {
    int c[4];
    read_color(fill, c);
    MRQ_Node_set_color(r->entity, c[0], c[1], c[2], c[3]);
  }
  if (const char *size = SAX_get_attr_value(attrs, "size")) {
    // The size is kept as an int: a value beyond that range leaves the default.
    const double s = first_number(size);
    if (std::fabs(s) < static_cast<double>(INT_MAX)) MRQ_Node_set_size(r->entity, s);
  }
}

void read_entity_property(Reader *r, const MRQ_KeyValues *attrs) {
  const char *key = r->required(attrs, "key", "csml:property");
  const char *value = key ? r->required(attrs, "value", "csml:property") : nullptr;
  if (!value) return;
  if (strcmp(key, "probeID") == 0) {
    MRQ_Node_set_name(r->entity, value);
    return;
  }
  const int type = MRQ_CSML_get_CSML_type(SAX_get_attr_value(attrs, "type"));
  if (!r->properties) r->properties = MRQ_KeyValues_new();
  MRQ_KeyValues_put_as_string(r->properties, key, type, value);
}

void read_edge_property(Reader *r, const MRQ_KeyValues *attrs) {
  const char *key = r->required(attrs, "key", "csml:property");
  const char *value = key ? r->required(attrs, "value", "csml:property") : nullptr;
  if (!value) return;
  const int type = MRQ_CSML_get_CSML_type(SAX_get_attr_value(attrs, "type"));
  MRQ_Edge_add_property_Object(r->edge, key, MRQ_Object_new_by_string(value, type));
}

// The node index named by the element's "refID", -1 for an unknown id; false
// when the attribute is missing.
bool read_end_point(Reader *r, const MRQ_KeyValues *attrs, const char *element, int *end) {
  const char *ref = r->required(attrs, "refID", element);
  if (!ref) return false;
  *end = r->node_of(ref);
  return true;
}

void start_entity(Reader *r, const MRQ_KeyValues *attrs) {
  const char *id = r->required(attrs, "id", "csml:entity");
  if (!id) return;
  const char *name = SAX_get_attr_value(attrs, "name");
  r->entity = MRQ_Node_new(id, name ? name : id);
  r->entity_ids.add(id, static_cast<int>(MRQ_Network_num_nodes(r->network)));
  r->state = IN_ENTITY;
}

void start_fact(Reader *r, const MRQ_KeyValues *attrs) {
  const char *type = r->required(attrs, "type", "csml:fact");
  if (!type) return;
  if (strcmp(type, "cso30:f:DirectedRelation") == 0)
    r->begin_edge(IN_RELATION_FACT);
  else if (strcmp(type, "cso30:c:FactViewElement") == 0)
    r->state = IN_VIEW_FACT;
}

void start_in_entity(Reader *r, const char *name, const MRQ_KeyValues *attrs) {
  if (strcmp(name, "csml:position") == 0) {
    const char *x = r->required(attrs, "x", name);
    const char *y = x ? r->required(attrs, "y", name) : nullptr;
    if (y) MRQ_Node_set_position(r->entity, atof(x), atof(y));
  } else if (strcmp(name, "geneEntity") == 0 || strcmp(name, "fig:geneEntity") == 0) {
    read_gene_entity(r, attrs);
  } else if (strcmp(name, "csml:property") == 0) {
    read_entity_property(r, attrs);
  }
}

void start_in_relation(Reader *r, const char *name, const MRQ_KeyValues *attrs) {
  if (strcmp(name, "csml:participant") == 0) {
    const char *type = r->required(attrs, "type", name);
    if (!type) return;
    if (strcmp(type, "from") == 0)
      read_end_point(r, attrs, name, &r->parent);
    else if (strcmp(type, "to") == 0)
      read_end_point(r, attrs, name, &r->child);
  } else if (strcmp(name, "fig:edge") == 0) {
    if (const char *line = SAX_get_attr_value(attrs, "lineColor")) {
      int c[4];
      read_color(line, c);
      MRQ_Edge_set_color(r->edge, c[0], c[1], c[2], c[3]);
    }
  } else if (strcmp(name, "csml:property") == 0) {
    read_edge_property(r, attrs);
  }
}

bool is_process_state(int state) { return state >= PROCESS_START && state <= IN_PROCESS_COMMENT; }

}  // namespace

int MRQ_CSML_get_CSML_type(const char *text) {
  if (!text || strcasecmp(text, "string") == 0) return MRQ_TYPE_STRING;
  if (strcasecmp(text, "integer") == 0) return MRQ_TYPE_INT;
  if (strcasecmp(text, "real") == 0) return MRQ_TYPE_DOUBLE;
  MRQ_fatal("FATAL ERROR: MRQ_CSML_get_CSML_type(): Unknown type: %s\n", text);
}

void MRQ_CSML_start_cb(void *ctx, const char *name, MRQ_KeyValues *attrs) {
  Reader *r = static_cast<Reader *>(ctx);
  if (r->failed()) return;
  switch (r->state) {
    case TOP_LEVEL:
      if (strcmp(name, "csml:entity") == 0)
        start_entity(r, attrs);
      else if (strcmp(name, "csml:process") == 0)
        r->begin_edge(PROCESS_START);
      else if (strcmp(name, "csml:fact") == 0)
        start_fact(r, attrs);
      break;
    case IN_ENTITY:
      start_in_entity(r, name, attrs);
      break;
    case PROCESS_START:
      if (strcmp(name, "csml:connector") == 0 && read_end_point(r, attrs, name, &r->parent))
        r->state = IN_FIRST_CONNECTOR;
      break;
    case PROCESS_FIRST_DONE:
      if (strcmp(name, "csml:connector") == 0 && read_end_point(r, attrs, name, &r->child))
        r->state = IN_SECOND_CONNECTOR;
      break;
    case PROCESS_SECOND_DONE:
      if (strcmp(name, "csml:comment") == 0) r->state = IN_PROCESS_COMMENT;
      break;
    case IN_RELATION_FACT:
      start_in_relation(r, name, attrs);
      break;
    default:
      break;
  }
}

void MRQ_CSML_end_cb(void *ctx, const char *name) {
  Reader *r = static_cast<Reader *>(ctx);
  if (r->failed()) return;
  const int s = r->state;
  if (s == IN_ENTITY && strcmp(name, "csml:entity") == 0) {
    r->finish_entity();
  } else if (s == IN_FIRST_CONNECTOR && strcmp(name, "csml:connector") == 0) {
    r->state = PROCESS_FIRST_DONE;
  } else if (s == IN_SECOND_CONNECTOR && strcmp(name, "csml:connector") == 0) {
    r->state = PROCESS_SECOND_DONE;
  } else if (s == IN_PROCESS_COMMENT && strcmp(name, "csml:comment") == 0) {
    r->state = PROCESS_SECOND_DONE;
  } else if (is_process_state(s) && strcmp(name, "csml:process") == 0) {
    // A process that closes before its second connector ends too, without an edge.
    r->finish_edge();
  } else if (s == IN_RELATION_FACT && strcmp(name, "csml:fact") == 0) {
    r->finish_edge();
  } else if (s == IN_VIEW_FACT && strcmp(name, "csml:fact") == 0) {
    r->state = TOP_LEVEL;
  }
}

namespace {

// Why the parse refused the document ("" when it did not).
std::string parse_failure(const SAX *sax) {
  switch (sax->outcome) {
    case SAX_SYNTAX_ERROR:
      return "syntax error";
    case SAX_MISMATCHED_END_TAG:
      return std::string("mismatched end tag </") + sax->mismatched_end_tag + ">";
    case SAX_DECLARATION:
      return "document type declaration or CDATA section";
    case SAX_UNFINISHED:
      return "unexpected end of input";
    default:
      return "";
  }
}

}  // namespace

MRQ_Network *MRQ_CSML_read_fp(FILE *fp) {
  SAX *sax = SAX_new();
  SAX_set_start(sax, MRQ_CSML_start_cb);
  SAX_set_end(sax, MRQ_CSML_end_cb);
  MRQ_Network *net = MRQ_Network_new();
  MRQ_Network_set_primary_score(net, "edgeScore");
  std::string failure;
  int line = 0;
  {
    Reader reader(sax, net);
    SAX_parse(sax, fp, &reader);
    if (reader.failed()) {
      failure = reader.failure;
      line = reader.failure_line;
    } else {
      // A read error ends the input early.
      failure = ferror(fp) ? "unexpected end of input" : parse_failure(sax);
      line = sax->outcome_line;
    }
  }
  SAX_delete(sax);
  if (failure.empty()) return net;
  fprintf(MOVRA_ERR, "ERROR: CSML: %s at line %d.\n", failure.c_str(), line);
  MRQ_Network_delete(net);
  return nullptr;
}

MRQ_Network *MRQ_CSML_read_file(const char *path) {
  FILE *fp = fopen(path, "r");
  if (!fp) MRQ_fatal("ERROR: Cannot open file: %s\n", path);
  MRQ_Network *net = MRQ_CSML_read_fp(fp);
  fclose(fp);
  if (!net) MRQ_fatal("ERROR: Failed to read the CSML file: %s\n", path);
  return net;
}
