#include "network/xml_text.h"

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

}  // namespace

std::string MRQ_XML_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const char *entity = entity_of(c);
    if (entity)
      out += entity;
    else
      out += c;
  }
  return out;
}

void MRQ_XML_fputs_escaped(const char *s, FILE *fp) {
  if (!s) return;
  for (; *s; ++s) {
    const char *entity = entity_of(*s);
    if (entity)
      fputs(entity, fp);
    else
      fputc(*s, fp);
  }
}
