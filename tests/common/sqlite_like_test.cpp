/*
 * Compares like_match with SQLite's built-in LIKE on random patterns and texts, then checks the
 * operator installed by register_like. The first two tests must not call register_like on their
 * connection, because builtin_like would then no longer ask SQLite's own operator. The seeds are
 * fixed, so a reported mismatch comes back on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/sqlite.h"
#include "common/sqlite_like.h"

namespace orvex::sqlite {
namespace {

// SQLite's own LIKE, from a connection that has not replaced it.
bool builtin_like(Connection& conn, const std::string& pattern, const std::string& text, bool with_escape) {
  // The text is the left operand of LIKE but parameter 2, so bind_all takes the pattern first.
  auto stmt = conn.prepare(with_escape ? "SELECT ?2 LIKE ?1 ESCAPE '\\'" : "SELECT ?2 LIKE ?1").value();
  EXPECT_TRUE(stmt.bind_all(pattern, text).ok());
  EXPECT_TRUE(stmt.step().value());
  return stmt.raw_integer(0) != 0;
}

TEST(SqliteLike, AgreesWithSqlitesOwnOperator) {
  auto conn = Connection::open(":memory:").value();
  // The last piece but two is the capital of the one before it; built-in LIKE folds only ASCII
  // letters by default, so they must not match.
  const std::vector<std::string> pieces = {"a", "B", "%", "_", "\\", "\\%", "\\_", "\xc3\xa9", "\xc3\x89", "ab", "."};
  std::mt19937 rng(11);
  auto make = [&](size_t max) {
    std::string s;
    size_t n = rng() % max;
    for (size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string pattern = make(6), text = make(8);
    bool esc = rng() % 2;
    // Escape 0 pairs with the statement that has no ESCAPE clause, where a backslash is an
    // ordinary character.
    EXPECT_EQ(like_match(pattern, text, esc ? '\\' : 0), builtin_like(conn, pattern, text, esc))
        << "pattern " << pattern << " text " << text << " escape " << esc;
  }
}

// "%text%" patterns take the substring path; long texts cross its vector
// blocks, and escaped letters still fold.
TEST(SqliteLike, ContainsPatternsOverLongTextsAgree) {
  auto conn = Connection::open(":memory:").value();
  const std::vector<std::string> pieces = {"a", "B", "ab", "%", "_", "\\", "\xc3\xa9", "xyz", " ", "@"};
  // No piece holds a bare % or _, so the outer two signs stay the only wildcards.
  const std::vector<std::string> literal_pieces = {"a", "B", "\\%", "\\_", "\\\\", "\\A", "\\b", "\xc3\xa9", "@"};
  std::mt19937 rng(5);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (size_t n = rng() % 80; n > 0; --n) text += pieces[rng() % pieces.size()];
    std::string pattern = "%";
    for (size_t n = 1 + rng() % 3; n > 0; --n) pattern += literal_pieces[rng() % literal_pieces.size()];
    pattern += "%";
    EXPECT_EQ(like_match(pattern, text, '\\'), builtin_like(conn, pattern, text, true))
        << "pattern " << pattern << " text " << text;
  }
}

TEST(SqliteLike, RegisteredOperatorServesStatements) {
  auto conn = Connection::open(":memory:").value();
  ASSERT_TRUE(register_like(conn).ok());
  auto stmt = conn.prepare("SELECT 'Get 50%_OFF now' LIKE '%50\\%\\_off%' ESCAPE '\\', 'x' LIKE 'X', "
                           "'50 off' LIKE '%50\\%\\_off%' ESCAPE '\\', NULL LIKE 'a'").value();
  ASSERT_TRUE(stmt.step().value());
  EXPECT_EQ(stmt.raw_integer(0), 1);
  EXPECT_EQ(stmt.raw_integer(1), 1);
  EXPECT_EQ(stmt.raw_integer(2), 0);
  EXPECT_TRUE(stmt.is_null(3));
  // Preparing succeeds here; the two-character escape is reported only when the statement is
  // stepped.
  auto bad = conn.prepare("SELECT 'a' LIKE 'a' ESCAPE 'ab'").value();
  auto stepped = bad.step();
  ASSERT_FALSE(stepped.ok());
  EXPECT_EQ(stepped.error(), "ESCAPE expression must be a single character");
}

}  // namespace
}  // namespace orvex::sqlite
