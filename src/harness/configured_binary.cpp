/*
 * Checks that a path set by the user really is the tool of the given provider before it is used.
 * The cheap tests on the path and file name run on every call; the identity check and the
 * --version run, which may start processes, are skipped when a mutex-guarded cache holds a success
 * for the same file state. Failures are not cached, so they are tested afresh each time.
 * command_is_resolved_harness_cli and harness_resolve_configured both build on this check.
 */
#include "harness/configured_binary.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "harness/cli_locator.h"
#include "harness/cli_runner.h"
#include "harness/identity_checks.h"

namespace orvex::harness {
namespace {

struct ProviderRule {
  const char* provider;
  std::vector<const char*> stems;
  // Null skips this check. With required_names empty as well, as for cline, the file name and a
  // version word in the output are all that is tested.
  bool (*identity)(const std::string&);
  std::vector<const char*> required_names;  // any one of them
};

const std::vector<ProviderRule>& provider_rules() {
  static const std::vector<ProviderRule> rules = {
      {"pi", {"pi", "pi-coding-agent"}, is_pi_binary, {}},
      {"fx", {"fx"}, is_fx_binary, {}},
      {"omp", {"omp"}, is_omp_binary, {}},
      {"grok", {"grok"}, is_grok_binary, {}},
      {"codex", {"codex"}, nullptr, {"codex"}},
      {"cline", {"cline"}, nullptr, {}},
      {"devin", {"devin"}, nullptr, {"devin"}},
      {"claude", {"claude"}, nullptr, {"claude"}},
      {"cursor", {"cursor-agent", "agent"}, is_cursor_agent_binary, {}},
      {"hermes", {"hermes"}, nullptr, {"hermes"}},
      {"opencode", {"opencode"}, nullptr, {}},
      {"command-code", {"cmdc", "commandcode", "command-code"}, nullptr, {}},
      {"antigravity-cli", {"agy"}, nullptr, {"antigravity", "agy"}},
  };
  return rules;
}

constexpr std::size_t kCacheLimit = 32;

struct Cache {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> entries;  // key -> stamp, path
};

// Allocated once and never destroyed, so threads still running while the program exits can go on
// using it.
Cache& cache() {
  static Cache* instance = new Cache();
  return *instance;
}

// Size and modification time stand for the file's content. stat follows symlinks, so replacing the
// target of a link normally changes the stamp too.
std::optional<std::string> change_stamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Accepts three dot-separated numbers with an optional "v" and a suffix after a dash.
// "v1.2.3-rc.1" splits into "1.2.3" and "rc.1" and passes; "1.2" fails on the count, and "1.2.3-"
// on its empty suffix.
bool is_version_word(std::string_view word) {
  if (!word.empty() && word.front() == 'v') word.remove_prefix(1);
  std::string_view core = word, pre;
  bool has_pre = false;
  if (auto dash = word.find('-'); dash != std::string_view::npos) {
    core = word.substr(0, dash);
    pre = word.substr(dash + 1);
    has_pre = true;
  }
  int parts = 0;
  while (true) {
    auto dot = core.find('.');
    // Without a further dot, substr takes all that is left. An empty part, as in "1..3", fails
    // here too.
    if (!is_digits(core.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    core.remove_prefix(dot + 1);
  }
  if (parts != 3) return false;
  if (has_pre) {
    if (pre.empty()) return false;
    for (char c : pre)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
            c == '.'))
        return false;
  }
  return true;
}

Result<std::string> check_configured_harness_binary(const std::string& provider, const std::string& configured_path) {
  const ProviderRule* rule = nullptr;
  for (const auto& candidate : provider_rules())
    if (provider == candidate.provider) rule = &candidate;
  if (!rule) return make_error("Unsupported configured harness provider: " + provider);

  std::string trimmed(trim_whitespace(configured_path));
  if (trimmed.empty()) return make_error("Configured " + provider + " binary path is empty.");
  // File calls stop at a null character and would test a shorter path than the one configured.
  if (trimmed.find('\0') != std::string::npos) return make_error("Invalid configured " + provider + " binary path.");
  // No "~" is expanded here, unlike in resolve_cli_with_override, so "~/bin/pi" is refused.
  if (trimmed.front() != '/') return make_error("Configured " + provider + " binary path must be absolute.");
  auto resolved = resolve_executable_file(trimmed);
  if (!resolved) return make_error("Configured " + provider + " binary is not executable: " + trimmed);

  // Extension and case are ignored: "/opt/Codex.sh" has the stem "codex".
  std::string stem = ascii_lower(std::filesystem::path(*resolved).stem().string());
  bool stem_ok = false;
  for (const char* accepted : rule->stems) stem_ok = stem_ok || stem == accepted;
  if (!stem_ok) return make_error("Configured path is not a " + provider + " binary: " + trimmed);

  auto key = std::make_pair(provider, configured_path);
  // Taken before the checks run: if the file is replaced during them, the stored stamp is the old
  // one and the next call checks again. Without a stamp the result is not cached.
  auto stamp = change_stamp(*resolved);
  if (stamp) {
    std::lock_guard lock(cache().mutex);
    auto it = cache().entries.find(key);
    if (it != cache().entries.end() && it->second.first == *stamp) return it->second.second;
  }

  // The lock is not held from here to the store, so a slow tool does not block other callers; two
  // threads may check the same file at once.
  if (rule->identity && !rule->identity(*resolved))
    return make_error("Configured path is not a valid " + provider + " binary: " + configured_path);
  std::string output = ascii_lower(TRY(exec_harness_command(*resolved, {"--version"}, std::nullopt)));
  bool has_version = false;
  std::size_t pos = 0;
  while (pos < output.size() && !has_version) {
    while (pos < output.size() && std::isspace(static_cast<unsigned char>(output[pos]))) ++pos;
    std::size_t end = pos;
    while (end < output.size() && !std::isspace(static_cast<unsigned char>(output[end]))) ++end;
    // The whole word must be a version: "codex-cli 0.5.0" passes through its second word, while
    // "0.5.0," with its comma does not count.
    if (end > pos && is_version_word(std::string_view(output).substr(pos, end - pos))) has_version = true;
    pos = end;
  }
  bool has_name = rule->required_names.empty();
  for (const char* name : rule->required_names) has_name = has_name || output.find(name) != std::string::npos;
  if (!has_version || !has_name) return make_error("Configured " + provider + " binary returned an invalid version.");

  if (stamp) {
    std::lock_guard lock(cache().mutex);
    auto& entries = cache().entries;
    // Makes room by dropping the first entry in key order, not the oldest. Updating a key already
    // present needs no room.
    if (entries.size() >= kCacheLimit && !entries.count(key)) entries.erase(entries.begin());
    entries[key] = {*stamp, *resolved};
  }
  return *resolved;
}

// A configured path that fails its check gives false and does not fall back to the locator. The
// comparison tidies "." and ".." but resolves no symlinks, so a link and its target count as
// different.
bool command_is_resolved_harness_cli(const std::string& command, const std::optional<std::string>& provider,
                                     const std::optional<std::string>& configured_path) {
  if (!provider) return false;
  std::optional<std::string> resolved;
  if (configured_path) {
    auto checked = check_configured_harness_binary(*provider, *configured_path);
    if (!checked.ok()) return false;
    resolved = *checked;
  } else {
    resolved = locate_harness_cli(*provider);
  }
  if (!resolved) return false;
  // Exact comparison, component by component (paths are case-sensitive here).
  return std::filesystem::path(command).lexically_normal() == std::filesystem::path(*resolved).lexically_normal();
}

Result<HarnessResolved> harness_resolve_configured(const std::string& provider, const std::string& binary_path) {
  auto path = TRY(check_configured_harness_binary(provider, binary_path));
  return HarnessResolved{utf8_lossy(path)};
}

std::size_t configured_binary_cache_size() {
  std::lock_guard lock(cache().mutex);
  return cache().entries.size();
}

}  // namespace orvex::harness
