/*
 * Each transfer sends a size first, so that receivers can check it and make room before the
 * elements arrive. Int arrays go straight from and into their data buffers, while string arrays
 * are packed into one byte buffer, broadcast and split again at their NULs. The root and the other
 * ranks run through the same function and branch only around local work, which keeps their MPI
 * calls in step. Adding, dropping or reordering a call on one side alone would make the ranks hang
 * or read the wrong message.
 */
#include "core/array_transfer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "core/strings.h"

namespace {

// The size variables are unsigned long and travel as MPI_UNSIGNED_LONG, so a 4-byte long would cut
// off large size_t values.
static_assert(sizeof(unsigned long) == 8, "count messages carry 8-byte sizes");

constexpr int kSizeTag = 0;
constexpr int kElementsTag = 1;

bool is_root(int root, MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  return rank == root;
}

// Broadcasts one size from root as a count message; returns the root's value.
size_t bcast_count(size_t value, int root, MPI_Comm comm) {
  // On ranks other than root the value passed in is overwritten by the broadcast, which is why
  // callers pass 0 there.
  unsigned long wire = value;
  MPI_Bcast(&wire, 1, MPI_UNSIGNED_LONG, root, comm);
  return wire;
}

// MPI counts are ints: a larger transfer would be silently truncated.
int mpi_count(size_t n, const char *where) {
  // In the int array broadcasts every rank tests the same broadcast size, so they all stop here
  // together and none is left waiting for elements.
  if (n > static_cast<size_t>(INT_MAX))
    MRQ_fatal(
        "FATAL ERROR: %s: %zu elements do not fit in one MPI message (at "
        "most %d).\n",
        where, n, INT_MAX);
  return static_cast<int>(n);
}

[[noreturn]] void allocation_failed(const char *where) {
  MRQ_fatal("FATAL ERROR: %s: memory allocation failed.\n", where);
}

MRQ_IntArray *new_int_array_of_capacity(size_t n, const char *where) {
  MRQ_IntArray *a = MRQ_IntArray_news(n);
  // The capacity is tested as well as the pointer, because the broadcast writes n elements
  // straight into the buffer.
  if (!a || a->capacity < n) allocation_failed(where);
  return a;
}

// The pack buffer shared by the string transfers; it only grows.
class PackBuffer {
 public:
  char *data() { return bytes_.get(); }
  // Old contents are not carried over when the buffer grows, so reserve must come before the bytes
  // are written. A request for 0 bytes on a new buffer leaves data() NULL.
  void reserve(size_t n, const char *where) {
    if (n <= capacity_) return;
    char *grown = static_cast<char *>(malloc(n));
    if (!grown) allocation_failed(where);
    bytes_.reset(grown);
    capacity_ = n;
  }

 private:
  // The bytes come from malloc, so the default delete[] of unique_ptr would not match.
  struct Free {
    void operator()(char *p) const { free(p); }
  };
  std::unique_ptr<char[], Free> bytes_;
  size_t capacity_ = 0;
};

// Must count exactly what pack writes, since the buffer is sized from this total: "ab" and "" need
// 3 + 1 = 4 bytes.
size_t packed_bytes(const MRQ_StrArray *a) {
  size_t total = 0;
  for (size_t i = 0; i < a->size; ++i) total += strlen(MRQ_StrArray_get(a, i)) + 1;
  return total;
}

void pack(const MRQ_StrArray *a, char *out) {
  for (size_t i = 0; i < a->size; ++i) {
    const char *s = MRQ_StrArray_get(a, i);
    const size_t len = strlen(s) + 1;
    memcpy(out, s, len);
    out += len;
  }
}

// Appends copies of count NUL-terminated strings from the first total bytes of
// in; a string that would run past the byte total is a fatal error.
void unpack(const char *in, size_t total, size_t count, MRQ_StrArray *a, const char *where) {
  size_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    // Finding the NUL within the total first keeps the string copy below from reading past the
    // received bytes. For "ab", NUL, "c", NUL the total is 5 and the offsets run 0, 3, 5; asking
    // for a third string finds offset 5 = total and is fatal.
    const void *nul = offset < total ? memchr(in + offset, '\0', total - offset) : nullptr;
    if (!nul)
      MRQ_fatal(
          "FATAL ERROR: %s: string %zu of %zu runs past the %zu received "
          "bytes.\n",
          where, i + 1, count, total);
    char *copy = MRQ_Str_copy(in + offset);
    if (!copy || !MRQ_StrArray_add(a, copy)) allocation_failed(where);
    offset = static_cast<size_t>(static_cast<const char *>(nul) - in) + 1;
  }
}

