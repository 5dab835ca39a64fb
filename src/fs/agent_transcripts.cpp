/*
 * Finds the JSON-lines session files of omp and Claude Code and pulls selected facts out of them
 * for three commands. The omp readers go from a session id to a file, to its parsed values, to the
 * set of ids on the active branch, and then walk the values in file order, filtered by that set.
 * The Claude reader instead streams its transcript and stops as soon as it has every wanted
 * command. No results are kept between calls, so each command looks up and reads its file anew,
 * through run_blocking_work.
 */
#include "fs/agent_transcripts.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "harness/provider_accounts.h"
#include "json/reader.h"
#include "platform/environment.h"

namespace orvex::fs {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kInvalidOmpId = "Invalid OMP provider session id";
constexpr std::string_view kInvalidClaudeId = "Invalid Claude provider session id";
constexpr std::string_view kNoHome = "Home directory is unavailable";
// What a line-by-line text read reports for bytes that are not UTF-8.
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Calls `line` with each line of the file (without "\n" or "\r\n"), read
// through an 8 KiB buffer, until it returns false or the file ends. A read
// error ends the pass; its errno is returned (0 at a clean end).
int for_each_line(std::FILE* file, const std::function<bool(std::string_view)>& line) {
  // `pending` holds the start of a line whose end has not been read yet: "ab" at the end of one
  // chunk and "c\n" at the start of the next are joined to "abc" before the callback sees them. A
  // line lying wholly in one chunk is passed as a view of the buffer, so the callback must not
  // keep it.
  char buffer[8192];
  std::string pending;
  auto emit = [&](std::string_view text) {
    // Done on the finished line, so a "\r" that ended one chunk is still dropped when its "\n"
    // opens the next.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return line(text);
  };
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) {
      // A zero errno would read as a clean end to the caller, so EIO stands in for it. An
      // unfinished line in `pending` is not emitted after an error.
      if (std::ferror(file)) return errno ? errno : EIO;
      // A last line without a newline still counts; after a final "\n" `pending` is empty and no
      // extra line appears.
      if (!pending.empty()) emit(pending);
      return 0;
    }
    std::string_view chunk(buffer, n);
    for (std::size_t at; (at = chunk.find('\n')) != std::string_view::npos;) {
      bool go_on;
      if (pending.empty()) {
        go_on = emit(chunk.substr(0, at));
      } else {
        pending.append(chunk.substr(0, at));
        go_on = emit(pending);
        pending.clear();
      }
      // Stopping early returns 0 like a clean end, so a callback that stops because of a problem
      // must record the reason itself.
      if (!go_on) return 0;
      chunk.remove_prefix(at + 1);
    }
    pending.append(chunk);
  }
}

// Follows the keys down through nested objects; a missing key or a non-object on the way gives
// null. The result points into `value` and lives only as long as it does.
const json::Value* at(const json::Value& value, std::initializer_list<std::string_view> keys) {
  const json::Value* v = &value;
  for (std::string_view key : keys) {
    if (!v->is_object()) return nullptr;
    v = v->find(key);
    if (!v) return nullptr;
  }
  return v;
}

const std::string* string_at(const json::Value& value, std::initializer_list<std::string_view> keys) {
  const json::Value* v = at(value, keys);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

// Entries by their string "id"; a later entry replaces an earlier one.
std::unordered_map<std::string_view, const json::Value*> entries_by_id(const std::vector<json::Value>& values) {
  // Keys are views of the id strings inside `values` and the pointers refer to its elements, so
  // the vector must outlive the map and stay unchanged.
  std::unordered_map<std::string_view, const json::Value*> map;
  for (const json::Value& v : values)
    if (const std::string* id = string_at(v, {"id"})) map[*id] = &v;
  return map;
}

bool is_file(const stdfs::path& path) {
  std::error_code ec;
  // The error-code overload makes a missing or unreachable path answer false instead of throwing.
  return stdfs::is_regular_file(path, ec);  // links followed
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The entries of a folder in listing order; none when it cannot be listed,
// unreadable entries skipped.
std::vector<stdfs::directory_entry> listing(const stdfs::path& folder) {
  std::vector<stdfs::directory_entry> out;
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec), end;
  while (!ec && it != end) {
    out.push_back(*it);
    // A failed step ends the loop through `ec`; the entries gathered before it are kept.
    it.increment(ec);
  }
  return out;
}

// The text of one assistant message, joined with newlines (`text`) and with nothing between
// (`concat`), and how often each form had come up by then, itself included. A second message
// saying "ok" gets occurrence 2, which tells it from the first.
struct Anchor {
  std::string text, concat;
  std::uint64_t occurrence = 0, concat_occurrence = 0;
};

}  // namespace

