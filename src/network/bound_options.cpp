#include "network/bound_options.h"

const char *MRQ_bind_options(MRQ_KeyValues *args, MRQ_KeyValues_Option *table) {
  const int r = MRQ_KeyValues_set_values_kv(args, table);
  if (r == -1) return nullptr;
  // r >= 0 names a refused entry; r <= -2 names entry -(r + 2), an int given no value.
  const int entry = r >= 0 ? r : -(r + 2);
  return MRQ_KeyValues_get_key(args, static_cast<size_t>(entry));
}
