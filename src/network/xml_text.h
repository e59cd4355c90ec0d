// XML character escaping for the CSML writer: &, <, >, " and ' become the five
// predefined entities, so that any name or text is safe inside an attribute
// value or element content. Byte sequences that XML 1.0 cannot carry (invalid
// UTF-8, control characters other than TAB, LF and CR, surrogates, U+FFFE and
// U+FFFF) are written as U+FFFD, so that the document stays well-formed.
// Local and thread-safe.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The escaped form of s.
std::string MRQ_XML_escape(std::string_view s);
// Writes the escaped form of s (NULL writes nothing) to fp.
void MRQ_XML_fputs_escaped(const char *s, FILE *fp);

// True when s (NULL: false) holds a sequence that the escaping replaces by U+FFFD.
bool MRQ_XML_needs_replacement(const char *s);
// s with those sequences replaced by U+FFFD and nothing else changed (for messages).
std::string MRQ_XML_replace_invalid(std::string_view s);
