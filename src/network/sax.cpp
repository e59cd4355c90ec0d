/*
 * Turns a character stream into start and end callbacks through a state machine. For one SAX_parse
 * call a Parser reads characters in run() and hands them to feed(), which picks the next state and
 * gathers names, keys and values in buffers. When a tag is complete, helper methods fire the
 * callbacks, empty the buffers for the next tag and keep a stack of open element names that end
 * tags are checked against. The Parser and its buffers end with the call, while the outcome and
 * line numbers stay in the caller's SAX record.
 */
#include "network/sax.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_values.h"
#include "core/str_buff.h"
#include "core/strings.h"

namespace {

// Plain ASCII ranges, independent of the locale: fgetc gives bytes from 0x80 up as 128 to 255, and
// these count as neither letter, digit nor blank.
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// What has been read so far, as far as the next character's meaning depends on it. The buffers
// hold the text, so a state carries no data of its own.
enum class State {
  text,
  open,
  open_space,
  instruction,
  bang,
  dead,
  comment_open,
  comment,
  comment_dash,
  comment_dash_dash,
  name,
  tag,
  key,
  key_space,
  equals,
  equals_space,
  value,
  value_escape,
  after_value,
  empty_end,
  close,
  close_space,
  close_name,
  close_after,
};

// Does not check cp: numeric_reference() has already refused surrogates and values above 0x10FFFF.
// Example: 0xE9 takes the two-byte branch and gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string *out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of a numeric reference body ("#65", "#x41"), or 0 when it is
// malformed or names no Unicode scalar value.
uint32_t numeric_reference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return 0;
  // Just the lower-case "x" marks hexadecimal; in "#X41" the "X" is taken for a decimal digit and
  // refused in the loop.
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  // Eight digits at most keep cp within 32 bits (FFFFFFFF just fits), so the loop cannot wrap
  // round to a valid-looking value. The empty case is "#x" with nothing behind it.
  if (digits.empty() || digits.size() > 8) return 0;
  uint32_t cp = 0;
  for (char c : digits) {
    int d;
    if (is_digit(c))
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    // "#x41" runs 0 * 16 + 4 = 4, then 4 * 16 + 1 = 65, the letter A.
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return cp;
}

// One reference body (between "&" and ";") decoded onto out; false when it is
// not one the parser knows.
bool decode_reference(std::string_view body, std::string *out) {
  static constexpr struct {
    std::string_view name;
    char c;
  } named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto &entry : named)
    if (body == entry.name) {
      *out += entry.c;
      return true;
    }
  const uint32_t cp = numeric_reference(body);
  // Zero doubles as the failure value, so "&#0;" stays as written. That also keeps a NUL out of
  // the text, which add_attribute() passes on as a C string.
  if (cp == 0) return false;
  append_utf8(out, cp);
  return true;
}

