// SQLite's LIKE operator re-implemented for the store's connections, with the
// same meaning (ASCII letters fold, "%" any run, "_" one character, an
// optional escape character) and a fast path for the "%text%" patterns the
// store's searches use: a plain folded substring search instead of SQLite's
// character-by-character matcher, which is slow over multi-megabyte values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sqlite.h"

namespace orvex::sqlite {

// For a "%literal%" pattern (no other wildcard), the literal with its escapes
// resolved and ASCII letters lower-cased: the pattern matches exactly the
// texts that hold it under ascii_folded_contains. None for other patterns.
std::optional<std::string> like_contains_literal(std::string_view pattern, unsigned char escape);

// Whether `text` matches `pattern`; `escape` is 0 for none.
bool like_match(std::string_view pattern, std::string_view text, unsigned char escape);

// Registers like(P, T) and like(P, T, E) on the connection.
Status register_like(Connection& conn);

}  // namespace orvex::sqlite
