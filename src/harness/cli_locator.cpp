/*
 * Finds an agent tool on disk by walking an ordered list of candidates, each a fixed path or a
 * name looked up in the tool search path, and taking the first that exists and passes the tool's
 * accept test. The locate functions differ in their lists, and list order is preference. A static
 * table joins provider ids to these locators and their install messages; harness_resolve reads it
 * and puts a caller's path first where the table permits. No result is kept here between calls, so
 * a tool installed meanwhile can be found by the next one.
 */
#include "harness/cli_locator.h"

#include <filesystem>
#include <functional>
#include <vector>

#include "common/home.h"
#include "common/utf8.h"
#include "harness/identity_checks.h"
#include "harness/tool_environment.h"
#include "platform/managed_child.h"

namespace orvex::harness {
namespace {

// One candidate: a search-path hit for a name, or a fixed path.
struct Candidate {
  bool search = false;
  std::string text;  // the name to search for, or the path
};

Candidate search(std::string name) { return {true, std::move(name)}; }
Candidate fixed(std::string path) { return {false, std::move(path)}; }

using Accept = std::function<bool(const std::string&)>;

// Stops at the first path that passes, so preferred places must come first in the list. A searched
// name yields one path at most: when accept refuses it, the walk goes on to the next candidate,
// not to a second hit of the same name.
std::optional<std::string> first_accepted(const std::vector<Candidate>& candidates, const Accept& accept) {
  for (const auto& candidate : candidates) {
    std::optional<std::string> path;
    if (candidate.search) path = find_in_search_path(tool_search_path(), candidate.text);
    else path = resolve_executable_file(candidate.text);
    if (path && accept(*path)) return path;
  }
  return std::nullopt;
}

// Accept test for tools taken on their file name alone, with no identity check behind it.
bool any(const std::string&) { return true; }

// Home-relative candidates (none without a home folder).
void add_home(std::vector<Candidate>& out, std::initializer_list<const char*> relatives) {
  auto home = resolve_home_dir();
  // Without a home folder the list stays as it was, so the rooted paths and name searches still
  // get their turn.
  if (!home) return;
  for (const char* relative : relatives) out.push_back(fixed((std::filesystem::path(*home) / relative).string()));
}

void add_rooted(std::vector<Candidate>& out, std::initializer_list<const char*> paths) {
  for (const char* path : paths) out.push_back(fixed(path));
}

// The common layout: ~/.local/bin, ~/.npm-global/bin, ~/.cargo/bin, ~/n/bin
// and the system folders for one executable name.
std::vector<Candidate> usual_folders(const std::string& name, std::initializer_list<const char*> extra_home,
                                     bool homebrew) {
  // For opencode this gives nine paths: its own home folder, the four shared home folders,
  // Homebrew, then three system folders. Without a home folder the last four remain.
  std::vector<Candidate> out;
  if (auto home_text = resolve_home_dir()) {
    std::filesystem::path home(*home_text);
    // These entries are whole paths that already end in the executable's name, while the folders
    // below get the name appended.
    for (const char* relative : extra_home) out.push_back(fixed((home / relative).string()));
    for (const char* folder : {".local/bin", ".npm-global/bin", ".cargo/bin", "n/bin"})
      out.push_back(fixed((home / folder / name).string()));
  }
  if (homebrew) out.push_back(fixed("/opt/homebrew/bin/" + name));
  for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/snap/bin/"}) out.push_back(fixed(folder + name));
  return out;
}

// Ties a provider id to its search and its install hint. The pointers refer to functions and
// literals, so they stay valid for the whole run.
struct ProviderEntry {
  const char* id;
  Locator locator;
  // When false, harness_resolve drops the caller's path without an error and uses the locator.
  bool takes_override;
  const char* not_found;
};

const ProviderEntry kProviders[] = {
    {"claude", locate_claude_cli, true,
     "Claude Code CLI not found. Install it from https://claude.com/product/claude-code and run `claude auth "
     "login`, then retry."},
    {"codex", locate_codex_cli, true,
     "Codex CLI not found. On Windows install the standalone CLI with the official Codex installer, then run "
     "`codex login`."},
    {"cursor", locate_cursor_agent_cli, true, "Cursor CLI not found. Install it and run `agent login`, then retry."},
    {"grok", locate_grok_cli, true,
     "Grok Build CLI not found. Install it with `curl -fsSL https://x.ai/cli/install.sh | bash` and run `grok "
     "login`, then retry."},
    {"opencode", locate_opencode_cli, true,
     "OpenCode CLI not found. Install it from https://opencode.ai and run `opencode auth login`, then retry."},
    {"pi", locate_pi_cli, true,
     "Pi CLI not found. Install it with `npm install -g @earendil-works/pi-coding-agent` and authenticate, then "
     "retry."},
    {"omp", locate_omp_cli, true,
     "omp CLI not found. Install it with `curl -fsSL https://omp.sh/install | sh` and authenticate, then retry."},
    {"fx", locate_fx_cli, true, "fx CLI not found. Install it from https://github.com/vercel-labs/fx and run `fx login`, then retry."},
    {"cline", locate_cline_cli, true,
     "Cline CLI not found. Install it with `npm install -g cline` and run `cline auth`, then retry."},
    {"antigravity-cli", locate_antigravity_cli, true,
     "Antigravity CLI not found. Install the official agy CLI and sign in with agy in a terminal."},
    {"devin", locate_devin_cli, false,
     "Devin CLI not found. Install it with `curl -fsSL https://cli.devin.ai/install.sh | bash` (Windows: `irm "
     "https://cli.devin.ai/install.ps1 | iex`) and run `devin auth login`, then retry."},
    {"hermes", locate_hermes_cli, false,
     "Hermes Agent CLI not found. Install it from https://hermes-agent.nousresearch.com, run `hermes model`, then "
     "retry."},
    {"command-code", locate_command_code_cli, false,
     "Command Code CLI not found. Install it with `npm i -g command-code`, run `cmdc login`, then retry."},
};

// The match is case-sensitive, so "Claude" finds nothing. The result points into the static table
// and is null for an unknown id, which callers must test before use.
const ProviderEntry* provider_entry(const std::string& provider) {
  for (const auto& entry : kProviders)
    if (provider == entry.id) return &entry;
  return nullptr;
}

}  // namespace

// Answers the path exactly as given and follows no symlink, so the file name that callers see is
// the one they passed in.
std::optional<std::string> resolve_executable_file(const std::string& path) {
  if (platform::is_executable_file(path)) return path;
  return std::nullopt;
}

// The search path goes first, so the claude found there wins over a copy in a fixed folder; the
// fixed paths serve only when the search finds nothing.
std::optional<std::string> locate_claude_cli() {
  std::vector<Candidate> c{search("claude")};
  add_home(c, {".local/bin/claude", ".claude/local/claude", ".local/share/claude/claude", ".npm-global/bin/claude",
               ".cargo/bin/claude", "n/bin/claude"});
  add_rooted(c, {"/opt/homebrew/bin/claude", "/usr/local/bin/claude", "/usr/bin/claude", "/snap/bin/claude"});
  return first_accepted(c, any);
}

// No fixed folders back this up: a codex outside the tool search path is not found unless the
// caller gives an override.
std::optional<std::string> locate_codex_cli() { return first_accepted({search("codex")}, any); }

// The name agent is a general one, so hits must pass the identity check. It is tried only in
// ~/.local/bin; the search at the end looks for cursor-agent alone.
std::optional<std::string> locate_cursor_agent_cli() {
  std::vector<Candidate> c;
  add_home(c, {".local/bin/cursor-agent", ".local/bin/agent", ".cargo/bin/cursor-agent"});
  add_rooted(c, {"/opt/homebrew/bin/cursor-agent", "/usr/local/bin/cursor-agent", "/usr/bin/cursor-agent",
                 "/snap/bin/cursor-agent"});
  c.push_back(search("cursor-agent"));
  return first_accepted(c, is_cursor_agent_binary);
}

// Fixed folders come first, with the tool's own ~/.grok/bin in front, and the search path last. A
// program of the same name that fails the check is passed over and the next place is tried.
std::optional<std::string> locate_grok_cli() {
  std::vector<Candidate> c;
  add_home(c, {".grok/bin/grok", ".local/bin/grok", ".npm-global/bin/grok", ".cargo/bin/grok", "n/bin/grok"});
  add_rooted(c, {"/usr/local/bin/grok", "/usr/bin/grok", "/snap/bin/grok"});
  c.push_back(search("grok"));
  return first_accepted(c, is_grok_binary);
}

std::optional<std::string> locate_opencode_cli() {
  std::vector<Candidate> c{search("opencode")};
  auto rest = usual_folders("opencode", {".opencode/bin/opencode"}, true);
  c.insert(c.end(), rest.begin(), rest.end());
  return first_accepted(c, any);
}

// Both names are tried in three groups: eight home paths, six system paths, then two searches. The
// name is the outer loop, so an accepted ~/.cargo/bin/pi-coding-agent wins over ~/.local/bin/pi
// although its folder comes later.
std::optional<std::string> locate_pi_cli() {
  std::vector<Candidate> c;
  const char* names[] = {"pi-coding-agent", "pi"};
  if (auto home = resolve_home_dir())
    for (const char* name : names)
      for (const char* folder : {".local/bin", ".npm-global/bin", ".cargo/bin", "n/bin"})
        c.push_back(fixed((std::filesystem::path(*home) / folder / name).string()));
  for (const char* name : names)
    for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/snap/bin/"}) c.push_back(fixed(std::string(folder) + name));
  c.push_back(search("pi-coding-agent"));
  c.push_back(search("pi"));
  return first_accepted(c, is_pi_binary);
}

std::optional<std::string> locate_omp_cli() {
  std::vector<Candidate> c;
  add_home(c, {".local/bin/omp", ".bun/bin/omp", ".npm-global/bin/omp", ".cargo/bin/omp", "n/bin/omp"});
  add_rooted(c, {"/usr/local/bin/omp", "/usr/bin/omp", "/snap/bin/omp"});
  c.push_back(search("omp"));
  return first_accepted(c, is_omp_binary);
}

// Such a short name can belong to another program, so a hit counts only once is_fx_binary accepts
// it.
std::optional<std::string> locate_fx_cli() {
  std::vector<Candidate> c;
  add_home(c, {".local/bin/fx", ".fx/bin/fx", ".npm-global/bin/fx", ".cargo/bin/fx", "n/bin/fx"});
  add_rooted(c, {"/usr/local/bin/fx", "/usr/bin/fx", "/snap/bin/fx"});
  c.push_back(search("fx"));
  return first_accepted(c, is_fx_binary);
}

std::optional<std::string> locate_cline_cli() {
  std::vector<Candidate> c{search("cline")};
  auto rest = usual_folders("cline", {}, true);
  c.insert(c.end(), rest.begin(), rest.end());
  return first_accepted(c, any);
}

// Looks into the two virtual environments below ~/.hermes as well, since an executable there need
// not be on the search path. No identity check follows, so the first executable file is the
// answer.
std::optional<std::string> locate_hermes_cli() {
  std::vector<Candidate> c;
  add_home(c, {".local/bin/hermes", ".hermes/hermes-agent/venv/bin/hermes", ".hermes/hermes-agent/.venv/bin/hermes",
               ".npm-global/bin/hermes", ".cargo/bin/hermes", "n/bin/hermes"});
  add_rooted(c, {"/usr/local/bin/hermes", "/usr/bin/hermes", "/snap/bin/hermes"});
  c.push_back(search("hermes"));
  return first_accepted(c, any);
}

std::optional<std::string> locate_devin_cli() {
  std::vector<Candidate> c;
  add_home(c, {".local/bin/devin"});
  add_rooted(c, {"/usr/local/bin/devin", "/usr/bin/devin"});
  c.push_back(search("devin"));
  return first_accepted(c, any);
}

// Only cmdc is looked for here, while check_configured_harness_binary also accepts the file names
// commandcode and command-code.
std::optional<std::string> locate_command_code_cli() {
  std::vector<Candidate> c{search("cmdc")};
  add_home(c, {".local/bin/cmdc", ".npm-global/bin/cmdc", "n/bin/cmdc"});
  add_rooted(c, {"/usr/local/bin/cmdc", "/usr/bin/cmdc"});
  return first_accepted(c, any);
}

std::optional<std::string> locate_antigravity_cli() {
  std::vector<Candidate> c{search("agy")};
  add_home(c, {".local/bin/agy"});
  return first_accepted(c, any);
}

std::optional<std::string> locate_harness_cli(const std::string& provider) {
  const ProviderEntry* entry = provider_entry(provider);
  return entry ? entry->locator() : std::nullopt;
}

// An override is binding: when it cannot be launched the answer is an error and the locator is not
// tried, so a mistyped setting does not start a different copy unnoticed. A blank override counts
// as not given.
Result<std::string> resolve_cli_with_override(const std::optional<std::string>& override_path, Locator locator,
                                              const std::string& not_found) {
  if (override_path) {
    std::string trimmed(trim_whitespace(*override_path));
    if (!trimmed.empty()) {
      // Trimming has to come first: " ~/bin/pi " becomes "~/bin/pi", with the tilde in front when
      // it is expanded.
      std::string expanded = expand_home_path(trimmed);
      if (platform::is_executable_file(expanded)) return utf8_lossy(expanded);
      return make_error("Selected harness binary is not a launchable file: " + expanded);
    }
  }
  if (auto found = locator()) return utf8_lossy(*found);
  return make_error(not_found);
}

std::string harness_not_found_message(const std::string& provider) {
  const ProviderEntry* entry = provider_entry(provider);
  return entry ? entry->not_found : std::string();
}

Result<std::string> harness_resolve(const std::string& provider, const std::optional<std::string>& override_path) {
  const ProviderEntry* entry = provider_entry(provider);
  // An unknown id is an error here, whereas locate_harness_cli answers nothing for it.
  if (!entry) return make_error("Unknown harness provider: " + provider);
  return resolve_cli_with_override(entry->takes_override ? override_path : std::nullopt, entry->locator,
                                   entry->not_found);
}

Result<std::string> resolve_claude_cli(const std::optional<std::string>& override_path) {
  return harness_resolve("claude", override_path);
}

}  // namespace orvex::harness
