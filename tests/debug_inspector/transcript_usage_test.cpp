/*
 * Builds small Claude and Codex transcripts as JSON lines, scans them with
 * debug_inspector_read_lines and checks the state that the scan fills in. The helpers write one
 * line apiece, and read() scans a transcript into a fresh state. Findings appear as measurements,
 * as a set of diagnostic codes and as line counters. The closing table checks the id, timestamp
 * and uuid functions directly.
 */
#include "debug_inspector/transcript_usage.h"

#include <gtest/gtest.h>

#include "json/codec.h"

namespace orvex::debug_inspector {
namespace {

using records::Provider;

TranscriptScanState read(Provider provider, const std::string& bytes, const char* native = "S1") {
  TranscriptScanState state;
  debug_inspector_read_lines(provider, native, {bytes, false, 0, true}, state);
  return state;
}

// Ends in a line feed, since an unterminated line counts as partial. The five-minute cache write
// is fixed at 2.
std::string assistant(const std::string& id, int input, const std::string& session = "S1") {
  return R"({"type":"assistant","sessionId":")" + session + R"(","timestamp":"2026-01-01T00:00:00Z","message":{"id":")" +
         id + R"(","model":"claude-3.5","usage":{"input_tokens":)" + std::to_string(input) +
         R"(,"cache_creation":{"ephemeral_5m_input_tokens":2}}}})" + "\n";
}

// total and last are pasted in as raw JSON objects; an empty last leaves its key out altogether.
std::string token_count(const std::string& ts, const std::string& total, const std::string& last = "") {
  return R"({"type":"event_msg","timestamp":")" + ts + R"(","payload":{"type":"token_count","info":{"total_token_usage":)" +
         total + (last.empty() ? "" : R"(,"last_token_usage":)" + last) + "}}}\n";
}

TEST(ReadLines, ClaudeAssistantRepeatsKeepTheFirstPlaceAndTheLastValues) {
  // The second m1 line replaces the values in slot 0 (input 1 becomes 9) and adds no third entry,
  // so m2 stays in slot 1.
  auto state = read(Provider::claude, assistant("m1", 1) + assistant("m2", 5) + assistant("m1", 9));
  ASSERT_EQ(state.measurements.size(), 2u);
  EXPECT_EQ(state.measurements[0].identity, "claude-message:m1");
  EXPECT_EQ(state.measurements[0].uncached_input, 9u);
  EXPECT_EQ(state.measurements[0].model, "claude-3.5") << "a dot passes the model check";
  EXPECT_EQ(state.measurements[0].cache_write_5m, 2u);
  EXPECT_EQ(state.measurements[1].identity, "claude-message:m2");
}

TEST(ReadLines, ClaudeSkipsAndTheirCodes) {
  struct Case {
    std::string line;
    const char* code;  // nullptr: nothing recorded
  };
  // A result without a sessionId counts as a mismatch, while a user line from another session, or
  // an assistant line without usage, is passed over with no code.
  std::vector<Case> cases = {
      {assistant("m.1", 1), "assistantMessageIdentityInvalid"},
      {R"({"type":"assistant","sessionId":"S1","message":{"usage":{"input_tokens":1}}})" "\n",
       "assistantMessageIdentityMissing"},
      {assistant("m1", 1, "OTHER"), "recordIdentityMismatchSkipped"},
      {R"({"type":"result","usage":{"output_tokens":1}})" "\n", "recordIdentityMismatchSkipped"},
      {R"({"type":"user","sessionId":"OTHER"})" "\n", nullptr},
      {R"({"type":"assistant","sessionId":"S1","message":{"id":"m1"}})" "\n", nullptr},
  };
  for (const auto& c : cases) {
    auto state = read(Provider::claude, c.line);
    EXPECT_TRUE(state.measurements.empty()) << c.line;
    if (c.code)
      EXPECT_EQ(state.diagnostics, std::set<std::string>{c.code}) << c.line;
    else
      EXPECT_TRUE(state.diagnostics.empty()) << c.line;
  }
}

TEST(ReadLines, ClaudeResultsNumberedWithoutUuidAndMergedByUuid) {
  const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000000F";
  // extra is spliced in right after the session id, so it must bring its own leading comma.
  auto result = [](const std::string& extra, int out) {
    return R"({"type":"result","sessionId":"S1")" + extra + R"(,"usage":{"output_tokens":)" + std::to_string(out) + "}}\n";
  };
  auto state = read(Provider::claude, result("", 1) + result(R"(,"uuid":")" + uuid + "\"", 2) + result("", 3) +
                                          result(R"(,"uuid":")" + uuid + "\"", 4) + result(R"(,"uuid":5,"id":")" + uuid + "\"", 6));
  ASSERT_EQ(state.measurements.size(), 4u);
  EXPECT_EQ(state.measurements[0].identity, "claude-sdk-result-unidentified-1");
  EXPECT_EQ(state.measurements[1].identity, "claude-sdk-result:0a1b2c3d-0000-4000-8000-00000000000f");
  EXPECT_EQ(state.measurements[1].output, 4u);
  EXPECT_EQ(state.measurements[2].identity, "claude-sdk-result-unidentified-3");
  EXPECT_EQ(state.measurements[3].identity, "claude-sdk-result-unidentified-5") << "a non-text uuid ignores id";
  EXPECT_TRUE(state.diagnostics.count("sdkResultIdentityMissing"));
}

