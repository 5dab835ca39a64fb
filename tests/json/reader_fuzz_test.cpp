// Bounded random-input run of the readers: generated and mutated documents
// must read to a value or to one positioned message, never crash or hang,
// and whatever reads must write and read back to the same tree.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json/reader.h"
#include "json/writer.h"
#include "support/json_cases.h"

namespace orvex::json {
namespace {

// Builds a document by recursion. Beyond depth 6 only the five scalar cases can be drawn, which
// bounds the nesting, and a container holds at most three children.
std::string random_document(std::mt19937& rng, int depth) {
  switch (rng() % (depth > 6 ? 5 : 8)) {
    case 0: return "null";
    case 1: return rng() % 2 ? "true" : "false";
    // Shifts a 32-bit draw down by 2^31, giving integers from -2147483648 to 2147483647.
    case 2: return std::to_string(static_cast<std::int64_t>(rng()) - (1LL << 31));
    case 3: {
      static const char* floats[] = {"1.5", "-0.0", "1e20", "2.5e-300", "123456789012345678901234567890", "0.1"};
      return floats[rng() % 6];
    }
    case 4: {
      static const char* strings[] = {"\"\"", "\"a\\n\\u00e9\"", "\"\xC3\xA9\"", "\"\\ud83d\\ude00\"", "\"tab\\t\""};
      return strings[rng() % 5];
    }
    case 5:
    case 6: {
      std::string s = "[";
      int n = static_cast<int>(rng() % 4);
      for (int i = 0; i < n; ++i) s += (i ? "," : "") + random_document(rng, depth + 1);
      return s + "]";
    }
    default: {
      std::string s = "{";
      int n = static_cast<int>(rng() % 4);
      // Keys come from k0 to k4 only, so repeated keys within one object turn up as well.
      for (int i = 0; i < n; ++i)
        s += std::string(i ? "," : "") + "\"k" + std::to_string(rng() % 5) + "\":" + random_document(rng, depth + 1);
      return s + "}";
    }
  }
}

TEST(JsonReaderFuzz, RandomInputNeverBreaksTheReaders) {
  std::mt19937 rng(7);
  const std::string noise = "{}[]\",:\\ -+.eE0123456789tfnulrsa\x01\x7f\x80\xc3\xa9\xff\xed\n\t";
  const char* records[] = {"Subtask", "Kinds", "Holder", "Provider", "Card"};
  for (int i = 0; i < 20000; ++i) {
    std::string text = random_document(rng, 0);
    // With no edits the document stays well formed, so both the value path and the error path
    // below are exercised.
    int edits = static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      std::size_t at = text.empty() ? 0 : rng() % text.size();
      // Up to three bytes go at once; erase stops at the end of the text by itself.
      if (rng() % 2 && !text.empty()) text.erase(at, 1 + rng() % 3);
      else text.insert(at, 1, noise[rng() % noise.size()]);
    }
    auto v = parse(text);
    if (v.ok()) {
      // Writes the value, reads it back and writes it again; equal texts show that nothing was
      // lost on the way.
      auto again = parse(to_text(*v));
      ASSERT_TRUE(again.ok()) << text;
      EXPECT_EQ(to_text(*again), to_text(*v)) << text;
    } else {
      EXPECT_NE(v.error().find(" at line "), std::string::npos) << text << " -> " << v.error();
    }
    // Five records and two forms share no factor, so i runs through all ten pairs.
    std::string out = run_record_case(records[i % 5], i % 2 ? "text" : "tree", text);
    EXPECT_TRUE(out.rfind("ok ", 0) == 0 || out.rfind("err ", 0) == 0);
  }
}

TEST(JsonReaderFuzz, HostileShapes) {
  // Each shape is huge in one direction: a reader that recursed per bracket would exhaust the
  // stack on a million of them, and the long number has an exponent too large for an int.
  const std::string cases[] = {
      std::string(1 << 20, '['),
      std::string(1 << 20, '{'),
      [] { std::string s; for (int i = 0; i < 100000; ++i) s += "{\"a\":["; return s; }(),
      "\"" + std::string(1 << 20, '\\'),
      std::string(1 << 20, '1') + "e99999999999999999999",
      "[" + std::string(1 << 20, '-') + "]",
  };
  for (const auto& text : cases) {
    auto v = parse(text);
    EXPECT_FALSE(v.ok());
    // Unknown fields are skipped without the depth limit, still iteratively.
    std::string out = run_record_case("Subtask", "text", "{\"x\":" + text);
    EXPECT_EQ(out.rfind("err ", 0), 0u);
  }
}

}  // namespace
}  // namespace orvex::json
