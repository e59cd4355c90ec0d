/*
 * Turns annotated expression text into a data set in one pass, and writes the minimal form back.
 * The settings are bound first, then the reader walks the lines through three sections that go
 * forward only: meta data, attributes, data. The first data line resolves which columns count,
 * which attributes hold the key IDs and which word marks a missing value, so those choices rest on
 * everything above it. Names and values pile up in the reader's members, and the data set is built
 * from them once the stream has ended.
 */
#include "data/edf.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/key_values.h"
#include "core/log.h"
#include "core/option_binder.h"
#include "core/out_of_memory.h"
#include "core/strings.h"
#include "core/type_table.h"
#include "data/reader_fields.h"

using movra_data::parse_value;
using movra_data::split_in_place;

namespace {

constexpr char kMetaMarker = '$';
constexpr char kAttributeMarker = '@';
constexpr const char *kStreamName = "(stream)";

// Text settings stay null unless given; the accessors below supply the defaults.
struct EdfSettings {
  // The struct owns its text settings and frees them in its destructor, so whatever is stored here
  // must be heap memory that free() accepts.
  char *delim = nullptr;
  // While this is 0, a field equal to the missing-value word ends the process instead of becoming
  // NaN.
  int allow_nan = 0;
  char *nan = nullptr;
  int verbose = 0;
  char *primarykey = nullptr;
  char *secondarykey = nullptr;
  int log = 0;
  char *ext = nullptr;

  const char *nan_keyword() const { return nan != nullptr ? nan : "NAN"; }
  const char *primary_name() const { return primarykey != nullptr ? primarykey : "primarykeygroupid"; }
  const char *secondary_name() const {
    return secondarykey != nullptr ? secondarykey : "secondarykeygroupid";
  }