// With "/" and "." refused, an id such as "../x" cannot lead a file name built from it into
// another folder.
bool valid_provider_session_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<std::optional<stdfs::path>> find_omp_session_file(std::string_view session_id) {
  if (!valid_provider_session_id(session_id)) return make_error(std::string(kInvalidOmpId));
  std::optional<std::string> home = resolve_home_dir();
  if (!home) return make_error(std::string(kNoHome));
  const stdfs::path sessions = stdfs::path(*home) / ".omp" / "agent" / "sessions";
  // The leading "_" keeps the id "12" from matching a name that ends in "312.jsonl".
  const std::string suffix = "_" + std::string(session_id) + ".jsonl";
  // Files and folders are tried in one pass, so a match inside a folder listed early wins over a
  // file listed later directly in `sessions`.
  for (const stdfs::directory_entry& entry : listing(sessions)) {
    std::optional<std::string> name = final_name_text(entry.path());
    if (is_file(entry.path())) {
      if (name && ends_with(*name, suffix)) return std::optional<stdfs::path>(entry.path());
      continue;
    }
    std::error_code ec;
    if (!stdfs::is_directory(entry.path(), ec)) continue;
    for (const stdfs::directory_entry& inner : listing(entry.path())) {
      std::optional<std::string> inner_name = final_name_text(inner.path());
      if (inner_name && ends_with(*inner_name, suffix) && is_file(inner.path()))
        return std::optional<stdfs::path>(inner.path());
    }
  }
  // No match is a success with an empty optional; the readers below turn it into an empty list,
  // while a failed TRY returns the error.
  return std::optional<stdfs::path>();
}

Result<std::vector<json::Value>> read_jsonl_values(const stdfs::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return make_error(path_io_error_text(path.string(), errno));
  std::vector<json::Value> values;
  // A read error ends the file where it happened: what was read still counts.
  for_each_line(file.get(), [&](std::string_view line) {
    // A bad line costs only itself here, whereas read_claude_shell_commands fails on invalid
    // UTF-8. Lines that do not parse, such as a last one cut short, are skipped too.
    if (!is_valid_utf8(line)) return true;
    if (auto value = json::parse(line)) values.push_back(std::move(*value));
    return true;
  });
  return values;
}

// The views point into the strings of `value`, so it must outlive them.
std::vector<std::string_view> collect_text_parts(const json::Value& value) {
  std::vector<std::string_view> parts;
  if (!value.is_array()) return parts;
  for (const json::Value& element : value.as_array()) {
    const std::string* type = string_at(element, {"type"});
    const std::string* text = string_at(element, {"text"});
    if (type && *type == "text" && text) parts.push_back(*text);
  }
  return parts;
}

// Callers use two separators on the same content: the parts "a" and "b" give "a\nb" with a newline
// and "ab" with an empty one.
std::string json_value_text(const json::Value* value, std::string_view separator) {
  if (!value) return {};
  if (value->is_string()) return value->as_string();
  return join(collect_text_parts(*value), separator);
}

// With entries 1, 2 (parent 1), 3 (parent 1) and 4 (parent 3) in the file, the walk from 4
// collects 4, 3 and 1; entry 2 is left off as another branch.
std::unordered_set<std::string> omp_active_branch_ids(const std::vector<json::Value>& values) {
  std::unordered_set<std::string> branch;
  if (values.empty()) return branch;
  const std::string* id = string_at(values.back(), {"id"});
  if (!id) return branch;
  const auto by_id = entries_by_id(values);
  std::string current = *id;
  for (;;) {
    if (!branch.insert(current).second) break;  // the links run in a circle
    auto found = by_id.find(current);
    // A parent id that no entry carries has already joined the set by now, so membership alone
    // does not prove that an entry exists.
    if (found == by_id.end()) break;
    const std::string* parent = string_at(*found->second, {"parentId"});
    if (!parent) break;
    current = *parent;
  }
  return branch;
}

