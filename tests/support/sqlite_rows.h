// Every row of a query as one text, for comparing table contents in tests:
// columns joined by "|", rows by ";".
#pragma once

#include <string>

#include "common/sqlite.h"

namespace orvex::test {

inline std::string query_rows(sqlite::Connection& conn, const std::string& sql) {
  auto stmt = conn.prepare(sql).value();
  std::string out;
  while (stmt.step().value()) {
    if (!out.empty()) out += ";";
    for (int i = 0; i < stmt.column_count(); ++i) out += (i ? "|" : "") + std::string(stmt.raw_text(i));
  }
  return out;
}

}  // namespace orvex::test
