#include "network/sax.h"

#include <gtest/gtest.h>

#include <string>

#include "core/key_values.h"
#include "support/text_stream.h"

namespace {

// The callbacks of one parse as text: "<name k=v ...>" for a start, "</name>"
// for an end.
struct Parsed {
  std::string events;
  int result = 0;
  int outcome = SAX_COMPLETE;
  int outcome_line = 0;
  std::string mismatched;  // the end tag's name after SAX_MISMATCHED_END_TAG
};

void on_start(void *ctx, const char *name, MRQ_KeyValues *attrs) {
  std::string &events = *static_cast<std::string *>(ctx);
  events += "<";
  events += name;
  for (size_t i = 0; i < MRQ_KeyValues_size(attrs); i++) {
    events += " ";
    events += MRQ_KeyValues_get_key(attrs, i);
    events += "=";
    events += static_cast<const char *>(MRQ_KeyValues_get_value(attrs, i));
  }
  events += ">";
}

void on_end(void *ctx, const char *name) {
  std::string &events = *static_cast<std::string *>(ctx);
  events += "</";
  events += name;
  events += ">";
}

Parsed parse(const std::string &doc) {
  SAX *sax = SAX_new();
  SAX_set_start(sax, on_start);
  SAX_set_end(sax, on_end);
  Parsed p;
  FILE *fp = stream_of(doc);
  p.result = SAX_parse(sax, fp, &p.events);
  fclose(fp);
  p.outcome = sax->outcome;
  p.outcome_line = sax->outcome_line;
  if (sax->mismatched_end_tag) p.mismatched = sax->mismatched_end_tag;
  SAX_delete(sax);
  return p;
}

TEST(SAX, CallbacksOfWellFormedPieces) {
  struct Case {
    const char *doc, *events;
  };
  const Case cases[] = {
      // "/>" right after a value ends the element; after a blank it only ends the tag.
      {"<a x=\"1\" y=\"2\"/>", "<a x=1 y=2></a>"},
      {"<r><a x=\"1\" /></r>", "<r><a x=1></r>"},
      {"<a/>", "<a></a>"},
      // A backslash makes the next character literal and is dropped.
      {"<a v=\"say \\\"hi\\\"\" w=\"a\\\\b\\c\"/>", "<a v=say \"hi\" w=a\\bc></a>"},
      // Text and comments never reach the callbacks.
      {"<a>text <!-- <b x=\"1\"/> - -- --> more</a>", "<a></a>"},
      // A processing instruction ends at its first ">".
      {"<?pi a=\"x>y\"?><b/>", "<b></b>"},
      // An attribute without a value followed by ">" does not end the tag.
      {"<a flag>x=\"1\"/>", "<a x=1></a>"},
      {"<a flag b=\"2\">", "<a b=2>"},
      // Attribute names keep letters and digits only; element names keep ":".
      {"<fig:figure xmlns:fig=\"u\" k2=\"v\"></fig:figure >", "<fig:figure xmlnsfig=u k2=v></fig:figure>"},
      {"< a  x = \"1\" ></ a>", "<a x=1></a>"},
      // Duplicated attributes are kept in order.
      {"<a k=\"1\" k=\"2\"/>", "<a k=1 k=2></a>"},
      // The five named references and numeric ones are decoded; others stay.
      {"<a n=\"&amp;&lt;&gt;&quot;&apos;&#92;&#x263A;&#233;\" m=\"&bogus; & &#xD800; &#;\"/>",
       "<a n=&<>\"'\\\xE2\x98\xBA\xC3\xA9 m=&bogus; & &#xD800; &#;></a>"},
      // An escaped "&" still starts a reference (the writer never writes one).
      {"<a n=\"x&#38;amp;\"/>", "<a n=x&amp;></a>"},
  };
  for (const Case &c : cases) {
    const Parsed p = parse(c.doc);
    EXPECT_EQ(p.events, c.events) << c.doc;
    EXPECT_EQ(p.result, 0) << c.doc;
  }
}

TEST(SAX, AttrValueIsTheFirstWithTheName) {
  MRQ_KeyValues *attrs = MRQ_KeyValues_new();
  MRQ_KeyValues_add_string(attrs, "k", "1");
  MRQ_KeyValues_add_string(attrs, "k", "2");
  EXPECT_STREQ(SAX_get_attr_value(attrs, "k"), "1");
  EXPECT_EQ(SAX_get_attr_value(attrs, "K"), nullptr);
  MRQ_KeyValues_delete(attrs);
}

TEST(SAX, HowAParseEnds) {
  struct Case {
    const char *doc;
    int result, outcome, line;
    const char *events;           // callbacks made before the end
    const char *mismatched = "";  // the mismatched end tag's name
  };
  const Case cases[] = {
      {"<a>\n</a>\n", 0, SAX_COMPLETE, 2, "<a></a>"},
      {"<?xml version=\"1.0\"?>\n<r>\n<a />\n</r>", 0, SAX_COMPLETE, 4, "<r><a></r>"},
      // Syntax errors stop the parse at their line; earlier callbacks stand.
      {"<r>\n<a/>\n<b$>", -1, SAX_SYNTAX_ERROR, 3, "<r><a></a>"},
      {"<r>\n<a b<", -1, SAX_SYNTAX_ERROR, 2, "<r>"},
      {"<a\nb=1>", -1, SAX_SYNTAX_ERROR, 2, ""},
      {"<a/ >", -1, SAX_SYNTAX_ERROR, 1, ""},
      {"<a x=\"1\"/x>", -1, SAX_SYNTAX_ERROR, 1, ""},
      // An end tag must close the innermost open element: another name stops the
      // parse at its line, without an end callback.
      {"<r>\n<entity>\n</entiy>\n</r>", -1, SAX_MISMATCHED_END_TAG, 3, "<r><entity>", "entiy"},
      {"<r><a><b>\n</a></b></r>", -1, SAX_MISMATCHED_END_TAG, 2, "<r><a><b>", "a"},
      // An element closed by "/>" takes no end tag, with or without the blank.
      {"<r><a/></a></r>", -1, SAX_MISMATCHED_END_TAG, 1, "<r><a></a>", "a"},
      {"<r><a x=\"1\" /></a></r>", -1, SAX_MISMATCHED_END_TAG, 1, "<r><a x=1>", "a"},
      {"<r><p><c /></p>\n</p></r>", -1, SAX_MISMATCHED_END_TAG, 2, "<r><p><c></p>", "p"},
      {"<r><p><c/><d x=\"1\" /></p ></r>", 0, SAX_COMPLETE, 1, "<r><p><c></c><d x=1></p></r>"},
      // An end tag with no open element is ignored: it closes nothing opened later.
      {"</x>\n<r></r></y >\n</r>", 0, SAX_COMPLETE, 3, "<r></r>"},
      {"</x><r>", 0, SAX_UNFINISHED, 1, "<r>"},
      // "<!" that opens no comment silences the rest, with result 0.
      {"<r>\n<!DOCTYPE r>\n<a/></r>", 0, SAX_DECLARATION, 2, "<r>"},
      {"<r><![CDATA[<a/>]]></r>", 0, SAX_DECLARATION, 1, "<r>"},
      // Input that ends early.
      {"", 0, SAX_UNFINISHED, 1, ""},
      {"  \n<?xml?>\n", 0, SAX_UNFINISHED, 2, ""},
      {"<r>\n<a/>\n", 0, SAX_UNFINISHED, 2, "<r><a></a>"},
      {"<r><a x=\"1", 0, SAX_UNFINISHED, 1, "<r>"},
      {"<r></r><!-- x", 0, SAX_UNFINISHED, 1, "<r></r>"},
      {"<r></r><?pi", 0, SAX_UNFINISHED, 1, "<r></r>"},
      {"<r></r", 0, SAX_UNFINISHED, 1, "<r>"},
  };
  for (const Case &c : cases) {
    const Parsed p = parse(c.doc);
    EXPECT_EQ(p.result, c.result) << c.doc;
    EXPECT_EQ(p.outcome, c.outcome) << c.doc;
    EXPECT_EQ(p.outcome_line, c.line) << c.doc;
    EXPECT_EQ(p.events, c.events) << c.doc;
    EXPECT_EQ(p.mismatched, c.mismatched) << c.doc;
  }
}

TEST(SAX, NullCallbacksAreNotCalledAndARecordParsesTwice) {
  SAX *sax = SAX_new();
  std::string doc = "<a><b x=\"1\"/></a>";
  for (int round = 0; round < 2; round++) {
    FILE *fp = stream_of(doc);
    EXPECT_EQ(SAX_parse(sax, fp, nullptr), 0);
    EXPECT_EQ(sax->outcome, SAX_COMPLETE);
    fclose(fp);
    SAX_set_end(sax, on_end);
    doc = "<a>\n</a>";
    std::string events;
    fp = stream_of(doc);
    EXPECT_EQ(SAX_parse(sax, fp, &events), 0);
    fclose(fp);
    EXPECT_EQ(events, "</a>");
    SAX_set_end(sax, nullptr);
  }
  SAX_delete(sax);
}

}  // namespace
