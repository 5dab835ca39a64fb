// The table of record-reading cases shared by the record tests and the
// differential check against the reference reader.
#pragma once

#include <string>
#include <vector>

#include "json/codec.h"
#include "json/writer.h"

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

// The same for one type. Forms: "text", "tree", "tree-value" (read from a
// tree, written into a tree) and "pretty" (read from text, written indented).
template <class T>
std::string run_record_as(const std::string& form, const std::string& input) {
  Result<T> r = make_error("");
  if (form == "text" || form == "pretty") {
    r = from_json<T>(input);
  } else {
    auto tree = parse(input);
    if (!tree.ok()) return "err parse: " + tree.error();
    r = from_value<T>(*tree);
  }
  if (!r.ok()) return "err " + r.error();
  Result<std::string> text = make_error("");
  if (form == "tree-value") {
    auto v = to_value(*r);
    if (!v.ok()) return "err write: " + v.error();
    text = to_text(*v);
  } else {
    text = form == "pretty" ? to_pretty_json(*r) : to_json(*r);
  }
  if (!text.ok()) return "err write: " + text.error();
  return "ok " + *text;
}

}  // namespace orvex::json
