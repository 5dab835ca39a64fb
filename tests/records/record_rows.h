// Table rows for record tests: `input` read as T by `form` (the forms of
// json::run_record_as) against "ok {written text}" or "err {message}".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/codec.h"
#include "support/json_cases.h"

namespace orvex::records::testing {

struct Row {
  std::string form;
  std::string input;
  std::string expected;
};

template <class T>
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows)
    EXPECT_EQ(json::run_record_as<T>(row.form, row.input), row.expected) << row.form << " " << row.input;
}

template <class T>
std::string written(const T& value) {
  auto text = json::to_json(value);
  return text.ok() ? *text : "err " + text.error();
}

}  // namespace orvex::records::testing
