#include "balancer/reduce.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/pointer_array.h"

using movra::log_at;
using movra::log_line;

namespace {

constexpr int kPassUp = 99;
constexpr int kCopyBufferBytes = 16;

struct PresetInfo {
  MRQ_DLB_reduce_func fn;
  int result_size;   // bytes the preset passes up
  bool copy_buffer;  // passes up more bytes than it may have received
};

constexpr PresetInfo kPresets[] = {
    {MRQ_DLB_REDUCE_DOUBLE_SUM, 8, false},         {MRQ_DLB_REDUCE_DOUBLE_MEAN, 8, false},
    {MRQ_DLB_REDUCE_DOUBLE_MAX, 8, false},         {MRQ_DLB_REDUCE_DOUBLE_MAXLOC, 16, true},
    {MRQ_DLB_REDUCE_DOUBLE_MAXPARAM, 8, false},    {MRQ_DLB_REDUCE_DOUBLE_MINPARAM, 8, false},
    {MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL, 16, true}, {MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL, 16, false},
};

const PresetInfo *find_preset(MRQ_DLB_reduce_func fn) {
  for (const PresetInfo &p : kPresets)
    if (p.fn == fn) return &p;
  return nullptr;
}

MRQ_DLB_TableEntry *new_entry() {
  MRQ_DLB_TableEntry *e = static_cast<MRQ_DLB_TableEntry *>(calloc(1, sizeof(MRQ_DLB_TableEntry)));
  if (e) {
    e->key = MRQ_IntArray_new();
    e->buff = MRQ_Buff_new();
  }
  if (!e || !e->key || !e->buff)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_search_table(): memory allocation failure.\n");
  return e;
}

void delete_entry(void *p) {
  MRQ_DLB_TableEntry *e = static_cast<MRQ_DLB_TableEntry *>(p);
  MRQ_IntArray_delete(e->key);
  MRQ_Buff_delete(e->buff);
  free(e);
}

// The group a preset call belongs to, with the running state it has so far.
struct Group {
  MRQ_DLB *d;
  int level;
  MRQ_DLB_TableEntry *entry;
  size_t bucket;
  int chain_pos;
  bool fresh;  // no value received yet: the first value starts the state
};

Group open_group(MRQ_DLB_Task *task, void *arg) {
  Group g{task->dlb, *static_cast<int *>(arg), nullptr, 0, 0, false};
  g.entry = MRQ_DLB_search_table(g.d, task->idx, g.level, &g.bucket, &g.chain_pos);
  g.fresh = MRQ_Buff_size(g.entry->buff) == 0;
  return g;
}

template <typename State>
State load_state(const Group &g) {
  State s{};
  if (!g.fresh) memcpy(&s, g.entry->buff->data, sizeof s);
  return s;
}

// Counts one value. Once the group has all of its values its entry leaves its chain
// for the recycled list (keeping its bytes until it is reused) and true is returned.
bool count_and_close(Group &g) {
  MRQ_DLB_TableEntry *e = g.entry;
  e->count += 1;
  if (e->count < MRQ_IntArray_get(g.d->nums, g.level)) return false;
  MRQ_Array_remove(&g.d->hash[g.bucket], static_cast<size_t>(g.chain_pos));
  if (!MRQ_Array_add(g.d->free_entries, e))
    MRQ_fatal("FATAL ERROR: MRQ_DLB_reduce(): memory allocation failure.\n");
  return true;
}

// Counts the folded value. While the group is incomplete its state is stored and
// false returned; once complete the entry leaves its chain for the recycled list.
template <typename State>
bool count_value(Group &g, const State &s) {
  if (count_and_close(g)) return true;
  MRQ_Buff_clear(g.entry->buff);
  MRQ_Buff_add(g.entry->buff, &s, sizeof s);
  return false;
}

double read_double(const void *p) {
  double v;
  memcpy(&v, p, sizeof v);
  return v;
}

void write_double(void *p, double v) { memcpy(p, &v, sizeof v); }

void require_size(int size, int need, const char *name) {
  if (size < need)
    MRQ_fatal("FATAL ERROR: Preset reduction %s receives a result with the insufficient size. [size = %d]\n",
              name, size);
}

// One value of a SUM or MEAN group and the index it belongs to.
struct Term {
  int64_t index;
  double value;
};

// A SUM or MEAN group's state: the running sum in arrival order, then every value
// received, so that the completed group adds them up in index order. Its result is
// then the same whatever order the results arrive in (whatever the number of
// processes and threads), and the same as a run of one thread.
void add_term(MRQ_Buff *state, double running, const Term &term) {
  if (MRQ_Buff_size(state) == 0) MRQ_Buff_add_double(state, 0.0);
  memcpy(state->data, &running, sizeof running);
  if (MRQ_Buff_buff_size(state) - MRQ_Buff_size(state) < sizeof term &&
      !MRQ_Buff_expand(state, MRQ_Buff_size(state) + sizeof term))
    MRQ_fatal("FATAL ERROR: MRQ_DLB_reduce(): memory allocation failure.\n");
  MRQ_Buff_add(state, &term, sizeof term);
}

// The sum of the group's values in index order (values of one index by their bits).
double sum_in_index_order(MRQ_Buff *state) {
  Term *terms = reinterpret_cast<Term *>(state->data + sizeof(double));
  const size_t n = (MRQ_Buff_size(state) - sizeof(double)) / sizeof(Term);
  std::sort(terms, terms + n, [](const Term &a, const Term &b) {
    if (a.index != b.index) return a.index < b.index;
    uint64_t x, y;
    memcpy(&x, &a.value, sizeof x);
    memcpy(&y, &b.value, sizeof y);
    return x < y;
  });
  double sum = terms[0].value;
  for (size_t i = 1; i < n; i++) sum += terms[i].value;
  return sum;
}

// SUM and MEAN share their fold; they differ in what they pass up and print.
int sum_or_mean(MRQ_DLB_Task *task, void *arg, void *result, int size, bool mean) {
  const char *name = mean ? "MRQ_DLB_REDUCE_DOUBLE_MEAN" : "MRQ_DLB_REDUCE_DOUBLE_SUM";
  log_at(task->dlb->verbose, 1, "%s() called.\n", name);
  require_size(size, 8, mean ? "DOUBLE_MEAN" : "DOUBLE_SUM");
  const double v = read_double(result);
  Group g = open_group(task, arg);
  const double running = g.fresh ? v : read_double(g.entry->buff->data) + v;
  add_term(g.entry->buff, running, Term{task->idx[g.level], v});
  log_at(g.d->verbose, 1, "%s(): value = %f, sum = %f\n", name, v, running);
  if (!count_and_close(g)) {
    write_double(result, running);
    return 0;
  }
  const double sum = sum_in_index_order(g.entry->buff);
  if (mean) {
    const double average = sum / g.entry->count;
    log_at(g.d->verbose, 1, "%s(): Finished for index = %d. mean = %f \n", name, g.level, average);
    write_double(result, average);
  } else {
    log_at(g.d->verbose, 1, "%s(): Finished for index = %d.\n", name, g.level);
    write_double(result, sum);
  }
  return kPassUp;
}

// Whether v, from list position pos, replaces the best value so far. Equal values keep
// the earlier list position, so the choice does not depend on the order in which the
// results arrive (that is, on the number of processes and threads).
bool replaces(const Group &g, double v, int pos, double best, int best_pos, bool maximum) {
  if (g.fresh) return true;
  if (maximum ? v > best : v < best) return true;
  return v == best && pos < best_pos;
}

struct ExtremeParam {
  double value;
  double param;
  int32_t pos;
};

// MAXPARAM and MINPARAM: the parameter of entry level at the strictly best value.
int extreme_param(MRQ_DLB_Task *task, void *arg, void *result, int size, bool maximum) {
  const char *name = maximum ? "MRQ_DLB_REDUCE_DOUBLE_MAXPARAM" : "MRQ_DLB_REDUCE_DOUBLE_MINPARAM";
  log_at(task->dlb->verbose, 1, "%s() called.\n", name);
  require_size(size, 8, maximum ? "DOUBLE_INT_MAXPARAM" : "DOUBLE_INT_MINPARAM");
  const double v = read_double(result);
  Group g = open_group(task, arg);
  ExtremeParam s = load_state<ExtremeParam>(g);
  const int pos = task->idx[g.level];
  if (replaces(g, v, pos, s.value, s.pos, maximum)) {
    s.value = v;
    s.param = MRQ_DLB_get_double_index(task, g.level, nullptr);
    s.pos = pos;
  }
  if (!count_value(g, s)) {
    write_double(result, s.value);
    return 0;
  }
  log_line("%s: %s = %f, param = %f.\n", name, maximum ? "max" : "min", s.value, s.param);
  write_double(result, s.param);
  return kPassUp;
}

}  // namespace

