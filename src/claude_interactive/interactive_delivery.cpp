/*
 * Builds the key sequence in two layers: one function cuts text into slices, the other finds the
 * first letter or digit, has both sides of it cut and wraps the slices in the terminal's
 * bracketed-paste marks. The slices are views into the caller's text, which must outlive them;
 * only the finished string owns its bytes.
 */
#include "claude_interactive/interactive_delivery.h"

#include <cstddef>

#include "common/unicode.h"
#include "common/utf8.h"

namespace orvex::claude_interactive {
namespace {

constexpr std::size_t kMaxPieceWidth = 700;
constexpr std::size_t kMaxPieceBreaks = 2;
constexpr std::size_t kMaxPieces = 120;
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

void append_paste(std::string& out, std::string_view piece) {
  out += kPasteStart;
  out += piece;
  out += kPasteEnd;
}

void append_pieces(std::string& out, const std::vector<std::string_view>& pieces) {
  for (auto piece : pieces) append_paste(out, piece);
}

}  // namespace

std::vector<std::string_view> split_paste_chunks(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0, width = 0, breaks = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1, unit_width = 1;
    bool line_break = false;
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      length = 2, unit_width = 2, line_break = true;
    } else if (c == '\r' || c == '\n') {
      line_break = true;
    } else if (c == '\t') {
      unit_width = 4;
    } else {
      length = utf8_code_point_at(text, i).second;
      if (length == 4) unit_width = 2;
    }
    // Tested before the unit is counted, and `i > start` keeps a slice from being empty. Four
    // letters with a line feed between each pair give "a, b, c" in one slice and the third break
    // with "d" in the next.
    if (i > start && (width + unit_width > kMaxPieceWidth || (line_break && breaks >= kMaxPieceBreaks))) {
      pieces.push_back(text.substr(start, i - start));
      start = i, width = 0, breaks = 0;
    }
    width += unit_width;
    if (line_break) ++breaks;
    i += length;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::string terminal_delivery_keys(std::string_view text, bool keep_first_key) {
  std::string out;
  if (text.empty() || text == "/compact") {
    append_paste(out, text);
    return out;
  }
  std::size_t at = 0, length = 0;
  for (; at < text.size(); at += length) {
    auto [c, n] = utf8_code_point_at(text, at);
    length = n;
    if (is_alphanumeric_code_point(c)) break;
  }
  // A text without a letter or digit, such as "?!", goes out as one paste whatever
  // `keep_first_key` says.
  if (at >= text.size()) {
    append_paste(out, text);
    return out;
  }
  const auto before = text.substr(0, at);
  const auto after = text.substr(at + length);
  auto before_pieces = split_paste_chunks(before);
  auto after_pieces = split_paste_chunks(after);
  // Past 120 pieces each side becomes one uncut paste, so the width and break limits no longer
  // hold; an empty side still adds none.
  if (before_pieces.size() + after_pieces.size() > kMaxPieces) {
    before_pieces = before.empty() ? std::vector<std::string_view>{} : std::vector{before};
    after_pieces = after.empty() ? std::vector<std::string_view>{} : std::vector{after};
  }
  append_pieces(out, before_pieces);
  if (keep_first_key) out += text.substr(at, length);
  append_pieces(out, after_pieces);
  return out;
}

// For "a" the first call yields nothing, so "a" is typed as a key; for "ab" the paste of "b" is
// the result.
std::string terminal_delivery_keys_any(std::string_view text) {
  auto keys = terminal_delivery_keys(text, false);
  return keys.empty() ? terminal_delivery_keys(text, true) : keys;
}

}  // namespace orvex::claude_interactive
