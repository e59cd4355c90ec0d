#include "network/xml_text.h"

#include <cstdint>

namespace {

// The entity of a character that must be escaped, or NULL.
const char *entity_of(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '\\':  // the reader's parser takes a bare backslash as an escape
      return "&#92;";
    default:
      return nullptr;
  }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool xml_char(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The character that starts at s[i]: its length in bytes and whether XML can
// carry it. A complete UTF-8 sequence of a character XML refuses (a surrogate,
// an overlong form) counts as one character; a byte that starts no complete
// sequence counts alone.
struct Piece {
  size_t length;
  bool valid;
};

Piece piece_at(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {1, xml_char(lead)};
  size_t length = 0;
  uint32_t c = 0, least = 0;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return {1, false};
  }
  if (s.size() - i < length) return {1, false};
  for (size_t k = 1; k < length; k++) {
    if ((byte(i + k) & 0xC0) != 0x80) return {1, false};
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  return {length, c >= least && xml_char(c)};
}

// Calls put(text) for each piece of the escaped form of s, in order.
template <class Put>
void escape_each(std::string_view s, bool entities, Put put) {
  for (size_t i = 0; i < s.size();) {
    const Piece p = piece_at(s, i);
    const char *entity = entities ? entity_of(s[i]) : nullptr;
    if (!p.valid)
      put(kReplacement);
    else if (entity)
      put(entity);
    else
      put(s.substr(i, p.length));
    i += p.length;
  }
}

}  // namespace

std::string MRQ_XML_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  escape_each(s, true, [&](std::string_view piece) { out += piece; });
  return out;
}

void MRQ_XML_fputs_escaped(const char *s, FILE *fp) {
  if (!s) return;
  escape_each(s, true, [&](std::string_view piece) { fwrite(piece.data(), 1, piece.size(), fp); });
}

bool MRQ_XML_needs_replacement(const char *s) {
  if (!s) return false;
  const std::string_view text(s);
  for (size_t i = 0; i < text.size();) {
    const Piece p = piece_at(text, i);
    if (!p.valid) return true;
    i += p.length;
  }
  return false;
}

std::string MRQ_XML_replace_invalid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  escape_each(s, false, [&](std::string_view piece) { out += piece; });
  return out;
}