TEST(ReadLines, CodexCountsDuplicatesAndInvalidNumbers) {
  std::string same = R"({"input_tokens":10,"cached_input_tokens":12,"output_tokens":3,"reasoning_output_tokens":1})";
  // The second line repeats the first and adds no measurement, yet takes sequence number 2, so the
  // t2 line is number 3. No number in the t3 line is usable: 9007199254740992 is 2^53, one past
  // the largest integer JavaScript calls safe, and the others are negative and fractional. That
  // line records nothing but still raises the sequence to 4.
  auto state = read(Provider::codex, token_count("t1", same, same) + token_count("t1", same, same) +
                                         token_count("t2", R"({"input_tokens":20,"cached_input_tokens":5})") +
                                         token_count("t3", R"({"input_tokens":9007199254740992,"output_tokens":-1,"cached_input_tokens":1.5})"));
  ASSERT_EQ(state.measurements.size(), 3u);
  EXPECT_EQ(state.measurements[0].identity, "codex-token-count-1-total");
  EXPECT_EQ(state.measurements[1].identity, "codex-token-count-1-last");
  EXPECT_EQ(state.measurements[0].input, 10u);
  EXPECT_EQ(state.measurements[0].cache_read, 12u);
  EXPECT_FALSE(state.measurements[0].uncached_input.has_value()) << "cached above input";
  EXPECT_EQ(state.measurements[2].identity, "codex-token-count-3-total");
  EXPECT_EQ(state.measurements[2].uncached_input, 15u);
  EXPECT_EQ(state.token_count_seq, 4u);
  // Unset fields are left out of the JSON, so there is no key for the uncached input.
  EXPECT_EQ(*json::to_json(state.measurements[1]),
            R"({"identity":"codex-token-count-1-last","timestamp":"t1","scope":"last-response","input":10,)"
            R"("output":3,"cacheRead":12,"reasoning":1})");
}

TEST(ReadLines, LinesFragmentsAndLimits) {
  // An unterminated last line and a blank line.
  auto state = read(Provider::claude, "\n" + assistant("m1", 1) + R"({"type":"assistant")");
  EXPECT_EQ(state.partial_lines, 1u);
  EXPECT_EQ(state.lines, 2u);

  // One byte over the limit. The line is invalid JSON as well, so only the diagnostic shows that
  // its size was the reason.
  std::string big(131'073, ' ');
  big[0] = '{';
  auto oversized = read(Provider::claude, big + "\n" + "not json\n");
  EXPECT_EQ(oversized.malformed_lines, 2u);
  EXPECT_TRUE(oversized.diagnostics.count("oversizedLineSkipped"));
  // The JSON text is 15 bytes and the spaces pad it to exactly 131,072; the line feed is not
  // counted.
  std::string fits = R"({"type":"user"})" + std::string(131'072 - 15, ' ');
  EXPECT_EQ(read(Provider::claude, fits + "\n").malformed_lines, 0u) << "131,072 bytes are parsed";

  // A tail chunk starting inside a line, and one starting after a line feed.
  TranscriptScanState tail;
  // The text up to the first line feed ends a line that began before the chunk. The preceding
  // byte, 'x', is no line feed, so that piece counts as partial and m2 is the first line measured.
  std::string body = "ment\"}\n" + assistant("m2", 1);
  debug_inspector_read_lines(Provider::claude, "S1", {body, true, 'x', false}, tail);
  EXPECT_EQ(tail.partial_lines, 1u);
  EXPECT_EQ(tail.measurements.size(), 1u);
  TranscriptScanState clean;
  std::string whole = assistant("m3", 1);
  debug_inspector_read_lines(Provider::claude, "S1", {whole, true, '\n', false}, clean);
  EXPECT_EQ(clean.partial_lines, 0u);
  EXPECT_EQ(clean.measurements.size(), 1u);

  std::string many;
  // The ids differ because repeats would merge and never reach the limit. The first 1000 are kept,
  // and the 1001st stops the scan.
  for (int i = 0; i < 1001; ++i) many += assistant("m" + std::to_string(i), 1);
  auto limited = read(Provider::claude, many);
  EXPECT_EQ(limited.measurements.size(), 1000u);
  EXPECT_TRUE(limited.stopped);
  EXPECT_TRUE(limited.diagnostics.count("measurementLimitReached"));
  TranscriptScanState after = limited;
  debug_inspector_read_lines(Provider::claude, "S1", {assistant("z", 1), false, 0, true}, after);
  EXPECT_EQ(after.lines, limited.lines) << "a stopped state reads no more";
}

TEST(IdChecks, Table) {
  EXPECT_TRUE(debug_inspector_strict_id("abc-_9"));
  EXPECT_FALSE(debug_inspector_strict_id(""));
  EXPECT_FALSE(debug_inspector_strict_id("a/b"));
  EXPECT_FALSE(debug_inspector_strict_id(std::string(129, 'a')));
  EXPECT_TRUE(debug_inspector_check_timestamp("2026-01-01T00:00:00.5+01:00"));
  EXPECT_FALSE(debug_inspector_check_timestamp("2026 01"));
  EXPECT_EQ(debug_inspector_canonical_uuid("ABCDEF01-2345-6789-ABCD-EF0123456789"), "abcdef01-2345-6789-abcd-ef0123456789");
  // A digit stands in for the first dash, so the length is still 36 and only the dash position is
  // wrong.
  EXPECT_FALSE(debug_inspector_canonical_uuid("ABCDEF0102345-6789-ABCD-EF0123456789"));
  EXPECT_FALSE(debug_inspector_canonical_uuid("gbcdef01-2345-6789-abcd-ef0123456789"));
}

}  // namespace
}  // namespace orvex::debug_inspector
