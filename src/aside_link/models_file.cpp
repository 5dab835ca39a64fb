// The world outside the endpoint: the side panel's own model files, which
// learn the program's providers, and the chats folder the answering agents
// run in.
#include <algorithm>
#include <system_error>

#include "aside_link/aside_link.h"
#include "common/atomic_file.h"
#include "common/home.h"
#include "common/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "records/aside_link_config.h"

namespace orvex::aside_link {

namespace {

namespace fs = std::filesystem;

// Marks the provider entries this program owns: write_one deletes and rewrites ids with this
// prefix and leaves the others alone.
constexpr std::string_view kOwnPrefix = "orvex-";
// The first line of kAgentsText, by which write_instruction_file recognises an earlier copy it may
// replace. If it changed, older copies would count as the user's own.
constexpr std::string_view kMarkerLine = "# Aside chats\n";

constexpr std::string_view kAgentsText =
    "# Aside chats\n"
    "\n"
    "This folder holds chats started from the Ask Aside panel in the user's Aside browser.\n"
    "Each message names the page the user has open.\n"
    "\n"
    "- To read or act on that page, use the `aside` MCP server's `repl` tool.\n"
    "- To operate other apps on this computer, use the `aside-cu` MCP server's `repl` tool when it is available.\n"
    "- Never use the `aside` MCP server's `exec` tool: it would ask this same chat to answer itself.\n"
    "- Never run `aside exec` or `aside task` in a shell without `-m` naming one of Aside's own models: without it "
    "Aside uses its default model, which may be this same Orvex chat, and the request loops back here.\n";
// An edit that changes the text's length stops the build until this count is changed too.
static_assert(kAgentsText.size() == 634);

constexpr std::string_view kClaudeText = "@AGENTS.md\n";
constexpr std::string_view kSettingsText = R"({"permissions":{"deny":["mcp__aside__exec"]}})";

// Accepts up to 64 characters, prefix included, made of lower-case letters, digits and hyphens:
// "orvex-a1" passes, "orvex-A1" and "a1" do not.
bool valid_provider_id(std::string_view id) {
  if (id.size() < 5 || id.size() > 64 || !id.starts_with(kOwnPrefix)) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// The model files to write: every account's existing file, or, for a
// browser never used, the first account's file to be.
std::vector<fs::path> model_files(const fs::path& home) {
  fs::path accounts = home / ".aside" / "u";
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; the loop then just
  // ends.
  for (fs::directory_iterator it(accounts, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path file = it->path() / "models.json";
    std::error_code type_ec;
    if (fs::is_regular_file(file, type_ec)) files.push_back(std::move(file));
  }
  // Directory order is unspecified, so sorting fixes the order in which accounts are written.
  std::sort(files.begin(), files.end());
  if (files.empty() && fs::is_directory(accounts / "0", ec)) files.push_back(accounts / "0" / "models.json");
  return files;
}

fs::path backup_path(const fs::path& file) {
  fs::path backup = file;
  // Turns models.json into models.json.orvex-backup in the same folder.
  backup.replace_extension(".json.orvex-backup");
  return backup;
}

// Gives write_one an object to edit. A missing or empty file and a JSON null count as {}, while
// malformed JSON or another type is an error, so such a file is not overwritten.
Result<json::Value> read_models_document(const fs::path& file) {
  auto text = read_file_if_exists(file);
  if (!text.ok() || !*text || (*text)->empty()) return json::Value(json::Object{});
  auto document = json::parse(**text);
  if (!document.ok()) return make_error(file.string() + " is not valid JSON");
  if (document->is_null()) return json::Value(json::Object{});
  if (!document->is_object()) return make_error("Aside's models.json is not an object");
  return std::move(document).value();
}

// Edits the parsed document in memory and writes it back whole, so other keys and the user's own
// providers stay. Own entries absent from `providers` disappear: with orvex-a and orvex-b in the
// file and only orvex-b passed, orvex-a is removed. An empty object removes them all.
Status write_one(const fs::path& file, const json::Object& providers, const std::string& base_url,
                 const std::string& key) {
  json::Value document = TRY(read_models_document(file));
  json::Object& root = document.as_object();
  json::Value* existing = root.find("providers");
  if (!existing) existing = &root.set("providers", json::Object{});
  if (!existing->is_object()) return make_error("Aside's models.json has no providers object");
  json::Object& entries = existing->as_object();
  // Ids are gathered first because erasing inside the loop could disturb the iteration over
  // `entries`.
  std::vector<std::string> own;
  for (const auto& member : entries)
    if (std::string_view(member.key).starts_with(kOwnPrefix)) own.push_back(member.key);
  for (const std::string& id : own) entries.erase(id);
  for (const auto& [id, provider] : providers) {
    // Works on a copy, as the same providers object is used again for the next account.
    json::Value entry = provider;
    entry.as_object().set("baseUrl", base_url);
    entry.as_object().set("apiKey", key);
    entry.as_object().set("api", "openai-completions");
    entries.set(id, std::move(entry));
  }

  std::error_code ec;
  fs::path backup = backup_path(file);
  // Runs before the write and only when no backup exists, so later writes keep the first copy. A
  // file not yet there has nothing to back up, and a failed copy stops the write.
  if (fs::is_regular_file(file, ec) && !fs::exists(backup, ec)) {
    fs::copy_file(file, backup, ec);
    if (ec) return make_error(ec.message());
  }
  return records::aside_write_json(file, json::to_pretty_text(document));
}

// Writes `content` unless the file holds the user's own version or the same text.
Status write_instruction_file(const fs::path& file, std::string_view content) {
  std::optional<std::string> old = read_utf8_file(file);
  if (old) {
    // Text is replaced only if both versions open with the marker. The contents for CLAUDE.md and
    // settings.json lack it, so once those files are present they are left as they are.
    bool ours = old->starts_with(kMarkerLine) && content.starts_with(kMarkerLine);
    if (*old == content || !ours) return ok_status();
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return make_error(ec.message());
  return write_file_atomically(file, content);
}

}  // namespace

Result<json::Value> write_models(AsideLink& link, const json::Value& providers) {
  std::optional<std::string> home = resolve_home_dir();
  if (!home) return make_error("No home folder");
  return write_models(link, providers, fs::path(*home));
}

Result<json::Value> write_models(AsideLink& link, const json::Value& providers, const fs::path& home) {
  std::uint16_t port;
  std::string key;
  {
    // Copied in a short scope so the lock is released before the file work.
    auto state = TRY(link.shared().lock());
    port = state->port;
    key = state->key;
  }
  if (!providers.is_object()) return make_error("invalid args `providers` for command `aside_link_write_models`");
  // Every provider is checked before any file is touched.
  for (const auto& [id, provider] : providers.as_object()) {
    const json::Value* models = json::member_of(provider, "models");
    if (!valid_provider_id(id) || !provider.is_object() || !models || !models->is_array())
      return make_error("Invalid provider " + id);
  }
  std::vector<fs::path> files = model_files(home);
  if (files.empty()) return make_error("Aside is not set up on this computer");
  std::string base_url = "http://127.0.0.1:" + std::to_string(port) + "/v1";
  std::uint64_t written = 0;
  for (const fs::path& file : files) {
    // A failure ends the loop with the files before it already changed and the later ones
    // untouched.
    TRY(write_one(file, providers.as_object(), base_url, key));
    ++written;
  }
  return json::Value(json::Object{{"accounts", written}});
}

Result<std::string> prepare_project(const AsideLink& link) {
  const fs::path& folder = link.project_folder();
  std::error_code ec;
  // Also creates the project folder itself, as the parent of .claude.
  fs::create_directories(folder / ".claude", ec);
  if (ec) return make_error(ec.message());
  TRY(write_instruction_file(folder / "AGENTS.md", kAgentsText));
  TRY(write_instruction_file(folder / "CLAUDE.md", kClaudeText));
  TRY(write_instruction_file(folder / ".claude" / "settings.json", kSettingsText));
  return path_to_slash_string(folder.string());
}

}  // namespace orvex::aside_link
