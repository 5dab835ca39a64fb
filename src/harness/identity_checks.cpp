/*
 * Tells an agent tool from an unrelated program of the same short name, going from cheap evidence
 * to costly. The binary checks first want a regular file, then weigh its name, its path, its
 * symlink target or marker text inside it. Running the program with --help comes last, and the
 * Cursor check never does it. Errors in opening, reading, starting or waiting all end as no match.
 */
#include "harness/identity_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "common/utf8.h"
#include "harness/cli_runner.h"
#include "harness/tool_environment.h"
#include "platform/environment.h"
#include "platform/managed_child.h"

namespace orvex::harness {
namespace {

// Markers are matched with their case. A new one should stay within 64 bytes, the overlap
// file_contains_marker keeps between reads.
constexpr std::string_view kFxMarkers[] = {"vercel-labs/fx", "FX_MODEL", "createFxAgent", "fx acp"};
constexpr std::string_view kGrokMarkers[] = {"xai-grok", "Grok Build", "docs.x.ai/build", "grok agent"};
constexpr std::string_view kPiMarkers[] = {"pi-coding-agent", "@earendil-works/pi", "@mariozechner/pi-coding-agent",
                                           "PI_CODING_AGENT"};

bool is_existing_file(const std::string& path) {
  // The error_code overload turns a missing or unreadable path into false instead of an exception.
  // Symlinks are followed, so a link to a regular file counts.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string lower_stem(const std::string& path) { return ascii_lower(std::filesystem::path(path).stem().string()); }

bool holds_any(std::string_view text, std::span<const std::string_view> markers) {
  for (auto marker : markers)
    if (text.find(marker) != std::string_view::npos) return true;
  return false;
}

bool head_contains_marker(const std::string& path, std::span<const std::string_view> markers) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string buffer(65536, '\0');
  ssize_t n;
  // One successful read of at most 64 KiB is all that is searched; only an interrupted call is
  // repeated.
  do n = ::read(fd, buffer.data(), buffer.size());
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  buffer.resize(static_cast<std::size_t>(n));
  return holds_any(utf8_lossy(buffer), markers);
}

}  // namespace

bool path_has_component(const std::string& path, std::string_view name) {
  for (const auto& part : std::filesystem::path(path))
    if (part.string() == name) return true;
  return false;
}

bool file_contains_marker(const std::string& path, std::span<const std::string_view> markers) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr std::size_t kCarry = 64;
  std::vector<char> buffer((1 << 20) + kCarry);
  std::size_t carry = 0;
  bool found = false;
  while (!found) {
    // New bytes land behind the carried tail, so a marker split over two reads is whole in the
    // second scan.
    ssize_t n = ::read(fd, buffer.data() + carry, buffer.size() - carry);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::size_t filled = carry + static_cast<std::size_t>(n);
    found = holds_any(utf8_lossy(std::string_view(buffer.data(), filled)), markers);
    // With 1000 bytes filled, bytes 936 to 999 move to the front and the next read starts at
    // offset 64.
    carry = std::min(kCarry, filled);
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(filled - carry), buffer.begin() + static_cast<std::ptrdiff_t>(filled),
              buffer.begin());
  }
  ::close(fd);
  return found;
}

std::string help_probe_text(const std::string& path) {
  auto built = build_cli_command(path, {"--help"});
  if (!built.ok()) return {};
  platform::Environment env = platform::Environment::current();
  apply_tool_environment(env);
  mark_harness_child(env);
  auto child = platform::spawn_managed_child(one_shot_command(*built, env));
  if (!child.ok()) return {};
  auto run = wait_child_output(std::move(child).value(), kHelpProbeTimeout);
  // Only a finished run counts. The exit code is not looked at, so a tool that prints help and
  // returns non-zero can still match.
  if (run.outcome != ChildRun::Outcome::Finished) return {};
  return ascii_lower(utf8_lossy(run.output.stdout_bytes) + utf8_lossy(run.output.stderr_bytes));
}

bool help_offers_rpc_mode(const std::string& path) {
  std::string help = help_probe_text(path);
  return help.find("--mode") != std::string::npos && help.find("rpc") != std::string::npos;
}

bool is_fx_binary(const std::string& path) {
  if (!is_existing_file(path) || lower_stem(path) != "fx") return false;
  if (file_contains_marker(path, kFxMarkers)) return true;
  // The help text is already lower-cased, so the words searched for here must be lower case.
  std::string help = help_probe_text(path);
  return help.find("acp") != std::string::npos &&
         (help.find("ask") != std::string::npos || help.find("gateway") != std::string::npos);
}

bool is_grok_binary(const std::string& path) {
  if (!is_existing_file(path) || lower_stem(path) != "grok") return false;
  if (path_has_component(path, ".grok")) return true;
  if (file_contains_marker(path, kGrokMarkers)) return true;
  std::string help = help_probe_text(path);
  return help.find("grok build") != std::string::npos ||
         (help.find("agent") != std::string::npos && help.find("stdio") != std::string::npos);
}

bool is_pi_binary(const std::string& path) {
  if (!is_existing_file(path)) return false;
  std::string stem = lower_stem(path);
  // The long name is proof enough; plain "pi" needs a marker in the file's head or, failing that,
  // the help probe.
  if (stem == "pi-coding-agent") return true;
  if (stem != "pi") return false;
  return head_contains_marker(path, kPiMarkers) || help_offers_rpc_mode(path);
}

bool is_omp_binary(const std::string& path) {
  if (!is_existing_file(path) || lower_stem(path) != "omp") return false;
  return help_offers_rpc_mode(path);
}

bool is_cursor_agent_binary(const std::string& path) {
  if (!is_existing_file(path) || path_has_component(path, ".grok")) return false;
  std::string stem = lower_stem(path);
  if (stem == "cursor-agent") return true;
  if (stem != "agent") return false;
  std::error_code ec;
  // Reads one link level only. A file that is no symlink gives an error here, so a plain file
  // named "agent" is refused.
  auto target = std::filesystem::read_symlink(path, ec);
  if (ec) return false;
  // A relative target counts from the link's own folder: /opt/bin/agent pointing to
  // ../cursor-agent/run becomes /opt/bin/../cursor-agent/run, which has the wanted component.
  if (target.is_relative()) target = std::filesystem::path(path).parent_path() / target;
  return path_has_component(target.string(), "cursor-agent") ||
         ascii_lower(utf8_lossy(target.string())).find("cursor-agent") != std::string::npos;
}

}  // namespace orvex::harness
