// Broadcast of a network: the root packs its nodes and edges into one byte
// message, which every other rank unpacks into a new network.
//
// Message layout (native byte order; all ranks run the same build): node count
// (uint64), then per node its name and alias (strings) and its properties; edge
// count (uint64), then per edge its parent and child node indexes (int32) and
// its properties. A string is a flag byte (0 for NULL) followed, when set, by a
// uint64 length and the bytes. Properties are a uint64 count, then per entry the
// key (string), the type id (int32) and the value: an int32, a double, a string,
// or a double array as a uint64 count and the doubles.
#include <mpi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/array_transfer.h"
#include "core/key_objects.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/object.h"
#include "core/strings.h"
#include "core/type_table.h"
#include "network/network.h"

namespace {

class Packer {
 public:
  template <class T>
  void put(T v) {
    const char *p = reinterpret_cast<const char *>(&v);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  void put_string(const char *s) {
    put<uint8_t>(s ? 1 : 0);
    if (!s) return;
    const uint64_t n = strlen(s);
    put(n);
    bytes_.insert(bytes_.end(), s, s + n);
  }
  void put_properties(const CSMLObject *obj) {
    const size_t n = CSMLObject_num_properties(obj);
    put<uint64_t>(n);
    for (size_t i = 0; i < n; i++) {
      const MRQ_Object *o = CSMLObject_get_property_value(obj, i);
      const int type = MRQ_Object_type(o);
      put_string(CSMLObject_get_property_key(obj, i));
      put<int32_t>(type);
      const void *v = MRQ_Object_ptr(o);
      switch (type) {
        case MRQ_TYPE_INT:
          put<int32_t>(*static_cast<const int *>(v));
          break;
        case MRQ_TYPE_DOUBLE:
          put(*static_cast<const double *>(v));
          break;
        case MRQ_TYPE_STRING:
          put_string(static_cast<const char *>(v));
          break;
        case MRQ_TYPE_DoubleArray: {
          const MRQ_DoubleArray *a = static_cast<const MRQ_DoubleArray *>(v);
          put<uint64_t>(a->size);
          for (size_t m = 0; m < a->size; m++) put(a->data[m]);
          break;
        }
        default:
          MRQ_fatal("FATAL ERROR: MRQ_Network_MPI_Bcast(): Unsupported property type: %s\n",
                    MRQ_Type_name(type));
      }
    }
  }
  std::vector<char> &bytes() { return bytes_; }

 private:
  std::vector<char> bytes_;
};

class Unpacker {
 public:
  explicit Unpacker(const std::vector<char> &bytes) : bytes_(bytes) {}
  template <class T>
  T get() {
    T v;
    memcpy(&v, take(sizeof(T)), sizeof(T));
    return v;
  }
  // A new heap string (NULL for a NULL string); the caller owns it.
  char *get_string() {
    if (get<uint8_t>() == 0) return nullptr;
    const uint64_t n = get<uint64_t>();
    const char *p = take(n);
    return MRQ_Str_substr(p, n);
  }
  // Same content, held by a std::string.
  std::string get_key() {
    char *s = get_string();
    std::string key = s ? s : "";
    free(s);
    return key;
  }
  void get_properties(CSMLObject *obj) {
    const uint64_t n = get<uint64_t>();
    for (uint64_t i = 0; i < n; i++) {
      const std::string key = get_key();
      const int type = get<int32_t>();
      switch (type) {
        case MRQ_TYPE_INT:
          CSMLObject_add_property_int(obj, key.c_str(), get<int32_t>());
          break;
        case MRQ_TYPE_DOUBLE:
          CSMLObject_add_property_double(obj, key.c_str(), get<double>());
          break;
        case MRQ_TYPE_STRING:
          CSMLObject_add_property(obj, key.c_str(), MRQ_Object_new_value(get_string(), MRQ_TYPE_STRING));
          break;
        case MRQ_TYPE_DoubleArray: {
          const uint64_t m = get<uint64_t>();
          if (m > remaining() / sizeof(double)) corrupt();
          MRQ_DoubleArray *a = MRQ_DoubleArray_new();
          for (uint64_t k = 0; k < m; k++) MRQ_DoubleArray_add(a, get<double>());
          CSMLObject_add_property(obj, key.c_str(), MRQ_Object_new_value(a, MRQ_TYPE_DoubleArray));
          break;
        }
        default:
          corrupt();
      }
    }
  }
  size_t remaining() const { return bytes_.size() - pos_; }
  [[noreturn]] static void corrupt() {
    MRQ_fatal("FATAL ERROR: MRQ_Network_MPI_Bcast(): Malformed message.\n");
  }