  ~EdfSettings() {
    free(delim);
    free(nan);
    free(primarykey);
    free(secondarykey);
    free(ext);
  }
};

// Binds the arguments; a refused entry is warned about and stops the binding.
void bind_settings(MRQ_KeyValues *args, EdfSettings &s) {
  MRQ_KeyValues_Option table[] = {
      {"delim", MRQ_TYPE_STRING, &s.delim, nullptr},
      {"d", MRQ_TYPE_STRING, &s.delim, nullptr},
      {"D", MRQ_TYPE_STRING, &s.delim, nullptr},
      {"allow_nan", MRQ_KV_ARG_BOOL, &s.allow_nan, nullptr},
      {"nan", MRQ_TYPE_STRING, &s.nan, nullptr},
      {"v", MRQ_KV_ARG_FLAG_ON, &s.verbose, nullptr},
      {"primarykey", MRQ_TYPE_STRING, &s.primarykey, nullptr},
      {"secondarykey", MRQ_TYPE_STRING, &s.secondarykey, nullptr},
      {"log", MRQ_KV_ARG_BOOL, &s.log, nullptr},
      {"ext", MRQ_TYPE_STRING, &s.ext, nullptr},
      {nullptr, 0, nullptr, nullptr},
  };
  // -1 means that nothing was refused. Otherwise the result holds the entry's index, either
  // directly or folded below -1: -2 stands for entry 0 and -3 for entry 1.
  const int r = MRQ_KeyValues_set_values_kv(args, table);
  if (r == -1) return;
  const int entry = r >= 0 ? r : -(r + 2);
  fprintf(MOVRA_ERR, "WARNING: MRQ_EDF: illegal arguments failure: %s\n",
          MRQ_KeyValues_get_key(args, static_cast<size_t>(entry)));
}

// An explicit delim beats the file extension and must be the word "comma" or "tab", in any case; a
// literal "," ends the process. Without it, the extension csv gives a comma and everything else a
// tab.
char delimiter_of(const EdfSettings &s) {
  if (s.delim != nullptr) {
    if (strcasecmp(s.delim, "comma") == 0) return ',';
    if (strcasecmp(s.delim, "tab") == 0) return '\t';
    MRQ_fatal("ERROR: MRQ_EDF: Unknown delimiter type: %s\n", s.delim);
  }
  if (s.ext != nullptr && strcasecmp(s.ext, "csv") == 0) return ',';
  return '\t';
}

// Trimmed, lower-cased copy of a key text.
std::string key_of(char *text) {
  std::string key = MRQ_Str_trim(text);
  // tolower() is undefined for negative values, which a plain char above 127 can have, hence the
  // cast.
  for (char &c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return key;
}

// One attribute line. values[c] belongs to value column c of the data lines, counted before the
// TypeID filter drops any column.
struct Attribute {
  std::string key;
  std::vector<std::string> values;
};

// Everything a read collects before it becomes a data set.
class EdfReader {
 public:
  EdfReader(const EdfSettings &s, char delim, const char *source) : s_(s), delim_(delim), source_(source) {}

  void read(FILE *fp);
  MRQ_Data *finish();

 private:
  // The order matters: read() moves from left to right and never back, so a marker character after
  // the first data line is just part of a node name.
  enum class Section { kMeta, kAttributes, kData };

  void meta_line(char *text);
  void attribute_line(char *text, int line);
  void start_data();
  void data_line(char *text, int line);
  bool kept_column(size_t c) const;
  const Attribute *find_attribute(const char *key, bool ignore_case) const;
  void collect_ids(const char *name, std::vector<int> &ids) const;

  // A reference, so the settings must outlive the reader.
  const EdfSettings &s_;
  const char delim_;
  const char *source_;
  Section section_ = Section::kMeta;
  MRQ_KeyValues *meta_ = MRQ_KeyValues_new();
  std::vector<Attribute> attributes_;
  // Points into attributes_. It is set when the data section starts, after which no attribute is
  // added, so the vector cannot move its elements and leave this dangling.
  const Attribute *type_id_ = nullptr;
  long value_count_ = -1;  // values per data line; -1 until known
  std::string na_keyword_;
  // IDs of the kept columns; still empty at the end when no such attribute was found, which
  // finish() takes as the sign to fill in defaults.
  std::vector<int> primary_, secondary_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t> first_of_name_;
  // Kept values, node after node, already in the layout of the data set's X.
  std::vector<double> values_;
  // Pointers into the current line's text, valid until the next line is read; anything that must
  // last is copied into a std::string.
  std::vector<char *> fields_;

 public:
  ~EdfReader() { MRQ_KeyValues_delete(meta_); }
};

void EdfReader::read(FILE *fp) {
  char *buf = nullptr;
  size_t cap = 0, length = 0;
  int line = 0;
  while (MRQ_Str_readline_counted(fp, &buf, &cap, &length) == 0) {
    // Comment and blank lines count too, so the numbers in messages match the file.
    line++;
    movra_data::check_no_nul(buf, length, line, source_);
    // Tested before trimming: only a # in the very first position makes a comment line.
    if (buf[0] == '#') continue;
    char *text = MRQ_Str_trim(buf);
    if (text[0] == '\0') continue;
    if (section_ == Section::kMeta && text[0] == kMetaMarker) {
      meta_line(text);
    } else if (section_ != Section::kData && (text[0] == kAttributeMarker || text[0] == kMetaMarker)) {
      // A $ line below the first @ line also lands here and is stored as an attribute, not as meta
      // data.
      section_ = Section::kAttributes;
      attribute_line(text, line);
    } else {
      // Runs once, ahead of the first data line, because data_line() needs the column filter, the
      // expected count and the missing-value word.
      if (section_ != Section::kData) start_data();
      section_ = Section::kData;
      data_line(text, line);
    }
  }
  free(buf);
}

void EdfReader::meta_line(char *text) {
  split_in_place(text + 1, delim_, fields_);
  // A $ line without a value is skipped silently; fields after the first value are ignored.
  if (fields_.size() < 2) return;
  const std::string key = key_of(fields_[0]);
  const char *value = MRQ_Str_trim(fields_[1]);
  MRQ_KeyValues_add_string(meta_, key.c_str(), value);
  if (s_.verbose) fprintf(MOVRA_ERR, "MRQ_EDF: MetaData: \"%s\"=\"%s\"\n", key.c_str(), value);
}

void EdfReader::attribute_line(char *text, int line) {
  // Checked before the split cuts the text up, so that the message can show the whole line.
  if (strchr(text, delim_) == nullptr) MRQ_fatal("ERROR: MRQ_EDF: No values for attribute: %s\n", text);
  split_in_place(text + 1, delim_, fields_);
  Attribute a;
  a.key = key_of(fields_[0]);
  for (size_t i = 1; i < fields_.size(); i++) a.values.emplace_back(MRQ_Str_trim(fields_[i]));
  if (s_.verbose) fprintf(MOVRA_ERR, "MRQ_EDF: Attribute: key=\"%s\"\n", a.key.c_str());
  // Equal lengths for all attributes are what lets kept_column(c) be asked safely for any column c
  // of any attribute.
  if (!attributes_.empty() && a.values.size() != attributes_[0].values.size())
    MRQ_fatal("ERROR: MRQ_EDF: inconsistent column number at line %d\n", line);
  attributes_.push_back(std::move(a));
}

// The first match wins when a key is repeated. Stored keys are lower case, so ignore_case is
// needed for names that come from settings or meta values and may hold capitals.
const Attribute *EdfReader::find_attribute(const char *key, bool ignore_case) const {
  for (const Attribute &a : attributes_) {
    if (ignore_case ? strcasecmp(a.key.c_str(), key) == 0 : a.key == key) return &a;
  }
  return nullptr;
}

// Without a TypeID row all columns count. With the types exp, sd, expression, columns 0 and 2 stay
// and column 1 is dropped; an empty type also stays. With a TypeID row, c must be below its
// length.
bool EdfReader::kept_column(size_t c) const {
  if (type_id_ == nullptr) return true;
  const char *t = type_id_->values[c].c_str();
  return t[0] == '\0' || strcasecmp(t, "exp") == 0 || strcasecmp(t, "expression") == 0;
}

void EdfReader::collect_ids(const char *name, std::vector<int> &ids) const {
  const Attribute *a = find_attribute(name, true);
  if (a == nullptr) return;
  for (size_t c = 0; c < a->values.size(); c++) {
    // Text that does not start with a number becomes ID 0, as atoi() has it.
    if (kept_column(c)) ids.push_back(atoi(a->values[c].c_str()));
  }
}

void EdfReader::start_data() {
  type_id_ = find_attribute("typeid", false);
  // The attribute length can serve as the expected count only when no column is filtered. With a
  // TypeID row the count stays -1 until the first data line shows how many values are kept.
  if (type_id_ == nullptr && !attributes_.empty())
    value_count_ = static_cast<long>(attributes_[0].values.size());
  // Names from the file's meta data beat the arguments, which beat the built-in defaults. The
  // lookup is in lower case because meta_line() stores keys that way.
  const char *meta_primary = MRQ_KeyValues_get_string(meta_, "primarykeygroupid");
  const char *meta_secondary = MRQ_KeyValues_get_string(meta_, "secondarykeygroupid");
  const char *primary = meta_primary != nullptr ? meta_primary : s_.primary_name();
  const char *secondary = meta_secondary != nullptr ? meta_secondary : s_.secondary_name();
  if (s_.verbose) {
    fprintf(MOVRA_ERR, "MRQ_EDF: PrimaryKeyGroupID=\"%s\"\n", primary);
    fprintf(MOVRA_ERR, "MRQ_EDF: SecondaryKeyGroupID=\"%s\"\n", secondary);
  }
  if (find_attribute(primary, true) == nullptr && s_.verbose)
    fprintf(MOVRA_ERR, "MRQ_EDF: PrimaryKeyGroupID \"%s\" not found.\n", primary);
  // Must follow the TypeID lookup above, since the IDs are filtered by the same columns as the
  // values.
  collect_ids(primary, primary_);
  collect_ids(secondary, secondary_);
  const char *meta_na = MRQ_KeyValues_get_string(meta_, "keywordofna");
  na_keyword_ = meta_na != nullptr ? meta_na : s_.nan_keyword();
}

void EdfReader::data_line(char *text, int line) {
  split_in_place(text, delim_, fields_);
  if (fields_.size() < 2)
    MRQ_fatal("ERROR: MRQ_EDF: %s: line %d: a node name without values\n", source_, line);
  const std::string name = fields_[0];
  // emplace() leaves an existing entry alone, so the message names the first holder of the name. A
  // repeated node is reported but still added as a node of its own: A, B, A gives three nodes.
  const auto [earlier, is_new] = first_of_name_.emplace(name, names_.size());
  if (!is_new)
    fprintf(MOVRA_ERR, "ERROR: MRQ_EDF: Same node name found: %s (= %zu-th node)\n", name.c_str(),
            earlier->second + 1);
  names_.push_back(name);

  const size_t columns = fields_.size() - 1;
  // Keeps kept_column() within the TypeID row in the loop below.
  if (type_id_ != nullptr && columns > type_id_->values.size())
    MRQ_fatal("ERROR: MRQ_EDF: %s: line %d: %zu values but %zu TypeID entries\n", source_, line, columns,
              type_id_->values.size());
  long kept = 0;
  for (size_t c = 0; c < columns; c++) {
    // A dropped column is not parsed, so it may hold any text.
    if (!kept_column(c)) continue;
    const char *field = fields_[c + 1];
    double v = 0.0;
    // Compared before parsing, so the missing-value word is never judged as a number; a NaN set
    // here also bypasses the logarithm.
    if (strcasecmp(field, na_keyword_.c_str()) == 0) {
      if (!s_.allow_nan) MRQ_fatal("NAN value found at line %d.\n", line);
      v = NAN;
    } else if (!parse_value(field, &v)) {
      movra_data::fail_not_a_number(source_, line, field);
    } else if (s_.log) {
      // A gene with a value of no logarithm would drop out of every regression unnoticed.
      if (!(v > 0.0))
        MRQ_fatal("ERROR: Cannot take the logarithm of %s at line %d of %s.\n", field, line, source_);
      // Natural logarithm, so 1 is stored as 0.
      v = std::log(v);
    }
    values_.push_back(v);
    kept++;
  }
  if (value_count_ < 0) value_count_ = kept;
  // Kept values are compared, not fields: under the types exp, sd, exp a line of three values
  // counts as 2.
  if (kept != value_count_)
    MRQ_fatal("ERROR: MRQ_EDF: The number of columns not consistent at line %d.\n", line);
}

MRQ_Data *EdfReader::finish() {
  // Comes first because without a data line value_count_ may still be -1.
  if (names_.empty()) MRQ_fatal("ERROR: MRQ_EDF: %s: no data lines\n", source_);
  const int p = static_cast<int>(names_.size());
  const int n = static_cast<int>(value_count_);
  if (n == 0) movra_data::fail_no_sample(source_);  // every column filtered out by the TypeID row
  movra_data::print_read_size(p, n);

  MRQ_Data *d = MRQ_Data_new();
  d->n = n;
  d->p = p;
  d->X = movra::allocated(static_cast<double *>(malloc(values_.size() * sizeof(double) + 1)));
  memcpy(d->X, values_.data(), values_.size() * sizeof(double));
  // X and Y share one array, so code that frees or replaces one must first check whether the other
  // is the same.
  d->Y = d->X;
  for (const std::string &name : names_) {
    movra::allocated(MRQ_StrArray_add_copy(d->names, name.c_str()));
    movra::allocated(MRQ_StrArray_add_copy(d->aliases, name.c_str()));
  }
  MRQ_Data_set_meta_data_kv(d, meta_);

  for (const Attribute &a : attributes_) {
    MRQ_StrArray *values = movra::allocated(MRQ_StrArray_new());
    for (size_t c = 0; c < a.values.size(); c++) {
      if (kept_column(c)) movra::allocated(MRQ_StrArray_add_copy(values, a.values[c].c_str()));
    }
    // Needed with a TypeID row only, where n came from the data lines: four exp entries over lines
    // of three values give 4 against 3. Without one, n is the attribute length itself.
    if (type_id_ != nullptr && MRQ_StrArray_size(values) != static_cast<size_t>(n)) {
      MRQ_fatal(
          "ERROR: MRQ_EDF: inconsistent TypeID attribute number.\n              attr=%s, n=%zu vs "
          "samples=%d\n",
          a.key.c_str(), MRQ_StrArray_size(values), n);
    }
    MRQ_Data_add_attributes(d, a.key.c_str(), values);
    MRQ_StrArray_delete_all(values);
  }

  // By default each sample is its own primary group and all share one secondary group: for n = 3,
  // primary is 1, 2, 3 and secondary is 1, 1, 1.
  if (primary_.empty())
    for (int j = 1; j <= n; j++) primary_.push_back(j);
  if (secondary_.empty()) secondary_.assign(static_cast<size_t>(n), 1);
  d->primary = movra::allocated(MRQ_IntArray_new());
  movra::allocated(MRQ_IntArray_add_ar(d->primary, primary_.data(), primary_.size()));
  d->secondary = movra::allocated(MRQ_IntArray_new());
  movra::allocated(MRQ_IntArray_add_ar(d->secondary, secondary_.data(), secondary_.size()));
  if (s_.verbose) {
    fprintf(MOVRA_ERR, "MRQ_EDF: PrimaryID = {");
    MRQ_IntArray_fprint(d->primary, MOVRA_ERR);
    fprintf(MOVRA_ERR, "}\n");
    fprintf(MOVRA_ERR, "MRQ_EDF: SecondaryID = {");
    MRQ_IntArray_fprint(d->secondary, MOVRA_ERR);
    fprintf(MOVRA_ERR, "}\n");
  }
  return d;
}

MRQ_Data *read_fp_from(FILE *fp, MRQ_KeyValues *args, const char *source) {
  // Declared before the reader, which refers to it, so it is destroyed after it.
  EdfSettings s;
  bind_settings(args, s);
  EdfReader reader(s, delimiter_of(s), source);
  reader.read(fp);
  return reader.finish();
}

}  // namespace

MRQ_Data *MRQ_EDF_read_file(const char *path, MRQ_KeyValues *args) {
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) {
    movra::end_if_out_of_memory();
    movra::log_line("MRQ_EDF: Cannot open file: %s\n", path);
    return nullptr;
  }
  MRQ_Data *d = nullptr;
  // The last dot of the whole path counts: "in.CSV" gives "CSV" and thus commas, while
  // "run.1/data" gives "1/data", which matches nothing and leaves tabs.
  const char *dot = strrchr(path, '.');
  if (dot == nullptr) {
    d = read_fp_from(fp, args, path);
  } else {
    MRQ_KeyValues *with_ext = MRQ_KeyValues_new();
    // The extension goes into a merged list, so the caller's arguments stay as they are.
    if (args != nullptr) MRQ_KeyValues_add_KeyValues(with_ext, args);
    if (MRQ_KeyValues_get_string(with_ext, "ext") == nullptr)
      MRQ_KeyValues_add_string(with_ext, "ext", dot + 1);
    d = read_fp_from(fp, with_ext, path);
    MRQ_KeyValues_delete(with_ext);
  }
  fclose(fp);
  return d;
}

