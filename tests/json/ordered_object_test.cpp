/*
 * Checks that a JSON object can be read with its members in text order and each value kept as its
 * raw source text. The first test reads an object, then edits it with set and looks it up again
 * with find. The second feeds in bad documents and compares each message with its position.
 */
#include "json/ordered_object.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex::json {
namespace {

TEST(OrderedJsonObject, KeepsMembersInTextOrderWithRawValues) {
  auto o = OrderedJsonObject::parse(R"( {"b":1,"a":{"x":[1, 2]} , "c\n" :  "s" } )").value();
  ASSERT_EQ(o.members().size(), 3u);
  EXPECT_EQ(o.members()[0].key, "b");
  EXPECT_EQ(o.members()[0].raw, "1");
  EXPECT_EQ(o.members()[1].key, "a");
  EXPECT_EQ(o.members()[1].raw, R"({"x":[1, 2]})");
  EXPECT_EQ(o.members()[2].key, "c\n");
  EXPECT_EQ(o.members()[2].raw, R"("s")");
  o.set("a", "true");
  // A key not yet present goes to the end.
  o.set("d", "null");
  EXPECT_EQ(*o.find("a"), "true");
  EXPECT_EQ(o.members().back().key, "d");
  EXPECT_TRUE(OrderedJsonObject::parse("{}").value().members().empty());
}

TEST(OrderedJsonObject, Failures) {
  // An empty message marks text that must parse. The object counts as a level: with 127 arrays it
  // reads, with 128 it fails at column 133, five characters plus 128 brackets.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":1,"a":2})", "duplicate key at line 1 column 12"},
      {"[1]", "invalid type: sequence, expected a JSON object at line 1 column 0"},
      {"\"x\"", "invalid type: string \"x\", expected a JSON object at line 1 column 3"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {R"({"a":[1,})", "expected value at line 1 column 9"},
      {"{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}", ""},
      {"{\"a\":" + std::string(128, '['), "recursion limit exceeded at line 1 column 133"},
  };
  for (const auto& [text, message] : cases) {
    auto r = OrderedJsonObject::parse(text);
    if (message.empty()) {
      EXPECT_TRUE(r.ok()) << text;
    } else {
      ASSERT_FALSE(r.ok()) << text;
      EXPECT_EQ(r.error(), message) << text;
    }
  }
}

}  // namespace
}  // namespace orvex::json
