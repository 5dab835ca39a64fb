// Records read from text and from a value tree, and written back: one table of
// inputs with the expected record (written again as compact text) or message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/record.h"
#include "support/json_cases.h"
#include "support/sample_records.h"

namespace orvex::json {
namespace {

TEST(JsonRecords, TableOfCases) {
  int failures = 0;
  for (const RecordCase& c : record_cases()) {
    std::string got = run_record_case(c.record, c.form, c.input);
    EXPECT_EQ(got, c.expected) << c.record << " " << c.form << " " << c.input;
    failures += got != c.expected;
  }
  EXPECT_EQ(failures, 0);
}

TEST(JsonRecords, WritesDeclarationOrderAsTextAndSortedAsTree) {
  sample::Holder h{{"b", "t", true}, {}, std::nullopt};
  EXPECT_EQ(to_json(h).value(), R"({"sub":{"id":"b","title":"t","done":true},"subs":[]})");
  h.status = sample::BoardStatus::in_progress;
  EXPECT_EQ(to_json(h).value(),
            R"({"sub":{"id":"b","title":"t","done":true},"subs":[],"status":"in_progress"})");
  EXPECT_EQ(to_text(to_value(h).value()),
            R"({"status":"in_progress","sub":{"done":true,"id":"b","title":"t"},"subs":[]})");
  EXPECT_EQ(to_pretty_json(sample::Subtask{"a", "b", false}).value(),
            "{\n  \"id\": \"a\",\n  \"title\": \"b\",\n  \"done\": false\n}");
}

TEST(JsonRecords, FloatsAndPaths) {
  sample::Kinds k;
  k.h = std::nan("");
  EXPECT_NE(to_json(k).value().find("\"h\":null"), std::string::npos);
  k.h = 1.0;
  EXPECT_NE(to_json(k).value().find("\"h\":1.0"), std::string::npos);
  EXPECT_EQ(to_json(std::filesystem::path("/tmp/a\xff")).error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(to_value(std::filesystem::path("/tmp/a\xff")).error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(to_json(std::filesystem::path("/tmp/é")).value(), "\"/tmp/é\"");
}

}  // namespace
}  // namespace orvex::json
