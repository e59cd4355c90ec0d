#include "driver/csml_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../core/log_capture.h"
#include "core/log.h"
#include "core/numeric_arrays.h"
#include "core/pointer_array.h"
#include "data/data.h"

namespace {

// Genes g0 .. g4 with aliases A0 .. A4, except that gene 3 is also named g1.
MRQ_Data *five_genes() {
  MRQ_Data *d = MRQ_Data_new();
  const char *names[] = {"g0", "g1", "g2", "g1", "g4"};
  const char *aliases[] = {"A0", "A1", "A2", "A3", "A4"};
  for (int i = 0; i < 5; i++) {
    MRQ_StrArray_add_copy(d->names, names[i]);
    MRQ_StrArray_add_copy(d->aliases, aliases[i]);
  }
  d->p = 5;
  return d;
}

MRQ_IntArray *ints(std::vector<int> v) {
  MRQ_IntArray *a = MRQ_IntArray_new();
  for (int i : v) MRQ_IntArray_add(a, i);
  return a;
}

struct Entity {
  std::string name, probe, size;
};
struct Fact {
  int from, to;
  std::string score, type;
};
struct Document {
  std::vector<Entity> entities;
  std::vector<Fact> facts;
  std::string log;
};

// The pieces of text from each occurrence of start to the next.
std::vector<std::string> blocks(const std::string &text, const std::string &start) {
  std::vector<std::string> out;
  for (size_t at = text.find(start); at != std::string::npos;) {
    const size_t next = text.find(start, at + 1);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

// The text after the first marker (and after a second marker that follows it,
// when given) up to the stop character; "" when a marker is absent.
std::string value_after(const std::string &block, const std::string &marker, char stop = '"',
                        const std::string &then = "") {
  size_t at = block.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  if (!then.empty()) {
    at = block.find(then, at);
    if (at == std::string::npos) return "";
    at += then.size();
  }
  return block.substr(at, block.find(stop, at) - at);
}

// Writes the network of B and reads back its entities and facts.
Document output(std::vector<std::vector<double>> rows, std::vector<int> targets, std::vector<int> parents) {
  MRQ_Data *d = five_genes();
  MRQ_IntArray *y = ints(targets);
  MRQ_IntArray *x = ints(parents);
  std::vector<double *> B;
  for (auto &row : rows) B.push_back(row.data());
  char path[] = "/tmp/csml_outputXXXXXX";
  close(mkstemp(path));
  Document doc;
  doc.log = logged([&] { movral1_output_CSML(B.data(), y, x, path, d); });
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  unlink(path);
  // Each entity and fact block, with the attribute values that follow given markers.
  for (const std::string &block : blocks(text, "<csml:entity id=")) {
    doc.entities.push_back({value_after(block, "name=\""), value_after(block, "key=\"probeID\" value=\""),
                            value_after(block, "size=\"", ' ')});
  }
  for (const std::string &block : blocks(text, "<csml:fact id=")) {
    doc.facts.push_back({std::stoi(value_after(block, "refID=\"e")),
                         std::stoi(value_after(block, "\"from\"/>", '"', "refID=\"e")),
                         value_after(block, "key=\"edgeScore\" value=\""),
                         value_after(block, "key=\"EdgeType\" value=\"")});
  }
  size_t fact_elements = 0;
  for (size_t at = text.find("<csml:fact "); at != std::string::npos; at = text.find("<csml:fact ", at + 1))
    fact_elements++;
  EXPECT_EQ(doc.facts.size(), fact_elements);  // every fact was read
  MRQ_IntArray_delete(y);
  MRQ_IntArray_delete(x);
  MRQ_Data_delete(d);
  return doc;
}

TEST(CsmlOutput, KeptCoefficientsBecomeEdgesFromParentToTarget) {
  // Targets g0 and g2 over the parents 1, 3, 4, 0 (gene 0 is its own parent: 0.0).
  const Document doc = output({{0.5, 1e-05, -0.00002, 0.0}, {-0.3, 0.2, 0.0, 0.7}}, {0, 2}, {1, 3, 4, 0});
  EXPECT_EQ(doc.log, "CSML: Going to output a network in CSML format...\n");
  // Order of first use; genes 1 and 3 share the name g1 and stay two nodes.
  const std::vector<std::string> names = {"A0", "A1", "A4", "A2", "A3"};
  const std::vector<std::string> probes = {"g0", "g1", "g4", "g2", "g1"};
  // Children: A0 1, A1 2, A4 1, A2 0, A3 1; sizes 10 + 30 / 2 x children.
  const std::vector<std::string> sizes = {"25.000000", "40.000000", "25.000000", "10.000000", "25.000000"};
  ASSERT_EQ(doc.entities.size(), names.size());
  for (size_t k = 0; k < names.size(); k++) {
    EXPECT_EQ(doc.entities[k].name, names[k]);
    EXPECT_EQ(doc.entities[k].probe, probes[k]);
    EXPECT_EQ(doc.entities[k].size, sizes[k]);
  }
  const std::vector<Fact> facts = {{2, 1, "0.500000", "0"},
                                   {3, 1, "-0.000020", "1"},  // 1e-05 itself is not kept
                                   {2, 4, "-0.300000", "1"},
                                   {5, 4, "0.200000", "0"},
                                   {1, 4, "0.700000", "0"}};
  ASSERT_EQ(doc.facts.size(), facts.size());
  for (size_t j = 0; j < facts.size(); j++) {
    SCOPED_TRACE(testing::Message() << "fact " << j + 1);
    EXPECT_EQ(doc.facts[j].from, facts[j].from);
    EXPECT_EQ(doc.facts[j].to, facts[j].to);
    EXPECT_EQ(doc.facts[j].score, facts[j].score);
    EXPECT_EQ(doc.facts[j].type, facts[j].type);
  }
}

TEST(CsmlOutput, NoKeptCoefficientGivesTheTargetsOnly) {
  const Document doc = output({{1e-05, -1e-05}, {0.0, 0.0}, {0.0, 0.0}}, {4, 0, 4}, {1, 2});
  ASSERT_EQ(doc.entities.size(), 2u);  // a repeated target is one node
  EXPECT_EQ(doc.entities[0].name, "A4");
  EXPECT_EQ(doc.entities[1].name, "A0");
  EXPECT_TRUE(doc.facts.empty());
}

TEST(CsmlOutput, ARepeatedTargetKeepsItsFirstEdge) {
  const Document doc = output({{0.5}, {-0.25}}, {0, 0}, {1});
  ASSERT_EQ(doc.facts.size(), 1u);
  EXPECT_EQ(doc.facts[0].score, "0.500000");
}

TEST(CsmlOutput, UnopenablePathEndsTheRunNamingIt) {
  MRQ_Data *d = five_genes();
  MRQ_IntArray *y = ints({0});
  MRQ_IntArray *x = ints({1});
  double row[] = {0.5};
  double *B[] = {row};
  MRQ_init();
  EXPECT_EXIT(movral1_output_CSML(B, y, x, "/nonexistent/dir/net.csml", d), ::testing::ExitedWithCode(1),
              "ERROR: Cannot open file: /nonexistent/dir/net.csml\n$");
  MRQ_IntArray_delete(y);
  MRQ_IntArray_delete(x);
  MRQ_Data_delete(d);
}

}  // namespace
