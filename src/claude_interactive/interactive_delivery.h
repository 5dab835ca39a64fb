// The exact bytes composer delivery types into a native Claude terminal: the
// message as bracketed paste, cut into pieces of bounded width and line
// count, with its first letter or digit typed as a plain key in between.
// Pure functions; any text, the empty one included, gives a key sequence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex::claude_interactive {

// The text cut into consecutive slices covering it: at most 700 width units
// (a tab 4, a four-byte character 2, CR LF 2, others 1) and two line breaks
// each; a break that passes the limit begins the next slice.
std::vector<std::string_view> split_paste_chunks(std::string_view text);

// The key sequence of `text`: paste pieces of the part before its first
// alphanumeric character, that character as a key (when `keep_first_key`),
// paste pieces of the rest. "" and exactly "/compact" are one paste piece.
std::string terminal_delivery_keys(std::string_view text, bool keep_first_key);

// `terminal_delivery_keys` without the first key; the key alone when that
// leaves nothing (a text of one alphanumeric character).
std::string terminal_delivery_keys_any(std::string_view text);

}  // namespace orvex::claude_interactive