std::vector<records::OmpAssistantText> omp_assistant_text_entries(const std::vector<json::Value>& values,
                                                                  const std::unordered_set<std::string>& active) {
  std::vector<records::OmpAssistantText> out;
  if (active.empty()) return out;
  for (const json::Value& v : values) {
    const std::string* type = string_at(v, {"type"});
    const std::string* role = string_at(v, {"message", "role"});
    const std::string* id = string_at(v, {"id"});
    // The result keeps file order, since `active` is only a filter and has no order of its own.
    if (!type || *type != "message" || !role || *role != "assistant" || !id || !active.contains(*id)) continue;
    const json::Value* content = at(v, {"message", "content"});
    std::string text = json_value_text(content, "\n");
    if (is_blank(text)) continue;
    out.push_back({std::move(text), json_value_text(content, "")});
  }
  return out;
}

Result<std::vector<records::OmpAssistantText>> read_omp_active_assistant_texts(std::string_view session_id) {
  std::optional<stdfs::path> file = TRY(find_omp_session_file(session_id));
  if (!file) return std::vector<records::OmpAssistantText>{};
  std::vector<json::Value> values = TRY(read_jsonl_values(*file));
  return omp_assistant_text_entries(values, omp_active_branch_ids(values));
}

// One pass in file order does the work: assistant messages with text become anchors, and displayed
// custom messages look for their anchor among those already seen. The order of the steps matters,
// because an anchor must be stored before an interjection below it is reached.
Result<std::vector<records::OmpInterjection>> read_omp_session_interjections(std::string_view session_id) {
  std::optional<stdfs::path> file = TRY(find_omp_session_file(session_id));
  std::vector<records::OmpInterjection> result;
  if (!file) return result;
  std::vector<json::Value> values = TRY(read_jsonl_values(*file));
  const std::unordered_set<std::string> active = omp_active_branch_ids(values);
  const auto by_id = entries_by_id(values);
  std::unordered_map<std::string, Anchor> anchors;
  // The two forms are counted apart because they can coincide differently: a message with parts
  // "a" and "b" and a later one with the single part "ab" are each the first of their `text`, but
  // share the `concat` "ab", where the later one gets 2.
  std::unordered_map<std::string, std::uint64_t> text_counts, concat_counts;

  // The anchor an interjection follows: up the chain from its parent, past
  // entries that are not messages, stopping at any user message or textless
  // assistant message on the way.
  auto find_anchor = [&](const std::string& start) -> const Anchor* {
    std::unordered_set<std::string> visited;
    std::string id = start;
    for (;;) {
      // Ends the climb when it leaves the active branch, and `visited` ends it when the parent
      // links run in a circle.
      if (!active.contains(id) || !visited.insert(id).second) return nullptr;
      // Looked up before the role is tested, since anchors are assistant messages themselves and
      // would otherwise be refused below.
      if (auto anchor = anchors.find(id); anchor != anchors.end()) return &anchor->second;
      auto entry = by_id.find(id);
      if (entry == by_id.end()) return nullptr;
      const std::string* role = string_at(*entry->second, {"message", "role"});
      // An assistant message that gets here has no anchor yet: its text is blank or it stands
      // later in the file. Climbing past it, or past a user message, would tie the interjection to
      // an earlier answer.
      if (role && (*role == "assistant" || *role == "user")) return nullptr;
      const std::string* parent = string_at(*entry->second, {"parentId"});
      if (!parent) return nullptr;
      id = *parent;
    }
  };

  for (const json::Value& v : values) {
    const std::string* id = string_at(v, {"id"});
    if (!id || !active.contains(*id)) continue;
    const std::string* type = string_at(v, {"type"});
    if (!type) continue;
    const std::string* parent = string_at(v, {"parentId"});
    if (*type == "message") {
      const std::string* role = string_at(v, {"message", "role"});
      if (!role || *role != "assistant") continue;
      const json::Value* content = at(v, {"message", "content"});
      std::string text = json_value_text(content, "\n");
      if (is_blank(text)) continue;
      std::string concat = json_value_text(content, "");
      // Only a direct child of the latest interjection qualifies, and only if its content is an
      // array of nothing but text blocks. One block of another type, or without a type, rules the
      // message out, as does content given as a plain string.
      if (!result.empty() && content && content->is_array() && parent && *parent == result.back().id) {
        bool only_text = true;
        for (const json::Value& block : content->as_array()) {
          const std::string* block_type = string_at(block, {"type"});
          if (!block_type || *block_type != "text") only_text = false;
        }
        if (only_text) {
          result.back().following_assistant_text = text;
          result.back().following_assistant_text_concat = concat;
        }
      }
      // The counts are raised before use, so the first message with a given text has occurrence 1.
      Anchor anchor{text, concat, ++text_counts[text], ++concat_counts[concat]};
      anchors[*id] = std::move(anchor);
    } else if (*type == "custom_message") {
      const json::Value* display = at(v, {"display"});
      // A missing or non-boolean "display" counts as not shown. Without a parent there is no chain
      // to climb, so the entry is skipped as well.
      if (!display || !display->is_bool() || !display->as_bool() || !parent) continue;
      const Anchor* anchor = find_anchor(*parent);
      // Without an anchor the record could not say which assistant text it follows, so it is
      // dropped.
      if (!anchor) continue;
      records::OmpInterjection record;
      record.id = *id;
      const std::string* custom_type = string_at(v, {"customType"});
      record.custom_type = custom_type ? *custom_type : "custom";
      std::vector<std::string_view> notes;
      if (record.custom_type == "advisor") {
        const json::Value* list = at(v, {"details", "notes"});
        if (list && list->is_array()) {
          for (const json::Value& note : list->as_array()) {
            // Text and severity are read independently: a note without text can still raise the
            // severity, and one without severity still adds its text.
            if (const std::string* text = string_at(note, {"note"})) notes.push_back(*text);
            const std::string* severity = string_at(note, {"severity"});
            if (!severity) continue;
            // The strongest level wins whatever the order, blocker over concern over nit: the
            // notes nit, blocker, concern set "nit", then "blocker", and stay there. Other values
            // change nothing.
            if (*severity == "blocker") {
              record.severity = "blocker";
            } else if (*severity == "concern") {
              if (record.severity != "blocker") record.severity = "concern";
            } else if (*severity == "nit") {
              if (!record.severity) record.severity = "nit";
            }
          }
        }
      }
      // The advisor's notes take the place of the entry's own content; that content is used when
      // no note had text, and for other custom types.
      record.text = !notes.empty() ? join(notes, "\n\n") : json_value_text(at(v, {"content"}), "\n");
      record.after_assistant_text = anchor->text;
      record.after_occurrence = anchor->occurrence;
      record.after_assistant_text_concat = anchor->concat;
      record.after_concat_occurrence = anchor->concat_occurrence;
      // Being last in `result` is what lets the next assistant message find this record as its
      // parent and fill in the following text.
      result.push_back(std::move(record));
    }
  }
  return result;
}