void MRQ_DLB_set_reduce(MRQ_DLB *d, int level, MRQ_DLB_reduce_func fn) {
  if (level < 0 || level >= MRQ_DLB_MAX_LEVELS)
    MRQ_fatal("FATAL ERROR: MRQ_DLB_set_reduce(): level %d is outside 0 .. %d.\n", level,
              MRQ_DLB_MAX_LEVELS - 1);
  d->reduce_funcs[level] = fn;
  // A function installed over a preset is the client's: it gets the client data.
  free(d->copy_buffs[level]);
  d->copy_buffs[level] = nullptr;
  d->preset_sizes[level] = 0;
  const PresetInfo *preset = find_preset(fn);
  if (!preset) return;
  d->preset_sizes[level] = preset->result_size;
  if (preset->copy_buffer) {
    d->copy_buffs[level] = calloc(1, kCopyBufferBytes);
    if (!d->copy_buffs[level]) MRQ_fatal("FATAL ERROR: MRQ_DLB_set_reduce(): memory allocation failure.\n");
  }
}

int MRQ_DLB_reduce(MRQ_DLB *d, MRQ_DLB_Task *task, void *data, void *result, int size) {
  log_at(d->verbose, 1, "MRQ_DLB_reduce() called.\n");
  void *cur = result;
  int cursize = size;
  for (int level = static_cast<int>(MRQ_IntArray_size(d->vtypes)) - 1; level >= 0; level--) {
    if (d->copy_buffs[level]) {
      const int n = cursize < kCopyBufferBytes ? cursize : kCopyBufferBytes;
      if (n > 0) memcpy(d->copy_buffs[level], cur, static_cast<size_t>(n));
      cur = d->copy_buffs[level];
    }
    int ret;
    if (d->preset_sizes[level] != 0) {
      ret = d->reduce_funcs[level](task, &level, cur, cursize);
      cursize = d->preset_sizes[level];
    } else {
      ret = d->reduce_funcs[level](task, data, cur, cursize);
    }
    if (ret != kPassUp) break;
  }
  return 0;
}

