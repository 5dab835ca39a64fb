// Table rows for record tests: read `input` as T by `form` ("text": from JSON
// text; "tree": parsed into a tree first; "pretty": from text, written
// indented) and compare "ok {written text}" or "err {message}".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/codec.h"

namespace orvex::records::testing {

struct Row {
  std::string form;
  std::string input;
  std::string expected;
};

template <class T>
std::string read_and_write(const std::string& form, const std::string& input) {
  Result<T> r = make_error("");
  if (form == "tree") {
    auto tree = json::parse(input);
    if (!tree.ok()) return "err parse: " + tree.error();
    r = json::from_value<T>(*tree);
  } else {
    r = json::from_json<T>(input);
  }
  if (!r.ok()) return "err " + r.error();
  auto text = form == "pretty" ? json::to_pretty_json(*r) : json::to_json(*r);
  if (!text.ok()) return "err write: " + text.error();
  return "ok " + *text;
}

template <class T>
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows)
    EXPECT_EQ(read_and_write<T>(row.form, row.input), row.expected) << row.form << " " << row.input;
}

template <class T>
std::string written(const T& value) {
  auto text = json::to_json(value);
  return text.ok() ? *text : "err " + text.error();
}

}  // namespace orvex::records::testing
