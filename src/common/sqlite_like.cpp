/*
 * Supplies the SQL function behind LIKE on a connection. register_like installs like_function,
 * which checks the arguments SQLite passes (pattern, text, optional escape) and hands them to
 * like_match. That tries contains_literal first and, for a "%literal%" pattern, runs one folded
 * substring search; other patterns go through a matcher that backtracks to the latest "%".
 */
#include "common/sqlite_like.h"

#include <cstring>
#include <string>

#include "common/unicode.h"

namespace orvex::sqlite {

namespace {

constexpr int kMaxPatternBytes = 50000;  // SQLite's default LIKE pattern limit

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

size_t char_len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  // The result is at least 1, even for a stray continuation byte or a sequence cut short, so
  // callers that step by it move forward.
  size_t k = 1;
  while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80) ++k;
  return k;
}

// The literal of a "%literal%" pattern (escapes resolved), when it is one.
bool contains_literal(std::string_view p, unsigned char escape, std::string& literal) {
  // The size test keeps a lone "%" from counting as both ends. "%%" passes here but leaves an
  // empty literal, so it ends up in the general matcher.
  if (p.size() < 2 || p.front() != '%' || p.back() != '%') return false;
  std::string_view inner = p.substr(1, p.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(inner[i]);
    if (escape && c == escape) {
      // An escape at the end of the inner part means the closing "%" is itself escaped: with "\"
      // as escape, "%ab\%" must end in a real percent sign.
      if (i + 1 >= inner.size()) return false;
      literal += static_cast<char>(fold(static_cast<unsigned char>(inner[++i])));
      continue;
    }
    if (c == '%' || c == '_') return false;
    literal += static_cast<char>(fold(c));
  }
  return !literal.empty();
}

void like_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  unsigned char escape = 0;
  if (argc == 3) {
    const unsigned char* e = sqlite3_value_text(argv[2]);
    int bytes = sqlite3_value_bytes(argv[2]);
    if (!e) return;  // NULL escape: NULL result
    if (bytes == 0 || static_cast<int>(char_len(std::string_view(reinterpret_cast<const char*>(e), bytes), 0)) != bytes) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = e[0];
  }
  const unsigned char* p = sqlite3_value_text(argv[0]);
  // The length is read after sqlite3_value_text, whose conversion to UTF-8 can change the byte
  // count.
  int pn = sqlite3_value_bytes(argv[0]);
  const unsigned char* t = sqlite3_value_text(argv[1]);
  int tn = sqlite3_value_bytes(argv[1]);
  // Returning without setting a result gives SQL NULL.
  if (!p || !t) return;
  if (pn > kMaxPatternBytes) {
    sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  std::string_view pattern(reinterpret_cast<const char*>(p), static_cast<size_t>(pn));
  std::string_view text(reinterpret_cast<const char*>(t), static_cast<size_t>(tn));
  sqlite3_result_int(ctx, like_match(pattern, text, escape) ? 1 : 0);
}

}  // namespace

std::optional<std::string> like_contains_literal(std::string_view pattern, unsigned char escape) {
  std::string literal;
  if (!contains_literal(pattern, escape, literal)) return std::nullopt;
  return literal;
}

bool like_match(std::string_view p, std::string_view t, unsigned char escape) {
  if (std::string literal; contains_literal(p, escape, literal)) return ascii_folded_contains(t, literal);
  // The general matcher: "%" backtracks to the latest star.
  size_t pi = 0, ti = 0;
  size_t star_p = std::string_view::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      unsigned char c = static_cast<unsigned char>(p[pi]);
      if (c == '%' && !(escape && c == escape)) {
        star_p = ++pi;
        star_t = ti;
        continue;
      }
      if (c == '_' && !(escape && c == escape)) {
        ++pi;
        ti += char_len(t, ti);
        continue;
      }
      size_t lit = pi;
      if (escape && c == escape) {
        if (pi + 1 >= p.size()) return false;  // an escape that ends the pattern matches nothing
        lit = pi + 1;
      }
      size_t n = char_len(p, lit);
      bool same = ti + n <= t.size();
      for (size_t k = 0; same && k < n; ++k) {
        same = fold(static_cast<unsigned char>(p[lit + k])) == fold(static_cast<unsigned char>(t[ti + k]));
      }
      if (same) {
        pi = lit + n;
        ti += n;
        continue;
      }
    }
    // On a mismatch the latest "%" takes in one more whole character and the rest is retried. With
    // "a%bc" on "abbc", "c" fails against the second "b", star_t moves from 1 to 2, and "bc" then
    // matches.
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    star_t += char_len(t, star_t);
    ti = star_t;
  }
  while (pi < p.size() && p[pi] == '%' && !(escape && static_cast<unsigned char>(p[pi]) == escape)) ++pi;
  // With the text used up, only trailing "%" may remain, as each can match an empty run.
  return pi == p.size();
}

Status register_like(Connection& conn) {
  // SQLite looks functions up by argument count, so the ESCAPE form needs its own registration.
  for (int argc : {2, 3}) {
    int rc = sqlite3_create_function_v2(conn.handle(), "like", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                        like_function, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return make_error(conn.error_message());
  }
  return ok_status();
}

}  // namespace orvex::sqlite