// Broadcasts the strings of one array from root: byte total, then the packed
// bytes; the other ranks append copies of count strings to dst.
void bcast_packed_strings(const MRQ_StrArray *src, MRQ_StrArray *dst, size_t count, bool root_rank, int root,
                          MPI_Comm comm, PackBuffer &buffer, const char *where) {
  // Only root may measure src, because on the other ranks it is the array still to be filled.
  // Callers pass the same array as src and dst: root reads it and the others append to it.
  const size_t total = bcast_count(root_rank ? packed_bytes(src) : 0, root, comm);
  buffer.reserve(total, where);
  if (root_rank) pack(src, buffer.data());
  MRQ_MPI_Bcast_chunked(buffer.data(), total, MPI_CHAR, root, comm);
  if (!root_rank) unpack(buffer.data(), total, count, dst, where);
}

}  // namespace

void MRQ_IntArray_MPI_Bcast(MRQ_IntArray **pa, int root, MPI_Comm comm) {
  const char *where = "MRQ_IntArray_MPI_Bcast";
  const bool root_rank = is_root(root, comm);
  const size_t n = bcast_count(root_rank ? (*pa)->size : 0, root, comm);
  const int count = mpi_count(n, where);
  // The size check above runs before this allocation, so an oversized count never leads to a huge
  // request.
  if (!root_rank) *pa = new_int_array_of_capacity(n, where);
  (*pa)->size = n;
  MPI_Bcast((*pa)->data, count, MPI_INT, root, comm);
}

void MRQ_IntArray_MPI_Bcast_copy(MRQ_IntArray *a, int root, MPI_Comm comm) {
  const char *where = "MRQ_IntArray_MPI_Bcast_copy";
  const bool root_rank = is_root(root, comm);
  const size_t n = bcast_count(root_rank ? a->size : 0, root, comm);
  const int count = mpi_count(n, where);
  // A buffer that is already large enough is kept, so a->data changes only when it has to grow.
  if (a->capacity < n && (!MRQ_IntArray_reserve(a, n) || a->capacity < n)) allocation_failed(where);
  MPI_Bcast(a->data, count, MPI_INT, root, comm);
  a->size = n;
}

void MRQ_IntArray_MPI_Bcast_ar(MRQ_IntArray **pblock, size_t *pn, int root, MPI_Comm comm) {
  const char *where = "MRQ_IntArray_MPI_Bcast_ar";
  const bool root_rank = is_root(root, comm);
  const size_t n = bcast_count(root_rank ? *pn : 0, root, comm);
  if (!root_rank) {
    *pblock = MRQ_IntArray_new_ar(n, 0);
    if (!*pblock && n > 0) allocation_failed(where);
    *pn = n;
  }
  for (size_t i = 0; i < n; ++i) {
    MRQ_IntArray *record = *pblock + i;
    // Sizes and elements alternate record by record, so a receiver can make room for one record
    // before its elements come.
    const size_t m = bcast_count(root_rank ? record->size : 0, root, comm);
    if (!root_rank) {
      // The block was created with records of capacity 0; each gets its buffer here, once its own
      // size is known.
      MRQ_IntArray_init(record, m);
      if (record->capacity < m || (m > 0 && !record->data)) allocation_failed(where);
      record->size = m;
    }
    MRQ_MPI_Bcast_chunked(record->data, m, MPI_INT, root, comm);
  }
}

void MRQ_IntArray_MPI_Send(MRQ_IntArray *a, int dest, MPI_Comm comm) {
  // Checked before the first send, so an array that is too large ends the process without leaving
  // a size message behind.
  const int count = mpi_count(a->size, "MRQ_IntArray_MPI_Send");
  unsigned long n = a->size;
  MPI_Send(&n, 1, MPI_UNSIGNED_LONG, dest, kSizeTag, comm);
  MPI_Send(a->data, count, MPI_INT, dest, kElementsTag, comm);
}