int MRQ_DLB_reduce_empty(MRQ_DLB_Task *, void *, void *, int) { return 0; }

MRQ_DLB_TableEntry *MRQ_DLB_search_table(MRQ_DLB *d, const int *key, int level, size_t *bucket,
                                         int *chain_pos) {
  if (!d->hash) MRQ_DLB_make_table(d, 10);
  uint64_t h = 0;
  if (level > 0) {
    h = static_cast<uint64_t>(key[0]);
    for (int j = 1; j < level; j++)
      h = h * static_cast<uint64_t>(MRQ_IntArray_get(d->nums, j - 1)) + static_cast<uint64_t>(key[j]);
  }
  *bucket = static_cast<size_t>(h % static_cast<uint64_t>(d->hash_size));
  MRQ_Array *chain = &d->hash[*bucket];
  const size_t length = static_cast<size_t>(level);
  for (size_t pos = 0; pos < MRQ_Array_size(chain); pos++) {
    MRQ_DLB_TableEntry *e = static_cast<MRQ_DLB_TableEntry *>(MRQ_Array_get(chain, pos));
    if (MRQ_IntArray_size(e->key) == length && MRQ_IntArray_equal_ar(e->key, key, length)) {
      *chain_pos = static_cast<int>(pos);
      if (d->verbose >= 1)
        fprintf(movra::log_stream(), "MRQ_DLB_search_table: Found at pos = %d [count=%d].\n", *chain_pos,
                e->count);
      return e;
    }
  }
  MRQ_DLB_TableEntry *e = MRQ_Array_size(d->free_entries) > 0
                              ? static_cast<MRQ_DLB_TableEntry *>(MRQ_Array_pop(d->free_entries))
                              : new_entry();
  MRQ_IntArray_clear(e->key);
  MRQ_Buff_clear(e->buff);
  e->count = 0;
  if (length > 0 && !MRQ_IntArray_add_ar(e->key, key, length))
    MRQ_fatal("FATAL ERROR: MRQ_DLB_search_table(): memory allocation failure.\n");
  *chain_pos = static_cast<int>(MRQ_Array_size(chain));
  if (!MRQ_Array_add(chain, e))
    MRQ_fatal("FATAL ERROR: MRQ_DLB_search_table(): memory allocation failure.\n");
  return e;
}

int MRQ_DLB_REDUCE_DOUBLE_SUM(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  return sum_or_mean(task, arg, result, size, false);
}

int MRQ_DLB_REDUCE_DOUBLE_MEAN(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  return sum_or_mean(task, arg, result, size, true);
}

int MRQ_DLB_REDUCE_DOUBLE_MAX(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  require_size(size, 8, "DOUBLE_MAX");
  const double v = read_double(result);
  Group g = open_group(task, arg);
  struct {
    double max;
  } s = load_state<decltype(s)>(g);
  if (g.fresh || v > s.max) s.max = v;
  write_double(result, s.max);
  return count_value(g, s) ? kPassUp : 0;
}

int MRQ_DLB_REDUCE_DOUBLE_MAXLOC(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  require_size(size, 8, "DOUBLE_INT_MAXLOC");
  const double v = read_double(result);
  Group g = open_group(task, arg);
  struct {
    double max;
    int32_t index;
    int32_t unused;
  } s = load_state<decltype(s)>(g);
  if (replaces(g, v, task->idx[g.level], s.max, s.index, true)) {
    s.max = v;
    s.index = task->idx[g.level];
  }
  if (!count_value(g, s)) {
    write_double(result, s.max);
    return 0;
  }
  memcpy(result, &s, sizeof s);  // result is the level's 16-byte copy buffer
  return kPassUp;
}

