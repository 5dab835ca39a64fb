/*
 * Pulls a title, description, site name, image and icon out of HTML with plain text scans.
 * read_page drives it: find_meta_content and icon_link get tag texts from find_html_tags and read
 * them with html_attribute, which decodes references on the way out. Display texts then go through
 * clean_preview_text; the image and icon values skip it. Tag texts are views into the page, so the
 * page must outlive them.
 */
#include "link_preview/page_reader.h"

#include <cstdint>

#include "common/utf8.h"

namespace orvex::link_preview {
namespace {

bool tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

// The position of the ">" that closes the tag starting at `from`, skipping
// quoted runs; npos when there is none.
std::size_t tag_end(std::string_view page, std::size_t from) {
  for (std::size_t i = from; i < page.size(); ++i) {
    char c = page[i];
    // A quoted run is jumped over whole, so with title="x>y" the > between the quotes does not end
    // the tag. A quote that never closes means there is no end at all.
    if (c == '"' || c == '\'') {
      std::size_t close = page.find(c, i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Expects a scalar value; numeric_reference has already turned away surrogates and anything above
// 0x10FFFF. U+00E9 takes the two-byte branch and gives C3 A9, U+1F600 takes the last and gives F0
// 9F 98 80.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The scalar value a numeric reference ("#x1F600", "#65", "#+65") names.
std::optional<std::uint32_t> numeric_reference(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  bool hex = name[1] == 'x' || name[1] == 'X';
  std::string_view digits = name.substr(hex ? 2 : 1);
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    // Checked after each digit, so value stays within 0x10FFFF * 16 + 15 and a long digit run
    // cannot overflow.
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text of the first <title> element, as written.
std::optional<std::string_view> title_element(std::string_view page) {
  // The search runs on a lowered copy while the result is cut from page, which relies on lowering
  // keeping each byte at its offset.
  std::string lower = ascii_lower(page);
  std::size_t open = lower.find("<title");
  if (open == std::string::npos) return std::nullopt;
  std::size_t end = tag_end(page, open);
  if (end == std::string_view::npos) return std::nullopt;
  std::size_t close = lower.find("</title>", end + 1);
  if (close == std::string::npos) return std::nullopt;
  return page.substr(end + 1, close - end - 1);
}

std::optional<std::string> cleaned(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return clean_preview_text(*text);
}

// rel is a list of tokens split at white space, so "shortcut icon" matches and "apple-touch-icon"
// does not. A link with a blank href is passed over for the next one.
std::optional<std::string> icon_link(std::string_view page) {
  for (std::string_view tag : find_html_tags(page, "link")) {
    auto rel = html_attribute(tag, "rel");
    if (!rel) continue;
    bool icon = false;
    std::string_view tokens = *rel;
    std::size_t i = 0;
    while (i < tokens.size() && !icon) {
      while (i < tokens.size() && tag_space(tokens[i])) ++i;
      std::size_t start = i;
      while (i < tokens.size() && !tag_space(tokens[i])) ++i;
      icon = ascii_iequals(tokens.substr(start, i - start), "icon");
    }
    if (!icon) continue;
    auto href = html_attribute(tag, "href");
    if (href && !trim_whitespace(*href).empty()) return href;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> find_html_tags(std::string_view page, std::string_view element) {
  std::vector<std::string_view> tags;
  std::string lower = ascii_lower(page);
  std::string needle = "<" + ascii_lower(element);
  std::size_t at = 0;
  while ((at = lower.find(needle, at)) != std::string::npos) {
    std::size_t after = at + needle.size();
    // The name must end here, otherwise a search for meta would also take a metadata tag.
    if (after >= lower.size() || !(tag_space(lower[after]) || lower[after] == '/' || lower[after] == '>')) {
      at = after;
      continue;
    }
    std::size_t end = tag_end(page, at);
    if (end == std::string_view::npos) {
      // Moves past the name only, so start tags further on are still found.
      at = after;
      continue;
    }
    tags.push_back(page.substr(at, end - at + 1));
    at = end + 1;
  }
  return tags;
}

std::optional<std::string> html_attribute(std::string_view tag, std::string_view name) {
  std::size_t i = tag.empty() ? 0 : 1;
  while (i < tag.size() && name_char(tag[i])) ++i;
  while (i < tag.size()) {
    while (i < tag.size() && (tag_space(tag[i]) || tag[i] == '/')) ++i;
    std::size_t start = i;
    while (i < tag.size() && name_char(tag[i])) ++i;
    // A byte that can start no name, such as a stray quote or the closing >, is skipped; without
    // this step the loop would stand still.
    if (i == start) {
      ++i;
      continue;
    }
    std::string_view key = tag.substr(start, i - start);
    while (i < tag.size() && tag_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && tag_space(tag[i])) ++i;
    std::string_view value;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      char quote = tag[i++];
      std::size_t close = tag.find(quote, i);
      // An unclosed quote takes the rest of the tag text; i then passes the end and the loop
      // stops.
      if (close == std::string_view::npos) close = tag.size();
      value = tag.substr(i, close - i);
      i = close + 1;
    } else {
      std::size_t v = i;
      while (i < tag.size() && !tag_space(tag[i]) && tag[i] != '>') ++i;
      value = tag.substr(v, i - v);
    }
    if (ascii_iequals(key, name)) return decode_html_entities(value);
  }
  return std::nullopt;
}

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    std::size_t semi = text.find(';', amp + 1);
    // A reference name may have 12 bytes at most. Otherwise the & counts as plain text and the
    // search resumes right after it.
    if (semi == std::string_view::npos || semi - amp - 1 > 12) {
      out += '&';
      i = amp + 1;
      continue;
    }
    std::string_view name = text.substr(amp + 1, semi - amp - 1);
    const char* plain = name == "lt" ? "<" : name == "gt" ? ">" : name == "amp" ? "&" : name == "quot" ? "\""
                        : (name == "apos" || name == "#39") ? "'" : name == "nbsp" ? " " : nullptr;
    if (plain) {
      out += plain;
    } else if (auto cp = numeric_reference(name)) {
      append_utf8(out, *cp);
    } else {
      out.append(text.substr(amp, semi - amp + 1));
    }
    // Resuming past the ; keeps this to one pass: &amp;lt; gives &lt; and is not decoded a second
    // time.
    i = semi + 1;
  }
  return out;
}

// Markup goes first and references second, so "a &lt; b" ends as "a < b" instead of losing all
// that follows the sign. A raw < that never closes does drop the rest of the text.
std::optional<std::string> clean_preview_text(std::string_view text) {
  std::string bare;
  bare.reserve(text.size());
  bool in_markup = false;
  for (char c : text) {
    if (in_markup) {
      in_markup = c != '>';
    } else if (c == '<') {
      in_markup = true;
    } else if (c != '>') {
      bare += c;
    }
  }
  std::string decoded = utf8_lossy(decode_html_entities(bare));
  std::string out;
  std::size_t chars = 0;
  bool gap = false;
  for (std::size_t i = 0; i < decoded.size() && chars < kCleanTextChars;) {
    auto [cp, len] = utf8_code_point_at(decoded, i);
    if (len == 0) len = 1;
    if (unicode_space(cp)) {
      // A space is only noted here and written before the next visible character, so leading white
      // space vanishes and a mixed run of blanks and line feeds gives one space.
      gap = !out.empty();
    } else {
      if (gap) {
        out += ' ';
        ++chars;
        gap = false;
        if (chars == kCleanTextChars) break;
      }
      out.append(decoded, i, len);
      ++chars;
    }
    i += len;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> find_meta_content(std::string_view page, const std::vector<std::string_view>& keys) {
  std::vector<std::string_view> tags = find_html_tags(page, "meta");
  struct Meta {
    std::optional<std::string> key, content;
  };
  std::vector<Meta> metas;
  metas.reserve(tags.size());
  for (std::string_view tag : tags) {
    auto key = html_attribute(tag, "property");
    if (!key) key = html_attribute(tag, "name");
    // Moving from key leaves the optional engaged, so the test beside it still tells whether a key
    // was found.
    metas.push_back({std::move(key), key ? html_attribute(tag, "content") : std::nullopt});
  }
  // Keys form the outer loop, so priority beats page order: og:title wins over a twitter:title
  // that stands earlier.
  for (std::string_view wanted : keys)
    for (const Meta& meta : metas)
      if (meta.key && ascii_iequals(*meta.key, wanted) && meta.content && !trim_whitespace(*meta.content).empty())
        return meta.content;
  return std::nullopt;
}

PageReading read_page(std::string_view page) {
  PageReading reading;
  reading.title = cleaned(find_meta_content(page, {"og:title", "twitter:title"}));
  // Tested after cleaning: an og:title holding just markup cleans to nothing, and the title
  // element then steps in.
  if (!reading.title)
    if (auto element = title_element(page)) reading.title = clean_preview_text(*element);
  reading.description = cleaned(find_meta_content(page, {"og:description", "twitter:description", "description"}));
  reading.site_name = cleaned(find_meta_content(page, {"og:site_name", "application-name"}));
  // Left uncleaned, as stripping, folding and the length cut could damage an address.
  reading.image_reference =
      find_meta_content(page, {"og:image:secure_url", "og:image", "og:image:url", "twitter:image", "twitter:image:src"});
  reading.icon_link = icon_link(page);
  return reading;
}

}  // namespace orvex::link_preview