void MRQ_IntArray_MPI_Recv(MRQ_IntArray *a, int source, MPI_Comm comm) {
  const char *where = "MRQ_IntArray_MPI_Recv";
  unsigned long n = 0;
  MPI_Recv(&n, 1, MPI_UNSIGNED_LONG, source, kSizeTag, comm, MPI_STATUS_IGNORE);
  const int count = mpi_count(n, where);
  if (a->capacity < n && (!MRQ_IntArray_reserve(a, n) || a->capacity < n)) allocation_failed(where);
  MPI_Recv(a->data, count, MPI_INT, source, kElementsTag, comm, MPI_STATUS_IGNORE);
  // The size is set only after the elements have arrived, so it does not cover unfilled room while
  // the receive is running.
  a->size = n;
}

void MRQ_IntArray_MPI_Recv_add(MRQ_IntArray *a, int source, MPI_Comm comm) {
  const char *where = "MRQ_IntArray_MPI_Recv_add";
  unsigned long n = 0;
  MPI_Recv(&n, 1, MPI_UNSIGNED_LONG, source, kSizeTag, comm, MPI_STATUS_IGNORE);
  const int count = mpi_count(n, where);
  // Since size never exceeds capacity, the subtraction cannot wrap. With size 3, capacity 4 and n
  // = 2 there is room for 1, so the array expands; the new elements land at indexes 3 and 4, and
  // size becomes 5.
  if (a->capacity - a->size < n && (!MRQ_IntArray_expand(a, n) || a->capacity - a->size < n))
    allocation_failed(where);
  MPI_Recv(a->data + a->size, count, MPI_INT, source, kElementsTag, comm, MPI_STATUS_IGNORE);
  a->size += n;
}

void MRQ_StrArray_MPI_Bcast(MRQ_StrArray **pa, int root, MPI_Comm comm) {
  const char *where = "MRQ_StrArray_MPI_Bcast";
  const bool root_rank = is_root(root, comm);
  const size_t n = bcast_count(root_rank ? (*pa)->size : 0, root, comm);
  if (!root_rank) {
    *pa = MRQ_StrArray_news(n);
    if (!*pa) allocation_failed(where);
  }
  PackBuffer buffer;
  bcast_packed_strings(*pa, *pa, n, root_rank, root, comm, buffer, where);
}

void MRQ_StrArray_ar_MPI_Bcast(MRQ_StrArray **pblock, size_t *pn, int root, MPI_Comm comm) {
  const char *where = "MRQ_StrArray_ar_MPI_Bcast";
  const bool root_rank = is_root(root, comm);
  const size_t n = bcast_count(root_rank ? *pn : 0, root, comm);
  if (!root_rank) {
    *pblock = MRQ_StrArray_new_ar(n);
    if (!*pblock && n > 0) allocation_failed(where);
    *pn = n;
  }
  // One buffer serves all the records, so memory is allocated again only when a record packs to
  // more bytes than any before it.
  PackBuffer buffer;
  for (size_t i = 0; i < n; ++i) {
    MRQ_StrArray *record = *pblock + i;
    const size_t count = bcast_count(root_rank ? record->size : 0, root, comm);
    bcast_packed_strings(record, record, count, root_rank, root, comm, buffer, where);
  }
}

void MRQ_MPI_Bcast_chunked(void *buf, size_t count, MPI_Datatype type, int root, MPI_Comm comm,
                           size_t max_piece) {
  int type_size = 0;
  MPI_Type_size(type, &type_size);
  // A max_piece of 0 is raised to 1, as otherwise the loop would never advance. Every rank must
  // pass the same max_piece, because it decides how many messages there are: 10 elements with a
  // limit of 4 go as 4, 4 and 2.
  const size_t piece = std::min(std::max<size_t>(max_piece, 1), static_cast<size_t>(INT_MAX));
  char *at = static_cast<char *>(buf);
  // One message even for no elements, as a plain broadcast of 0 elements.
  size_t done = 0;
  do {
    const size_t now = std::min(piece, count - done);
    // The byte offset is computed in size_t because it can exceed INT_MAX. Stepping by the type
    // size suits types without gaps, such as MPI_INT and MPI_CHAR.
    MPI_Bcast(at + done * static_cast<size_t>(type_size), static_cast<int>(now), type, root, comm);
    done += now;
  } while (done < count);
}
