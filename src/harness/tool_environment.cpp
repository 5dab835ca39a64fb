/*
 * Builds the search path and environment for external tools, filling gaps from one probe of the
 * user's login shell. The first call that needs a probe value starts that shell, reads the marked
 * lines it prints and caches them behind a mutex; later calls read the cache. The search path
 * joins the shell's PATH, the program's own PATH and fixed folders in that order, and agent tools
 * also get their own credential variables from the probe where the program lacks them.
 */
#include "harness/tool_environment.h"


#include <filesystem>
#include <mutex>

#include "platform/environment.h"
#include "common/home.h"
#include "common/utf8.h"
#include "harness/cli_runner.h"
#include "platform/managed_child.h"

namespace orvex::harness {
namespace {

struct ProbeCache {
  std::mutex mutex;
  // Kept apart from values because a failed probe leaves the map empty, and that must still count
  // as done.
  bool probed = false;
  std::map<std::string, std::string> values;
};

ProbeCache& probe_cache() {
  // Never deleted, so threads still running while the program exits can go on using it.
  static ProbeCache* cache = new ProbeCache();
  return *cache;
}

std::string strip_outer_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

bool is_probe_variable(std::string_view name) {
  for (auto known : kProbeVariables)
    if (known == name) return true;
  return false;
}

std::string lower_stem(const std::string& program) {
  std::filesystem::path path(program);
  std::string stem = path.stem().string();
  // A path such as "/opt/bin/" has no stem, so the whole text is used instead.
  if (stem.empty()) stem = program;
  return ascii_lower(stem);
}

}  // namespace

void append_search_path_entries(std::vector<std::string>& entries, std::unordered_set<std::string>& seen,
                                const std::optional<std::string>& value) {
  if (!value) return;
  std::string_view rest = *value;
  // Splits at colons, and the last piece has none after it. The value /a:"/b"::/a adds /a and /b;
  // the empty piece and the repeated /a are dropped. Because seen is shared between calls, earlier
  // sources win.
  while (true) {
    auto colon = rest.find(':');
    std::string entry = strip_outer_quotes(trim_whitespace(rest.substr(0, colon)));
    if (!entry.empty() && seen.insert(entry).second) entries.push_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
}

// The order is the search order. Folders are not checked for existence, and those under the home
// folder are left out when it cannot be resolved.
std::vector<std::string> fixed_install_folders() {
  std::vector<std::string> folders;
  if (auto home_text = resolve_home_dir()) {
    std::filesystem::path home(*home_text);
    for (const char* relative : {".local/bin", ".bun/bin", ".cargo/bin", ".opencode/bin", ".claude/local",
                                 ".local/share/claude", ".antigravity/bin", ".volta/bin"})
      folders.push_back((home / relative).string());
  }
  if (auto pnpm = platform::env_var("PNPM_HOME"); pnpm && !pnpm->empty()) folders.push_back(*pnpm);
  if (auto prefix = platform::env_var("NPM_CONFIG_PREFIX"); prefix && !prefix->empty())
    folders.push_back((std::filesystem::path(*prefix) / "bin").string());
  if (auto home = resolve_home_dir()) folders.push_back((std::filesystem::path(*home) / ".npm-global/bin").string());
  folders.push_back("/usr/local/bin");
  return folders;
}

std::string tool_search_path() {
  std::vector<std::string> entries;
  std::unordered_set<std::string> seen;
  // The shell's PATH goes first, so tools are found in the order the user's terminal would use.
  // The first call may wait for the probe.
  append_search_path_entries(entries, seen, shell_environment_probe("PATH"));
  append_search_path_entries(entries, seen, platform::env_var("PATH"));
  for (const auto& folder : fixed_install_folders()) append_search_path_entries(entries, seen, folder);
  std::string joined;
  for (const auto& entry : entries) {
    if (!joined.empty()) joined += ':';
    joined += entry;
  }
  return joined;
}

std::optional<std::string> find_in_search_path(const std::string& path_list, const std::string& name) {
  // A name with a slash would be a path rather than a name to look up, and could lead outside the
  // listed folders.
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  append_search_path_entries(folders, seen, path_list);
  for (const auto& folder : folders) {
    std::string candidate = (std::filesystem::path(folder) / name).string();
    if (platform::is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> executable_name_candidates(std::string_view name, std::vector<std::string> extensions) {
  std::vector<std::string> candidates;
  candidates.reserve(extensions.size());
  // Only the extension is lowered: "Tool" with ".EXE" gives "Tool.exe".
  for (auto& extension : extensions) candidates.push_back(std::string(name) + ascii_lower(extension));
  return candidates;
}

std::string probe_marker_script() {
  // Runs under /bin/sh inside single quotes: no single quote may appear.
  std::string names;
  for (auto name : kProbeVariables) {
    if (!names.empty()) names += ' ';
    names += name;
  }
  // For the name PATH, eval runs v=${PATH-}, where the "-" gives an empty value if the variable is
  // unset. Eval sees only the fixed names, and printf receives the value as an argument, so
  // neither runs or formats its content.
  return "for n in " + names + "; do eval \"v=\\${$n-}\"; if [ -n \"$v\" ]; then printf \"" +
         std::string(kProbeMarker) + "%s=%s\\n\" \"$n\" \"$v\"; fi; done";
}

std::map<std::string, std::string> parse_probe_output(std::string_view output) {
  std::map<std::string, std::string> values;
  std::string text = utf8_lossy(output);
  for (std::string_view line : split_lines(text)) {
    // Start-up files may print text of their own, and the marker tells the probe's lines from it.
    if (line.substr(0, kProbeMarker.size()) != kProbeMarker) continue;
    line.remove_prefix(kProbeMarker.size());
    // Splits at the first "=", so a value may contain more of them: "CODEX_HOME=/a=b" gives
    // "/a=b". If a name occurs twice, the later line wins.
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
    if (!is_probe_variable(name) || value.empty()) continue;
    values[std::string(name)] = std::string(value);
  }
  return values;
}

std::map<std::string, std::string> run_shell_environment_probe(const std::string& shell,
                                                               std::chrono::milliseconds timeout) {
  platform::Environment env = platform::Environment::current();
  mark_harness_child(env);
  // The flags -l and -i make the shell read both its login and its interactive start-up files,
  // where users set these variables. The script then runs in /bin/sh, so it works even if the
  // user's shell has another syntax.
  platform::ChildCommand command =
      one_shot_command({shell, {"-l", "-i", "-c", "exec /bin/sh -c '" + probe_marker_script() + "'"}}, env);
  command.stderr_stream = platform::Stdio::null();
  auto child = platform::spawn_managed_child(std::move(command));
  if (!child.ok()) return {};
  auto run = wait_child_output(std::move(child).value(), timeout);
  // Output from a run that did not finish is dropped whole, so a partial answer is never cached.
  if (run.outcome != ChildRun::Outcome::Finished) return {};
  return parse_probe_output(run.output.stdout_bytes);
}

std::optional<std::string> shell_environment_probe(std::string_view name) {
  ProbeCache& cache = probe_cache();
  // The lock is held while the probe runs, so other callers wait and then share its answer.
  // Nothing called during the probe may come back here, because the mutex is not recursive.
  std::lock_guard lock(cache.mutex);
  if (!cache.probed) {
    // Set before the run, so a missing shell or a failed probe is not tried again at each call.
    cache.probed = true;
    if (auto shell = platform::find_user_shell()) cache.values = run_shell_environment_probe(*shell);
  }
  auto it = cache.values.find(std::string(name));
  if (it == cache.values.end()) return std::nullopt;
  return it->second;
}

void forget_shell_environment_probe() {
  ProbeCache& cache = probe_cache();
  std::lock_guard lock(cache.mutex);
  cache.probed = false;
  cache.values.clear();
}

void apply_tool_environment(platform::Environment& env) {
  env.set("PATH", tool_search_path());
  if (auto home = resolve_home_dir()) env.set("HOME", *home);
  // USER and LANG are tested in the program's own environment, not in env. LANG is set only when
  // LC_ALL is missing too, so a chosen locale is kept.
  if (!platform::env_var("USER")) {
    if (auto name = platform::account_name()) env.set("USER", *name);
  }
  if (!platform::env_var("LANG") && !platform::env_var("LC_ALL")) env.set("LANG", "en_US.UTF-8");
}

void mark_harness_child(platform::Environment& env) {
  env.set("ORVEX_HARNESS_PARENT", std::to_string(::getpid()));
}

void import_user_env_vars(platform::Environment& env, std::span<const std::string_view> names) {
  for (auto name : names) {
    std::string key(name);
    // The program's own value wins over the shell's, even when it is empty, and the probe is not
    // consulted for it.
    if (platform::env_var(key.c_str())) continue;
    if (auto value = shell_environment_probe(name)) env.set(key, *value);
  }
}

void apply_agent_cli_environment(platform::Environment& env, const std::string& program) {
  static constexpr std::string_view kFx[] = {"AI_GATEWAY_API_KEY", "FX_AI_GATEWAY_API_KEY", "VERCEL_OIDC_TOKEN"};
  static constexpr std::string_view kGrok[] = {"XAI_API_KEY", "GROK_CODE_XAI_API_KEY"};
  static constexpr std::string_view kCodex[] = {"OPENAI_API_KEY", "CODEX_HOME"};
  static constexpr std::string_view kClaude[] = {"ANTHROPIC_API_KEY", "CLAUDE_CODE_OAUTH_TOKEN", "CLAUDE_CONFIG_DIR"};
  apply_tool_environment(env);
  // Matching uses the lowered file name without folder or extension, so "/opt/bin/Claude" gets the
  // claude variables. Another program gets only the tool environment and the parent mark, so no
  // credentials are imported for it.
  std::string stem = lower_stem(program);
  if (stem == "fx") import_user_env_vars(env, kFx);
  else if (stem == "grok") import_user_env_vars(env, kGrok);
  else if (stem == "codex") import_user_env_vars(env, kCodex);
  else if (stem == "claude") import_user_env_vars(env, kClaude);
  mark_harness_child(env);
}

}  // namespace orvex::harness
