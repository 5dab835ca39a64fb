/*
 * Pins down the small rules behind transcript summaries: parsing times, keeping the latest one,
 * shaping titles, spotting injected context and scanning a raw JSON record. The tests call the
 * functions directly on literals, with no files involved. The scanner is checked partly against
 * the full JSON parser, since the two have to agree on how deep a record may nest.
 */
#include <gtest/gtest.h>

#include "json/reader.h"
#include "provider_sessions/transcript_summary.h"

namespace orvex::provider_sessions {
namespace {

constexpr std::int64_t kJan2024 = 1704067200;  // 2024-01-01T00:00:00Z

TEST(TranscriptRules, Rfc3339Seconds) {
  struct Case {
    const char* input;
    std::optional<std::int64_t> want;
  };
  // Offsets are taken off to reach UTC: +0530 is 5 * 3600 + 30 * 60 = 19800 seconds. A missing
  // zone reads as UTC, fractions are dropped, and second 60 rolls into the next day. February 30
  // runs on to March 1, as 2024 has a 29th. Times before 1970 give nothing, and so does a year
  // whose seconds would overflow, even where the year itself fits in 64 bits.
  const Case cases[] = {
      {"2024-03-01T12:00:00Z", 1709294400},
      {"2024-01-01T00:00:00+01:00", kJan2024 - 3600},
      {"2024-01-01T00:00:00+0530", kJan2024 - 19800},
      {"2024-01-01T00:00:00-0530", kJan2024 + 19800},
      {"2024-01-01T00:00:00.999Z", kJan2024},
      {"2024-01-01T00:00:00", kJan2024},
      {"  2024-01-01T00:00:00Z\n", kJan2024},
      {"2024-1-1T0:0:0Z", kJan2024},
      {"2024-01-01T23:59:60Z", kJan2024 + 86400},
      {"2024-02-30T00:00:00Z", 1709251200},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"2024-01-01 00:00:00Z", std::nullopt},
      {"2024-01-01T00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-01-01-05T00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00+05", std::nullopt},
      {"2024-01-01T00:00:00+05:30:00", std::nullopt},
      {"2024-01-01t00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00+24:00", std::nullopt},
      {"99999999999999999999-01-01T00:00:00Z", std::nullopt},
      {"9223372036854775807-01-01T00:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_rfc3339_seconds(c.input), c.want) << c.input;
}

TEST(TranscriptRules, LatestTimeKeepsTheLastOfEqualTimes) {
  LatestTime tracker;
  keep_latest_timestamp(tracker, 100, "a");
  keep_latest_timestamp(tracker, 300, "b");
  keep_latest_timestamp(tracker, 300, "c");
  keep_latest_timestamp(tracker, 200, "d");
  // On a tie the later text replaces the earlier one, while the smaller 200 changes nothing.
  EXPECT_EQ(tracker.seconds, 300u);
  EXPECT_EQ(tracker.text, "c");
  // Time 0 must register on a fresh tracker, so zero seconds cannot be read as "nothing seen yet".
  LatestTime epoch;
  keep_latest_timestamp(epoch, 0, "1970-01-01T00:00:00Z");
  EXPECT_EQ(epoch.seconds, 0u);
  EXPECT_EQ(epoch.text, "1970-01-01T00:00:00Z");
}

TEST(TranscriptRules, TitlesAndInjectedTexts) {
  EXPECT_EQ(normalize_title("  fix   the\n build  "), "fix the build");
  EXPECT_EQ(normalize_title(std::string(120, 'x')), std::string(120, 'x'));
  // One character over the limit drops the last x and adds an ellipsis, which itself comes on top
  // of the 120.
  EXPECT_EQ(normalize_title(std::string(121, 'x')), std::string(120, 'x') + "\xe2\x80\xa6");
  // The limit counts characters, not bytes: the first accented letter is number 120 and stays
  // whole, the second is cut.
  EXPECT_EQ(normalize_title(std::string(119, 'x') + "\xc3\xa9\xc3\xa9"), std::string(119, 'x') + "\xc3\xa9\xe2\x80\xa6");

  struct Case {
    const char* text;
    bool injected;
  };
  // A marker counts at the start of the text, after any white space, and in its exact case. The
  // closing bracket of the system-reminder tag is part of its marker, so the tag with an attribute
  // does not match.
  const Case cases[] = {
      {"   <system-reminder>x", true},
      {"<system-reminder x", false},
      {"# AGENTS.md for repo", true},
      {"# agents.md", false},
      {"<INSTRUCTIONS>do", true},
      {"<permissions instructions>", true},
      {"\n<environment_context>\n  <cwd>/x</cwd>", true},
      {"<user_instructions>", true},
      {"<turn_aborted>", true},
      {"fix <system-reminder>", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_injected_context(c.text), c.injected) << c.text;
}

}  // namespace
}  // namespace orvex::provider_sessions

namespace orvex::provider_sessions {
namespace {

TEST(TranscriptRules, RawRecordsReadLikeValueTrees) {
  // A repeated name keeps its last value, inside nested objects too, and an escaped name is
  // decoded before it is compared.
  auto record = RawRecord::scan(R"( {"type":"a","type":"b","t\u0069me":"x\"y","payload":{"role":"user","role":"assistant"},"n":[1,{"k":2}]} )");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->string("type"), "b");
  EXPECT_EQ(record->string("time"), "x\"y");
  EXPECT_EQ(record->object("payload")->string("role"), "assistant");
  EXPECT_EQ(record->value("n"), json::parse(R"([1,{"k":2}])").value());
  // Asking for the wrong kind of value gives nothing instead of a conversion.
  EXPECT_FALSE(record->string("n"));
  EXPECT_FALSE(record->object("type"));
  EXPECT_FALSE(record->raw("missing"));
  // An array is accepted at the top level, but a second value after the record or a trailing comma
  // fails the scan.
  EXPECT_TRUE(RawRecord::scan("[1,2]"));
  EXPECT_FALSE(RawRecord::scan(R"({"type":"a"} {})"));
  EXPECT_FALSE(RawRecord::scan(R"({"type":"a","x":[1,}])"));
  EXPECT_FALSE(RawRecord::scan(R"({"type":"a",})"));
  // Skipped strings are still checked: a raw control character fails the
  // line wherever it sits; other characters pass.
  const std::string long_text(40, 'x');
  // Forty letters on each side place the tested character well inside the string, away from both
  // quotes.
  EXPECT_TRUE(RawRecord::scan("{\"type\":\"a\",\"t\":\"" + long_text + "d\u00e9j\u00e0 \xc3\xa9\xe2\x80\xa6" + long_text + "\"}"));
  EXPECT_FALSE(RawRecord::scan("{\"type\":\"a\",\"t\":\"" + long_text + "\x01" + long_text + "\"}"));
  EXPECT_FALSE(RawRecord::scan("{\"type\":\"a\",\"t\":\"" + long_text + "\\q" + long_text + "\"}"));
  // With the enclosing object, 127 arrays make 128 levels, and the 128 further down make 129. The
  // expected result is whatever the parser says, so a change of limit has to be made in both.
  std::string deep(127, '[');
  deep += std::string(127, ']');
  EXPECT_EQ(RawRecord::scan(R"({"type":)" + deep + "}").has_value(), json::parse(R"({"type":)" + deep + "}").ok());
  std::string deeper(128, '[');
  deeper += std::string(128, ']');
  EXPECT_EQ(RawRecord::scan(R"({"type":)" + deeper + "}").has_value(), json::parse(R"({"type":)" + deeper + "}").ok());
}

TEST(TranscriptRules, RawRecordsKeepTheMembersOfTheirObjects) {
  // The second payload is the one that stands, and its escaped member name must still answer to
  // "role".
  auto record = RawRecord::scan(R"({"payload":{"role":"user"},"payload":{"r\u006fle":"assistant","n":{"k":1}},"s":"","t":"x","u":1})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->object("payload")->string("role"), "assistant");
  EXPECT_EQ(record->object("payload")->object("n")->raw("k"), "1");
  // Having text means holding a string that is not empty, so the number and the missing name fail
  // as well.
  EXPECT_FALSE(record->has_text("s"));
  EXPECT_TRUE(record->has_text("t"));
  EXPECT_FALSE(record->has_text("u"));
  EXPECT_FALSE(record->has_text("missing"));
  // Objects kept member by member count against the same depth limit.
  for (int depth : {126, 127, 128, 129}) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"a":)";
    text += "1" + std::string(depth, '}');
    EXPECT_EQ(RawRecord::scan(text).has_value(), json::parse(text).ok()) << depth;
  }
  RawRecord reused;
  EXPECT_TRUE(reused.assign(R"({"type":"a"})"));
  // A failed assign must also clear what the earlier record left, or the old "a" would still be
  // read as the type.
  EXPECT_FALSE(reused.assign(R"({"type":"b",})"));
  EXPECT_FALSE(reused.raw("type"));
}

}  // namespace
}  // namespace orvex::provider_sessions
