// The table of record-reading cases shared by the record tests and the
// differential check against the reference reader.
#pragma once

#include <string>
#include <vector>

namespace orvex::json {

struct RecordCase {
  std::string record;  // "Value", "Subtask", "Kinds", "Card", "Holder", "Provider", "BoardStatus"
  std::string form;    // "text" or "tree" (the text parsed into a tree first)
  std::string input;
  std::string expected;  // "ok {compact text}" or "err {message}"
};

const std::vector<RecordCase>& record_cases();

// Reads `input` as `record` by `form`; "ok ..." with the record written back,
// or "err ..." with the message.
std::string run_record_case(const std::string& record, const std::string& form,
                            const std::string& input);

}  // namespace orvex::json