// With no path there is no extension to go by; comma-separated input needs a delim or ext
// argument.
MRQ_Data *MRQ_EDF_read_fp(FILE *fp, MRQ_KeyValues *args) { return read_fp_from(fp, args, kStreamName); }

MRQ_Data *MRQ_EDF_read_files(MRQ_StrArray *paths, MRQ_KeyValues *args) {
  return movra_data::read_and_merge(paths, args, MRQ_EDF_read_file, "MRQ_EDF");
}

void MRQ_EDF_write_fp(FILE *fp, const MRQ_Data *d) {
  fprintf(fp, "$Version\t1.0\n");
  for (int i = 0; i < d->p; i++) {
    fprintf(fp, "%s", MRQ_Data_get_name(d, i));
    for (int j = 0; j < d->n; j++) fprintf(fp, "\t%f", MRQ_Data_value_X(d, i, j));
    fprintf(fp, "\n");
  }
}

void MRQ_EDF_write_file(const char *path, const MRQ_Data *d) {
  FILE *fp = fopen(path, "w");
  if (fp == nullptr) MRQ_fatal("ERROR: Cannot open file: %s\n", path);
  MRQ_EDF_write_fp(fp, d);
  // The error flag must be read before fclose() ends the stream's life; fclose() is checked as
  // well because buffered text may reach the disk only then.
  const bool failed = ferror(fp) != 0;
  if (fclose(fp) != 0 || failed) MRQ_fatal("ERROR: Cannot write file: %s\n", path);
}
