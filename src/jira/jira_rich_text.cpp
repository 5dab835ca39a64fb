/*
 * Turns a Jira rich-text tree into Markdown-style text of bounded size. jira_document_to_text
 * hands the top-level nodes to a Renderer, whose block methods recurse through paragraphs, lists,
 * quotes and tables down to the inline nodes. They all draw on one shared byte budget; when it
 * runs out, a flag is set that makes every level stop visiting nodes. Budget and flag are not
 * reset, so each Renderer serves a single document. A value that is a plain string bypasses the
 * renderer and is only trimmed and shortened.
 */
#include "jira/jira_rich_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/utf8.h"

namespace orvex::jira {

namespace {

using json::member_of;

const json::Value* attr(const json::Value& node, std::string_view key) {
  const json::Value* attrs = member_of(node, "attrs");
  return attrs ? member_of(*attrs, key) : nullptr;
}

std::string attr_string(const json::Value& node, std::string_view key) {
  const json::Value* v = attr(node, key);
  return v && v->is_string() ? v->as_string() : std::string();
}

std::string node_type(const json::Value& node) {
  const json::Value* t = member_of(node, "type");
  return t && t->is_string() ? t->as_string() : std::string();
}

const json::Array* content(const json::Value& node) {
  const json::Value* c = member_of(node, "content");
  return c ? c->if_array() : nullptr;
}

// A non-negative integer attribute, if there is one.
std::optional<std::int64_t> attr_count(const json::Value& node, std::string_view key) {
  const json::Value* v = attr(node, key);
  if (!v) return std::nullopt;
  // Clamped before the cast, so a value beyond INT64_MAX does not turn negative.
  if (v->kind() == json::Kind::UInt) return static_cast<std::int64_t>(std::min<std::uint64_t>(v->as_uint(), INT64_MAX));
  return std::nullopt;
}

bool blank(std::string_view text) { return trim_whitespace(text).empty(); }

// Searches only the source text, not what it has inserted, so replacing "\n" with "\n" plus an
// indent comes to an end. `from` must not be empty, or the position would never advance.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
    out.append(text, pos, hit - pos).append(to);
  out.append(text, pos);
  return out;
}

// Keeps empty lines and the last one: "a\n" gives "a" and "", and an empty text gives one empty
// line. The views point into `text`, which has to outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  for (;;) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) break;
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  lines.push_back(text.substr(pos));
  return lines;
}

// A code mark overrides all others, because Markdown shows markers inside backticks literally. The
// rest wrap in array order, the first innermost: "x" marked strong and then link gives
// "[**x**](href)". Unknown marks and links without an href leave the text unchanged.
std::string text_node(const json::Value& node) {
  const json::Value* t = member_of(node, "text");
  if (!t || !t->is_string() || t->as_string().empty()) return {};
  std::string result = t->as_string();
  const json::Value* marks_value = member_of(node, "marks");
  const json::Array* marks = marks_value ? marks_value->if_array() : nullptr;
  if (!marks) return result;
  for (const json::Value& mark : *marks)
    if (node_type(mark) == "code") return "`" + result + "`";
  for (const json::Value& mark : *marks) {
    std::string type = node_type(mark);
    if (type == "em") result = "_" + result + "_";
    else if (type == "strong") result = "**" + result + "**";
    else if (type == "strike") result = "~~" + result + "~~";
    else if (type == "link") {
      std::string href = attr_string(mark, "href");
      if (!href.empty()) result = "[" + result + "](" + href + ")";
    }
  }
  return result;
}