 private:
  const char *take(uint64_t n) {
    if (n > remaining()) corrupt();
    const char *p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  const std::vector<char> &bytes_;
  size_t pos_ = 0;
};

std::vector<char> pack_network(const MRQ_Network *net) {
  Packer out;
  const size_t n = MRQ_Network_num_nodes(net);
  out.put<uint64_t>(n);
  std::unordered_map<const MRQ_Node *, int32_t> index_of;
  for (size_t i = 0; i < n; i++) {
    const MRQ_Node *node = MRQ_Network_get_node(net, static_cast<int>(i));
    index_of.emplace(node, static_cast<int32_t>(i));
    out.put_string(node->name);
    out.put_string(node->alias);
    out.put_properties(node->obj);
  }
  const size_t e = MRQ_Network_num_edges(net);
  out.put<uint64_t>(e);
  for (size_t k = 0; k < e; k++) {
    const MRQ_Edge *edge = MRQ_Network_get_edge(net, k);
    out.put<int32_t>(index_of.at(edge->parent));
    out.put<int32_t>(index_of.at(edge->child));
    out.put_properties(edge->obj);
  }
  return std::move(out.bytes());
}

MRQ_Network *unpack_network(const std::vector<char> &bytes) {
  Unpacker in(bytes);
  MRQ_Network *net = MRQ_Network_new();
  const uint64_t n = in.get<uint64_t>();
  if (n > in.remaining() || n > INT32_MAX) Unpacker::corrupt();  // every node takes bytes
  for (uint64_t i = 0; i < n; i++) {
    char *name = in.get_string();
    char *alias = in.get_string();
    MRQ_Node *node = MRQ_Node_new(name, alias);
    free(name);
    free(alias);
    in.get_properties(node->obj);
    MRQ_Network_add_node(net, node);
  }
  const uint64_t e = in.get<uint64_t>();
  if (e > in.remaining()) Unpacker::corrupt();
  for (uint64_t k = 0; k < e; k++) {
    const int32_t p = in.get<int32_t>();
    const int32_t c = in.get<int32_t>();
    MRQ_Edge *edge = MRQ_Network_add_edge_index(net, p, c);
    if (!edge || MRQ_Network_num_edges(net) != k + 1) Unpacker::corrupt();
    in.get_properties(edge->obj);
  }
  if (in.remaining() != 0) Unpacker::corrupt();
  return net;
}

// Broadcasts bytes from root in pieces that fit an int count.
void bcast_bytes(std::vector<char> &bytes, int root, MPI_Comm comm) {
  uint64_t size = bytes.size();
  MPI_Bcast(&size, 1, MPI_UINT64_T, root, comm);
  bytes.resize(size);
  MRQ_MPI_Bcast_chunked(bytes.data(), size, MPI_BYTE, root, comm);
}

}  // namespace

void MRQ_Network_MPI_Bcast(MRQ_Network **pnet, int root, MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  std::vector<char> bytes;
  if (rank == root) bytes = pack_network(*pnet);
  bcast_bytes(bytes, root, comm);
  if (rank != root) *pnet = unpack_network(bytes);
}