Result<std::map<std::string, std::string>> read_claude_shell_commands(std::string_view session_id,
                                                const std::optional<std::string>& account_id,
                                                const std::vector<std::string>& tool_ids) {
  // Checked before the empty-list shortcut, so a malformed id is an error even when no commands
  // are wanted.
  if (!valid_provider_session_id(session_id)) return make_error(std::string(kInvalidClaudeId));
  std::map<std::string, std::string> commands;
  if (tool_ids.empty()) return commands;
  stdfs::path config;
  if (!account_id || *account_id == harness::kDefaultAccountId) {
    // The home directory is looked up only when this variable gives nothing, so its absence is no
    // error while the variable is set.
    if (auto dir = platform::env_var("CLAUDE_CONFIG_DIR")) {
      config = *dir;
    } else {
      std::optional<std::string> home = resolve_home_dir();
      if (!home) return make_error(std::string(kNoHome));
      config = stdfs::path(*home) / ".claude";
    }
  } else {
    config = TRY(harness::provider_account_profile_path("claude", *account_id));
  }
  const std::string name = std::string(session_id) + ".jsonl";
  std::optional<stdfs::path> transcript;
  // The arguments do not say which project the session belongs to, so each project folder is tried
  // and the first one holding the file is used.
  for (const stdfs::directory_entry& project : listing(config / "projects")) {
    if (is_file(project.path() / name)) {
      transcript = project.path() / name;
      break;
    }
  }
  if (!transcript) return commands;

  // The set removes duplicates, which the stop test below relies on: tool ids "a", "a" make one
  // wanted id, so one found command is enough. Its views point into `tool_ids`.
  const std::unordered_set<std::string_view> wanted(tool_ids.begin(), tool_ids.end());
  File file(std::fopen(transcript->c_str(), "rb"));
  if (!file) return make_error(io_error_string(errno));
  // Carries the reason out of the callback, because for_each_line returns 0 when the callback
  // stops it.
  std::optional<std::string> failure;
  int read_error = for_each_line(file.get(), [&](std::string_view line) {
    if (!is_valid_utf8(line)) {
      failure = std::string(kNotUtf8);
      return false;
    }
    auto value = json::parse(line);
    if (!value) return true;
    const std::string* type = string_at(*value, {"type"});
    const json::Value* content = at(*value, {"message", "content"});
    if (!type || *type != "assistant" || !content || !content->is_array()) return true;
    for (const json::Value& block : content->as_array()) {
      const std::string* id = string_at(block, {"id"});
      const std::string* tool = string_at(block, {"name"});
      const std::string* command = string_at(block, {"input", "command"});
      // A call with a blank command is passed over, so its id stays unfound and the search goes
      // on. A later block with the same id overwrites the command stored before.
      if (!id || !wanted.contains(*id) || !tool || *tool != "Bash" || !command || is_blank(*command)) continue;
      commands[*id] = *command;
    }
    // Only wanted ids are ever stored, so equal sizes mean that all are found and the rest of the
    // file need not be read.
    return commands.size() < wanted.size();
  });
  // Either failure discards the commands gathered so far; the caller gets an error, not a partial
  // map.
  if (failure) return make_error(*failure);
  if (read_error) return make_error(io_error_string(read_error));
  return commands;
}

