// A small, forgiving reader of the few things a link preview needs from an
// HTML page: it scans for start tags of one element, reads their attributes,
// decodes character references and cleans text for display. It is not a DOM
// parser and never fails: what it cannot find is absent. Every function works
// on the page text decoded as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::link_preview {

// The longest clean text, in Unicode scalar values.
inline constexpr std::size_t kCleanTextChars = 240;

// The tag texts ("<" to its closing ">", as written) of every start tag of
// `element` (ASCII case ignored), in document order. A ">" inside a quoted
// run does not close a tag; a tag that never closes is skipped.
std::vector<std::string_view> find_html_tags(std::string_view page, std::string_view element);

// The first attribute of that name in a tag text, references decoded.
// Attributes without "=" have no value and never match.
std::optional<std::string> html_attribute(std::string_view tag, std::string_view name);

// Decodes lt, gt, amp, quot, apos, nbsp (as a plain space), #39 and numeric
// references in one pass; any other reference, or one naming no scalar
// value, stays as written.
std::string decode_html_entities(std::string_view text);

// Markup removed, references decoded, white space runs folded to one space,
// cut to kCleanTextChars; nothing when no text is left.
std::optional<std::string> clean_preview_text(std::string_view text);

// The content of the first meta tag whose property (else name) equals the
// first key that has one with non-blank content; keys in priority order.
std::optional<std::string> find_meta_content(std::string_view page, const std::vector<std::string_view>& keys);

// What a preview reads from a page. Title, description and site name are
// clean text; the image reference and icon link are raw (decoded) values.
struct PageReading {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> site_name;
  std::optional<std::string> image_reference;
  std::optional<std::string> icon_link;
};
PageReading read_page(std::string_view page);

}  // namespace orvex::link_preview
