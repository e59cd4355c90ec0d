// XML character escaping for the CSML writer: &, <, >, " and ' become the five
// predefined entities, so that any name or text is safe inside an attribute
// value or element content; a backslash becomes &#92;, so that the CSML reader,
// which takes a bare backslash in a value as an escape, keeps it. Local and
// thread-safe.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The escaped form of s.
std::string MRQ_XML_escape(std::string_view s);
// Writes the escaped form of s (NULL writes nothing) to fp.
void MRQ_XML_fputs_escaped(const char *s, FILE *fp);