// s with its character references decoded; an "&" that starts none stays.
std::string decode_references(std::string_view s) {
  constexpr size_t longest_body = 10;  // "#x0010FFFF"
  std::string out;
  // A reference is longer than the bytes it decodes to, so the result fits in the size of s.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '&') {
      // A longer body is no reference: its ";" is not looked for further on.
      const std::string_view window = s.substr(i + 1, longest_body + 1);
      const size_t length = window.find(';');
      if (length != std::string_view::npos && decode_reference(window.substr(0, length), &out)) {
        // Moves to the ";", and the loop's i++ then steps past it. In "a&lt;b" the "&" is at 1 and
        // length is 2, so i becomes 4 and the next character read is the "b" at 5. Decoded output
        // is not scanned again: "&amp;lt;" gives "&lt;".
        i += length + 1;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The working data of one SAX_parse call.
class Parser {
 public:
  Parser(SAX *sax, void *ctx)
      : sax_(sax),
        ctx_(ctx),
        name_(MRQ_StrBuff_new()),
        key_(MRQ_StrBuff_new()),
        value_(MRQ_StrBuff_new()),
        attrs_(MRQ_KeyValues_new()) {}
  // Frees the four buffers made in the constructor; the SAX record and ctx belong to the caller.
  ~Parser() {
    MRQ_StrBuff_delete(name_);
    MRQ_StrBuff_delete(key_);
    MRQ_StrBuff_delete(value_);
    MRQ_KeyValues_delete(attrs_);
  }
  // A copy would hold the same buffer pointers, and both destructors would free them.
  Parser(const Parser &) = delete;
  Parser &operator=(const Parser &) = delete;

  // Reads fp to its end or to the first syntax error or mismatched end tag;
  // returns 0 or -1.
  int run(FILE *fp) {
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    bool after_newline = false;
    while ((c = fgetc(fp)) != EOF) {
      if (after_newline) line_++;
      after_newline = c == '\n';
      if (!feed(c)) {
        // end_tag() has already recorded a mismatch with its own outcome and line, which a syntax
        // error must not overwrite.
        if (!mismatched_) finish(SAX_SYNTAX_ERROR, line_);
        return -1;
      }
    }
    // Tested first, because the dead state would also satisfy the "not in text" test below and be
    // reported as unfinished.
    if (state_ == State::dead)
      finish(SAX_DECLARATION, declaration_line_);
    else if (state_ != State::text || !open_starts_.empty() || elements_ == 0)
      finish(SAX_UNFINISHED, line_);
    else
      finish(SAX_COMPLETE, line_);
    return 0;
  }

 private:
  void finish(SAX_outcome outcome, int line) {
    sax_->outcome = outcome;
    sax_->outcome_line = line;
  }

  void start() {
    elements_++;
    if (sax_->start) sax_->start(ctx_, MRQ_StrBuff_str(name_), attrs_);
    // Emptied even when no callback is set, or the next element would inherit these attributes.
    // name_ is kept, since the callers still need it.
    MRQ_KeyValues_clear(attrs_);
  }
  void end() {
    if (sax_->end) sax_->end(ctx_, MRQ_StrBuff_str(name_));
    MRQ_StrBuff_clear(name_);
  }
  // ">" of a start tag: the element stays open until its end tag, unless a "/"
  // just before the ">" (after a blank) closes it without an end callback.
  void end_start_tag() {
    start();
    if (!slash_) {
      // Open elements "a" and "bc" give open_names_ "abc" and open_starts_ {0, 1}. The offset must
      // be taken before the name is appended.
      open_starts_.push_back(open_names_.size());
      open_names_ += MRQ_StrBuff_str(name_);
    }
    MRQ_StrBuff_clear(name_);
    state_ = State::text;
  }
  // "/>" right after the name or a value: the element opens and closes at once.
  void empty_element() {
    start();
    end();
    state_ = State::text;
  }
  // ">" of an end tag: it closes the innermost open element, whose name it must
  // have (false, after recording the mismatch, when it does not); with no
  // element open it is ignored.
  bool end_tag() {
    state_ = State::text;
    if (open_starts_.empty()) {
      MRQ_StrBuff_clear(name_);
      return true;
    }
    const size_t start = open_starts_.back();
    // The innermost name is the last one in open_names_, so the text from its start to the end is
    // exactly that name.
    if (std::string_view(open_names_).substr(start) != MRQ_StrBuff_str(name_)) {
      mismatched_ = true;
      // The record owns this copy, which the next SAX_parse or SAX_delete frees; name_ itself goes
      // with the Parser.
      sax_->mismatched_end_tag = MRQ_Str_copy(MRQ_StrBuff_str(name_));
      finish(SAX_MISMATCHED_END_TAG, sax_->tag_line);
      return false;
    }
    // Cuts the innermost name off, so that the enclosing element's name is last again.
    open_names_.resize(start);
    open_starts_.pop_back();
    end();
    return true;
  }
  void enter_tag() {
    slash_ = false;
    state_ = State::tag;
  }
  void add_attribute() {
    // Decoding waits for the complete value, because a reference arrives spread over several
    // characters.
    const std::string value = decode_references(MRQ_StrBuff_str(value_));
    MRQ_KeyValues_add_string(attrs_, MRQ_StrBuff_str(key_), value.c_str());
    MRQ_StrBuff_clear(key_);
    MRQ_StrBuff_clear(value_);
  }
  void to_name(int c) {
    MRQ_StrBuff_add(name_, static_cast<char>(c));
    state_ = State::name;
  }
  void to_key(int c) {
    MRQ_StrBuff_add(key_, static_cast<char>(c));
    state_ = State::key;
  }
  void to_close_name(int c) {
    MRQ_StrBuff_add(name_, static_cast<char>(c));
    state_ = State::close_name;
  }

  // Handles one character; false at a syntax error.
  bool feed(int c) {
    switch (state_) {
      case State::text:
        if (c == '<') {
          // Noted at the "<", since a tag may span lines; callbacks and a mismatch report then
          // refer to where it began.
          sax_->tag_line = line_;
          state_ = State::open;
        }
        return true;
      case State::open:
        if (c == '?')
          state_ = State::instruction;
        else if (c == '!')
          state_ = State::bang;
        else if (c == '/')
          state_ = State::close;
        else if (is_letter(c))
          to_name(c);
        else if (is_space(c))
          state_ = State::open_space;
        return true;
      case State::open_space:
        if (is_letter(c)) to_name(c);
        return true;
      case State::instruction:
        if (c == '>') state_ = State::text;
        return true;
      case State::bang:
        if (c == '-') {
          state_ = State::comment_open;
        } else {
          // Kept apart from line_, which goes on counting to the end of the input.
          declaration_line_ = line_;
          state_ = State::dead;
        }
        return true;
      // No transition leaves this state: the remaining input is read without effect, and run()
      // still returns 0.
      case State::dead:
        return true;
      case State::comment_open:
        if (c == '-') state_ = State::comment;
        return true;
      case State::comment:
        if (c == '-') state_ = State::comment_dash;
        return true;
      case State::comment_dash:
        state_ = c == '-' ? State::comment_dash_dash : State::comment;
        return true;
      case State::comment_dash_dash:
        state_ = c == '>' ? State::text : State::comment;
        return true;
      // Stricter than close_name, which skips characters it does not keep: a digit here, as in
      // "<h1>", is a syntax error.
      case State::name:
        if (c == '>')
          end_start_tag();
        else if (is_space(c))
          enter_tag();
        else if (is_letter(c) || c == ':')
          MRQ_StrBuff_add(name_, static_cast<char>(c));
        else if (c == '/')
          state_ = State::empty_end;
        else
          return false;
        return true;
      case State::tag:
        if (c == '>')
          end_start_tag();
        else if (is_letter(c))
          to_key(c);
        else
          slash_ = c == '/';
        return true;
      case State::key:
        if (is_space(c)) {
          state_ = State::key_space;
        } else if (c == '=') {
          state_ = State::equals;
        } else if (c == '>') {
          MRQ_StrBuff_clear(key_);
          enter_tag();
        } else if (c == '<') {
          return false;
        } else if (is_letter(c) || is_digit(c)) {
          MRQ_StrBuff_add(key_, static_cast<char>(c));
        }
        return true;
      case State::key_space:
        if (c == '=') {
          state_ = State::equals;
        } else if (is_letter(c)) {
          // A word without "=" gives way to the next one: in "a b="1"" the key "a" is dropped and
          // "b" gets the value.
          MRQ_StrBuff_clear(key_);
          to_key(c);
        }
        return true;
      case State::equals:
        if (is_space(c))
          state_ = State::equals_space;
        else if (c == '"')
          state_ = State::value;
        else
          return false;
        return true;
      case State::equals_space:
        if (c == '"') state_ = State::value;
        return true;
      case State::value:
        if (c == '\\') {
          state_ = State::value_escape;
        } else if (c == '"') {
          add_attribute();
          state_ = State::after_value;
        } else {
          MRQ_StrBuff_add(value_, static_cast<char>(c));
        }
        return true;
      case State::value_escape:
        // Taken as it comes, so a quote after a backslash does not end the value: a\"b is stored
        // as a"b.
        MRQ_StrBuff_add(value_, static_cast<char>(c));
        state_ = State::value;
        return true;
      case State::after_value:
        if (is_space(c))
          enter_tag();
        else if (c == '>')
          end_start_tag();
        else if (c == '/')
          state_ = State::empty_end;
        else if (is_letter(c))
          to_key(c);
        return true;
      case State::empty_end:
        if (c != '>') return false;
        empty_element();
        return true;
      case State::close:
        if (is_space(c))
          state_ = State::close_space;
        else if (is_letter(c))
          to_close_name(c);
        return true;
      case State::close_space:
        if (is_letter(c)) to_close_name(c);
        return true;
      case State::close_name:
        if (c == '>') {
          return end_tag();
        } else if (is_letter(c) || c == ':') {
          MRQ_StrBuff_add(name_, static_cast<char>(c));
        } else if (is_space(c)) {
          state_ = State::close_after;
        }
        return true;
      case State::close_after:
        return c == '>' ? end_tag() : true;
    }
    return true;
  }

  SAX *sax_;
  void *ctx_;
  // Serves start and end tags alike, so each must leave it empty, or the next name would be
  // appended to the old one.
  MRQ_StrBuff *name_;
  MRQ_StrBuff *key_;
  MRQ_StrBuff *value_;
  MRQ_KeyValues *attrs_;
  State state_ = State::text;
  int line_ = 1;
  int declaration_line_ = 0;
  std::string open_names_;           // the names of the open elements, back to back
  std::vector<size_t> open_starts_;  // where each open element's name starts, innermost last
  long elements_ = 0;                // elements opened in all
  bool slash_ = false;               // the last character ignored inside a tag was "/"
  bool mismatched_ = false;          // the parse stopped at a mismatched end tag
};

}  // namespace

// Zeroed memory means no callbacks and a null mismatched_end_tag, which SAX_parse and SAX_delete
// can pass to free() as it is.
SAX *SAX_new() { return static_cast<SAX *>(calloc(1, sizeof(SAX))); }

void SAX_delete(SAX *sax) {
  if (!sax) return;
  free(sax->mismatched_end_tag);
  free(sax);
}

void SAX_set_start(SAX *sax, SAX_start_cb_t cb) { sax->start = cb; }

void SAX_set_end(SAX *sax, SAX_end_cb_t cb) { sax->end = cb; }

// Callbacks stay set between calls, so one record can parse several streams. The outcome fields
// need no reset here, because each way out of run() writes them.
int SAX_parse(SAX *sax, FILE *fp, void *ctx) {
  sax->tag_line = 0;
  free(sax->mismatched_end_tag);
  sax->mismatched_end_tag = nullptr;
  Parser parser(sax, ctx);
  return parser.run(fp);
}

// A negative index means the name is absent. The cast relies on the values being strings, as
// add_attribute() stores them.
const char *SAX_get_attr_value(const MRQ_KeyValues *attrs, const char *name) {
  const int64_t i = MRQ_KeyValues_find_key(attrs, name);
  return i < 0 ? nullptr : static_cast<const char *>(MRQ_KeyValues_get_value(attrs, static_cast<size_t>(i)));
}