// The length of the longest prefix of `text` of at most `limit` bytes that
// does not end inside a UTF-8 sequence.
std::size_t utf8_prefix_length(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  // text[at] is the first byte left out. If it is a continuation byte, the cut would split a
  // character, so the loop steps back to the lead byte and leaves that out too: "aé" is three
  // bytes long, and a limit of 2 gives 1.
  std::size_t at = limit;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Renders one document within a budget of bytes. Every byte the text gains
// (leaf text, markers, indents, quote marks, table padding) is counted as it
// is made; once the budget is spent the rest of the tree is not visited, so
// neither the result nor the work on the way grows with a table's shape.
class Renderer {
 public:
  explicit Renderer(std::size_t budget) : left_(budget) {}

  bool cut() const { return cut_; }

  // Blank blocks are skipped before the separator is paid for, so they leave no double gaps. spend
  // also refuses once the budget has run out, so a later block that was cut while being rendered
  // is left out, whereas the first one may appear in part.
  std::string blocks(const json::Value& list, std::string_view indent) {
    std::string out;
    bool first = true;
    if (const json::Array* items = list.if_array())
      for (const json::Value& node : *items) {
        if (cut_) break;
        std::string text = block(node, indent);
        if (blank(text)) continue;
        if (!first && !spend(2)) break;
        if (!first) out += "\n\n";
        first = false;
        out += text;
      }
    return out;
  }

 private:
  // Counts `n` more bytes; false (and the text cut from here on) when they
  // do not fit.
  bool spend(std::size_t n) {
    // After the first refusal even a small piece that would still fit is turned down, so no text
    // appears after a gap.
    if (cut_ || n > left_) {
      cut_ = true;
      return false;
    }
    left_ -= n;
    return true;
  }

  // The text whole when it fits, else as much of it as fits.
  std::string take(std::string text) {
    if (cut_) return {};
    if (text.size() <= left_) {
      left_ -= text.size();
      return text;
    }
    // Shortening to a whole character can leave a few bytes unused; the budget is still set to
    // zero, since the text ends here.
    text.resize(utf8_prefix_length(text, left_));
    left_ = 0;
    cut_ = true;
    return text;
  }

  std::string inline_nodes(const json::Value& nodes) {
    std::string out;
    if (const json::Array* items = nodes.if_array())
      for (const json::Value& node : *items) {
        if (cut_) break;
        out += inline_node(node);
      }
    return out;
  }

  // Renders one node inside a line. An unknown type is rendered through its children, so that text
  // nested in it is kept; a date gives nothing.
  std::string inline_node(const json::Value& node) {
    std::string type = node_type(node);
    if (type == "text") return take(text_node(node));
    if (type == "hardBreak") return take("\n");
    if (type == "mention") {
      std::string text = attr_string(node, "text");
      if (text.empty()) return {};
      // A mention's text may already begin with "@", which must not be doubled.
      return take(text.rfind('@', 0) == 0 ? text : "@" + text);
    }
    if (type == "emoji") {
      std::string text = attr_string(node, "text");
      return take(text.empty() ? attr_string(node, "shortName") : text);
    }
    if (type == "status") return take("`" + attr_string(node, "text") + "`");
    if (type == "inlineCard" || type == "blockCard" || type == "embedCard") {
      std::string url = attr_string(node, "url");
      return url.empty() ? std::string() : take("<" + url + ">");
    }
    if (type == "date") return {};
    const json::Value* inner = member_of(node, "content");
    return inner ? inline_nodes(*inner) : std::string();
  }

  // Each line of the text behind "> ".
  std::string quote(const std::string& text) {
    if (text.empty()) return {};
    std::string out;
    bool first = true;
    for (std::string_view line : lines_of(text)) {
      // Charges only what quoting adds: 2 bytes for "> ", or 3 with the line break before it. The
      // line itself was counted when it was rendered.
      if (!spend(first ? 2 : 3)) break;
      if (!first) out += '\n';
      first = false;
      out += "> ";
      out += line;
    }
    return out;
  }

  // The width of the marker sets the indent of everything below it in the item: "- " indents by 2
  // and "10. " by 4. The first child that is not a list carries the marker, and later ones begin
  // with the indent instead.
  std::string list(const json::Value& node, std::string_view indent, bool ordered, std::int64_t start) {
    std::vector<std::string> parts;
    const json::Array* items = content(node);
    std::int64_t i = 0;
    if (items)
      for (const json::Value& item : *items) {
        if (cut_) break;
        std::string marker = ordered ? std::to_string(start + i) + ". " : "- ";
        ++i;
        std::string inner(indent);
        inner.append(marker.size(), ' ');
        bool first = true;
        if (const json::Array* children = content(item))
          for (const json::Value& child : *children) {
            if (cut_) break;
            std::string text = block(child, inner);
            if (blank(text)) continue;
            std::string type = node_type(child);
            // A nested list was rendered with `inner` as its indent, so its lines are already in
            // place and get no lead.
            if (type == "bulletList" || type == "orderedList") {
              parts.push_back(std::move(text));
              continue;
            }
            std::string lead = first ? std::string(indent) + marker : inner;
            // The cost is worked out before the string is built: the lead, 1 for the line break
            // between parts, and one indent for each break in the text. A three-line text behind
            // "- " at the top level costs 2 + 1 + 2 * 2 = 7 bytes. The division comes first so
            // that an oversized product is rejected without being computed and cannot overflow.
            std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
            if ((!inner.empty() && breaks > left_ / inner.size()) || !spend(lead.size() + 1 + breaks * inner.size())) {
              cut_ = true;
              break;
            }
            parts.push_back(lead + replace_all(std::move(text), "\n", "\n" + inner));
            first = false;
          }
      }
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "\n" : "") + parts[k];
    return out;
  }

  // Appends one row, padded to `columns` cells; false once the budget is spent.
  bool table_row(std::string& out, const std::vector<std::string>& cells, std::size_t columns) {
    if (!spend(2)) return false;
    out += "| ";
    for (std::size_t i = 0; i < columns; ++i) {
      // Both outcomes of the conditional are temporaries, and the reference keeps them alive for
      // this pass. Cells beyond the row's own count are empty.
      const std::string& text = i < cells.size() ? cells[i] : std::string();
      if (i && !spend(3)) return false;
      if (i) out += " | ";
      // Cell text was already charged when blocks rendered it, so text in a table counts about
      // twice towards the budget.
      if (!spend(text.size())) return false;
      out += text;
    }
    if (!spend(2)) return false;
    out += " |";
    return true;
  }

  // All cells are rendered before any output, because the widest row sets the column count. The
  // first row serves as the header: rows of "a", "b" and of "c" alone give "| a | b |", "| --- |
  // --- |" and "| c |  |".
  std::string table(const json::Value& node) {
    std::vector<std::vector<std::string>> rows;
    if (const json::Array* items = content(node))
      for (const json::Value& row : *items) {
        if (cut_) break;
        const json::Array* cells = content(row);
        if (!cells || cells->empty()) continue;
        std::vector<std::string> texts;
        for (const json::Value& cell : *cells) {
          if (cut_) break;
          const json::Value* inner = member_of(cell, "content");
          std::string text = inner ? blocks(*inner, "") : std::string();
          // A Markdown row has to stay on one line and a bare "|" would end the cell, so line
          // breaks become spaces and pipes are escaped.
          texts.push_back(replace_all(replace_all(std::move(text), "\n", " "), "|", "\\|"));
        }
        rows.push_back(std::move(texts));
      }
    if (rows.empty()) return {};
    std::size_t columns = 0;
    for (const auto& r : rows) columns = std::max(columns, r.size());
    std::string out;
    if (!table_row(out, rows[0], columns) || !spend(2)) return out;
    out += "\n|";
    for (std::size_t i = 0; i < columns; ++i) {
      if (!spend(6)) return out;
      out += " --- |";
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (!spend(1)) break;
      out += '\n';
      if (!table_row(out, rows[r], columns)) break;
    }
    return out;
  }

  std::string block(const json::Value& node, std::string_view indent) {
    if (cut_) return {};
    std::string type = node_type(node);
    const json::Value* inner = member_of(node, "content");
    // Stands in for missing content so that the branches below can use `children` without a test;
    // being static, it outlives the reference.
    static const json::Value kNone;
    const json::Value& children = inner ? *inner : kNone;
    if (type == "rule") return take("---");
    if (type == "paragraph") return inline_nodes(children);
    if (type == "heading") {
      std::int64_t level = attr_count(node, "level").value_or(1);
      // Markdown has six heading levels, so 0 becomes 1 and 9 becomes 6; a missing level counts as
      // 1.
      level = std::clamp<std::int64_t>(level, 1, 6);
      std::string marks(static_cast<std::size_t>(level), '#');
      if (!spend(marks.size() + 1)) return {};
      return marks + " " + inline_nodes(children);
    }
    if (type == "codeBlock") {
      std::string open = "```" + attr_string(node, "language") + "\n";
      // Both fences are paid for in advance, the 4 being the closing "\n```", so code that is cut
      // short still gets its closing fence.
      if (!spend(open.size() + 4)) return {};
      std::string code;
      if (const json::Array* items = children.if_array())
        for (const json::Value& c : *items)
          if (const json::Value* t = member_of(c, "text"); t && t->is_string()) {
            // Takes the raw text without text_node, since marks would show up literally inside the
            // fence.
            code += take(t->as_string());
            if (cut_) break;
          }
      return open + code + "\n```";
    }
    if (type == "blockquote" || type == "panel") return quote(blocks(children, indent));
    if (type == "bulletList") return list(node, indent, false, 1);
    if (type == "orderedList") return list(node, indent, true, attr_count(node, "order").value_or(1));
    if (type == "table") return table(node);
    if (type == "media" || type == "mediaGroup" || type == "mediaSingle") return {};
    // An unknown container is rendered as a series of blocks. A node without children falls
    // through to inline_node, which is how a blockCard or a text node at block level gets its
    // output.
    if (const json::Array* items = children.if_array(); items && !items->empty()) return blocks(children, indent);
    return inline_node(node);
  }

  std::size_t left_;
  bool cut_ = false;
};

}  // namespace

// Null, a value that is neither string nor object, and an object without a `content` array all
// give an empty text. The cut mark is appended after the limit has been applied, so a shortened
// result may exceed kJiraTextLimit by the length of the mark.
std::string jira_document_to_text(const json::Value* value) {
  if (!value) return {};
  std::string text;
  bool cut = false;
  if (value->is_string()) {
    text = std::string(trim_whitespace(value->as_string()));
    if (text.size() > kJiraTextLimit) {
      text.resize(utf8_prefix_length(text, kJiraTextLimit));
      cut = true;
    }
  } else {
    if (!value->is_object()) return {};
    const json::Value* blocks = value->find("content");
    if (!blocks || !blocks->is_array()) return {};
    Renderer renderer(kJiraTextLimit);
    text = std::string(trim_whitespace(renderer.blocks(*blocks, "")));
    // Has to be read after blocks has run, because rendering is what sets the flag.
    cut = renderer.cut();
  }
  if (cut) text += kJiraTextCutMark;
  return text;
}

}  // namespace orvex::jira
