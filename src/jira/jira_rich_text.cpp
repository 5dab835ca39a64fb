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
  if (v->kind() == json::Kind::UInt) return static_cast<std::int64_t>(std::min<std::uint64_t>(v->as_uint(), INT64_MAX));
  return std::nullopt;
}

bool blank(std::string_view text) { return trim_whitespace(text).empty(); }

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size())
    out.append(text, pos, hit - pos).append(to);
  out.append(text, pos);
  return out;
}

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

std::string quote(const std::string& text) {
  if (text.empty()) return {};
  std::string out;
  bool first = true;
  for (std::string_view line : lines_of(text)) {
    if (!first) out += '\n';
    first = false;
    out += "> ";
    out += line;
  }
  return out;
}

std::string table_to_text(const json::Value& table) {
  std::vector<std::vector<std::string>> rows;
  if (const json::Array* items = content(table))
    for (const json::Value& row : *items) {
      const json::Array* cells = content(row);
      if (!cells || cells->empty()) continue;
      std::vector<std::string> texts;
      for (const json::Value& cell : *cells) {
        const json::Value* inner = member_of(cell, "content");
        std::string text = inner ? jira_blocks_to_text(*inner, "") : std::string();
        texts.push_back(replace_all(replace_all(std::move(text), "\n", " "), "|", "\\|"));
      }
      rows.push_back(std::move(texts));
    }
  if (rows.empty()) return {};
  std::size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  auto line = [&](std::vector<std::string> cells) {
    cells.resize(columns);
    std::string out = "| ";
    for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? " | " : "") + cells[i];
    return out + " |";
  };
  std::string out = line(rows[0]) + "\n|";
  for (std::size_t i = 0; i < columns; ++i) out += " --- |";
  for (std::size_t r = 1; r < rows.size(); ++r) out += "\n" + line(rows[r]);
  return out;
}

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

std::string inline_node(const json::Value& node) {
  std::string type = node_type(node);
  if (type == "text") return text_node(node);
  if (type == "hardBreak") return "\n";
  if (type == "mention") {
    std::string text = attr_string(node, "text");
    if (text.empty()) return {};
    return text.rfind('@', 0) == 0 ? text : "@" + text;
  }
  if (type == "emoji") {
    std::string text = attr_string(node, "text");
    return text.empty() ? attr_string(node, "shortName") : text;
  }
  if (type == "status") return "`" + attr_string(node, "text") + "`";
  if (type == "inlineCard" || type == "blockCard" || type == "embedCard") {
    std::string url = attr_string(node, "url");
    return url.empty() ? std::string() : "<" + url + ">";
  }
  if (type == "date") return {};
  const json::Value* inner = member_of(node, "content");
  return inner ? jira_inline_to_text(*inner) : std::string();
}

}  // namespace

std::string jira_inline_to_text(const json::Value& nodes) {
  std::string out;
  if (const json::Array* items = nodes.if_array())
    for (const json::Value& node : *items) out += inline_node(node);
  return out;
}

std::string jira_blocks_to_text(const json::Value& blocks, std::string_view indent) {
  std::string out;
  bool first = true;
  if (const json::Array* items = blocks.if_array())
    for (const json::Value& node : *items) {
      std::string text = jira_block_to_text(node, indent);
      if (blank(text)) continue;
      if (!first) out += "\n\n";
      first = false;
      out += text;
    }
  return out;
}

std::string jira_list_to_text(const json::Value& list, std::string_view indent, bool ordered, std::int64_t start) {
  std::vector<std::string> parts;
  const json::Array* items = content(list);
  std::int64_t i = 0;
  if (items)
    for (const json::Value& item : *items) {
      std::string marker = ordered ? std::to_string(start + i) + ". " : "- ";
      ++i;
      std::string inner(indent);
      inner.append(marker.size(), ' ');
      bool first = true;
      if (const json::Array* blocks = content(item))
        for (const json::Value& block : *blocks) {
          std::string text = jira_block_to_text(block, inner);
          if (blank(text)) continue;
          std::string type = node_type(block);
          if (type == "bulletList" || type == "orderedList") {
            parts.push_back(std::move(text));
            continue;
          }
          text = replace_all(std::move(text), "\n", "\n" + inner);
          parts.push_back(first ? std::string(indent) + marker + text : inner + text);
          first = false;
        }
    }
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "\n" : "") + parts[k];
  return out;
}

std::string jira_block_to_text(const json::Value& node, std::string_view indent) {
  std::string type = node_type(node);
  const json::Value* inner = member_of(node, "content");
  static const json::Value kNone;
  const json::Value& children = inner ? *inner : kNone;
  if (type == "rule") return "---";
  if (type == "paragraph") return jira_inline_to_text(children);
  if (type == "heading") {
    std::int64_t level = attr_count(node, "level").value_or(1);
    level = std::clamp<std::int64_t>(level, 1, 6);
    return std::string(static_cast<std::size_t>(level), '#') + " " + jira_inline_to_text(children);
  }
  if (type == "codeBlock") {
    std::string code;
    if (const json::Array* items = children.if_array())
      for (const json::Value& c : *items)
        if (const json::Value* t = member_of(c, "text"); t && t->is_string()) code += t->as_string();
    return "```" + attr_string(node, "language") + "\n" + code + "\n```";
  }
  if (type == "blockquote" || type == "panel") return quote(jira_blocks_to_text(children, indent));
  if (type == "bulletList") return jira_list_to_text(node, indent, false, 1);
  if (type == "orderedList") return jira_list_to_text(node, indent, true, attr_count(node, "order").value_or(1));
  if (type == "table") return table_to_text(node);
  if (type == "media" || type == "mediaGroup" || type == "mediaSingle") return {};
  if (const json::Array* items = children.if_array(); items && !items->empty()) return jira_blocks_to_text(children, indent);
  return inline_node(node);
}

std::string jira_document_to_text(const json::Value* value) {
  if (!value) return {};
  if (value->is_string()) return std::string(trim_whitespace(value->as_string()));
  if (!value->is_object()) return {};
  const json::Value* blocks = value->find("content");
  if (!blocks || !blocks->is_array()) return {};
  return std::string(trim_whitespace(jira_blocks_to_text(*blocks, "")));
}

}  // namespace orvex::jira