namespace {

using commands::arg;
using commands::params;

ORVEX_COMMAND(omp_session_interjections, commands::async, params(arg<std::string>("providerSessionId")),
              [](std::string id) -> asio::awaitable<Result<std::vector<records::OmpInterjection>>> {
                // The enclosing lambda is not a coroutine, so its `id` is gone once it has
                // returned the awaitable. The work therefore owns the string, and the view the
                // reader takes of it stays valid during the call.
                return background_work::run_blocking_work(
                    [id = std::move(id)] { return read_omp_session_interjections(id); });
              });

ORVEX_COMMAND(omp_active_assistant_texts, commands::async, params(arg<std::string>("providerSessionId")),
              [](std::string id) -> asio::awaitable<Result<std::vector<records::OmpAssistantText>>> {
                return background_work::run_blocking_work(
                    [id = std::move(id)] { return read_omp_active_assistant_texts(id); });
              });

ORVEX_COMMAND(claude_shell_commands, commands::async,
              params(arg<std::string>("providerSessionId"), arg<std::optional<std::string>>("providerAccountId"),
                     arg<std::vector<std::string>>("toolIds")),
              [](std::string id, std::optional<std::string> account,
                 std::vector<std::string> tool_ids) -> asio::awaitable<Result<std::map<std::string, std::string>>> {
                // All three arguments move into the work for the same reason: the reader takes
                // them by view and by reference.
                return background_work::run_blocking_work(
                    [id = std::move(id), account = std::move(account), tool_ids = std::move(tool_ids)] {
                      return read_claude_shell_commands(id, account, tool_ids);
                    });
              });

}  // namespace

}  // namespace orvex::fs
