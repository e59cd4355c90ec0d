// XML character escaping for the CSML writer: &, <, >, " and ' become the five
// predefined entities, so that any name or text is safe inside an attribute
// value or element content. Local and thread-safe.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The escaped form of s.
std::string MRQ_XML_escape(std::string_view s);
// Writes the escaped form of s (NULL writes nothing) to fp.
void MRQ_XML_fputs_escaped(const char *s, FILE *fp);