int MRQ_DLB_REDUCE_DOUBLE_MAXPARAM(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  return extreme_param(task, arg, result, size, true);
}

int MRQ_DLB_REDUCE_DOUBLE_MINPARAM(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  return extreme_param(task, arg, result, size, false);
}

int MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  log_at(task->dlb->verbose, 1, "MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL() called.\n");
  require_size(size, 8, "DOUBLE_INT_MINPARAM");
  const double v = read_double(result);
  Group g = open_group(task, arg);
  struct {
    double param;
    double min;
    int32_t pos;
  } s = load_state<decltype(s)>(g);
  const int pos = task->idx[g.level];
  if (replaces(g, v, pos, s.min, s.pos, false)) {
    s.param = MRQ_DLB_get_double_index(task, g.level, nullptr);
    s.min = v;
    s.pos = pos;
  }
  if (!count_value(g, s)) {
    write_double(result, s.min);
    return 0;
  }
  log_line("MRQ_DLB_REDUCE_DOUBLE_MINPARAMVAL: param = %f, min = %f.\n", s.param, s.min);
  // result is the level's 16-byte copy buffer: {param, min}
  write_double(result, s.param);
  write_double(static_cast<unsigned char *>(result) + 8, s.min);
  return kPassUp;
}

int MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL(MRQ_DLB_Task *task, void *arg, void *result, int size) {
  log_at(task->dlb->verbose, 1, "MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL() called.\n");
  if (size != 16)
    MRQ_fatal(
        "FATAL ERROR: Preset reduction DOUBLE_INT_MINPARAM2VAL received a result of the unexpected size. "
        "[size = "
        "%d]\n",
        size);
  const double d1 = read_double(result);
  const double d2 = read_double(static_cast<unsigned char *>(result) + 8);
  log_at(task->dlb->verbose, 1, "MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL(): nv->d1=%f, nv->d2=%f.\n", d1, d2);
  Group g = open_group(task, arg);
  struct {
    double param1;
    double param2;
    double min;
    int32_t pos;
  } s = load_state<decltype(s)>(g);
  const int pos = task->idx[g.level];
  if (replaces(g, d2, pos, s.min, s.pos, false)) {
    s.param1 = d1;
    s.param2 = MRQ_DLB_get_double_index(task, g.level, nullptr);
    s.min = d2;
    s.pos = pos;
  }
  if (!count_value(g, s)) return 0;
  log_line("MRQ_DLB_REDUCE_DOUBLE_MINPARAM2VAL: param1 = %f, param2 = %f, min = %f.\n", s.param1, s.param2,
           s.min);
  write_double(result, s.param1);
  write_double(static_cast<unsigned char *>(result) + 8, s.param2);
  return kPassUp;
}

void MRQ_DLB_make_table(MRQ_DLB *d, int hash_size) {
  MRQ_DLB_free_table(d);
  d->hash_size = hash_size > 0 ? hash_size : 1;
  d->hash = MRQ_Array_new_ar(static_cast<size_t>(d->hash_size), 0);
  d->free_entries = MRQ_Array_new();
  if (!d->hash || !d->free_entries) MRQ_fatal("FATAL ERROR: MRQ_DLB_exec(): memory allocation failure.\n");
}

void MRQ_DLB_warn_incomplete(const MRQ_DLB *d) {
  if (!d->hash) return;
  int open[MRQ_DLB_MAX_LEVELS] = {};
  for (int bucket = 0; bucket < d->hash_size; bucket++)
    for (size_t pos = 0; pos < MRQ_Array_size(&d->hash[bucket]); pos++) {
      const MRQ_DLB_TableEntry *e =
          static_cast<const MRQ_DLB_TableEntry *>(MRQ_Array_get(&d->hash[bucket], pos));
      open[MRQ_IntArray_size(e->key)] += 1;
    }
  for (int level = 0; level < MRQ_DLB_MAX_LEVELS; level++)
    if (open[level] > 0)
      log_line("WARNING: DLB: %d reduction group(s) at level %d still incomplete when the run ended.\n",
               open[level], level);
}

void MRQ_DLB_free_table(MRQ_DLB *d) {
  if (d->hash) {
    for (int bucket = 0; bucket < d->hash_size; bucket++)
      MRQ_Array_clear_allf(&d->hash[bucket], delete_entry);
    MRQ_Array_delete_ar(d->hash, static_cast<size_t>(d->hash_size));
    d->hash = nullptr;
  }
  MRQ_Array_delete_allf(d->free_entries, delete_entry);
  d->free_entries = nullptr;
}
