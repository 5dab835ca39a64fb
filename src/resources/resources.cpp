#include "resources/resources.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "commands/command.h"
#include "common/utf8.h"
#include "harness/cli_runner.h"
#include "harness/harness_host.h"
#include "platform/managed_child.h"
#include "platform/process_snapshot.h"

namespace orvex::resources {

namespace {

template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\f' || line[i] == '\v')) ++i;
    std::size_t start = i;
    while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\f' || line[i] == '\v')) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The kernel's start time of the process, the second half of its identity.
std::optional<std::uint64_t> start_ticks(std::uint32_t pid) {
  auto stat = platform::read_proc_stat(pid);
  if (!stat || stat->start_time == 0) return std::nullopt;
  return stat->start_time;
}

std::vector<records::OwnedAgentProcess> owned_agents(const std::vector<OwnerRecord>& live) {
  std::vector<records::OwnedAgentProcess> agents;
  for (const auto& r : live) agents.push_back({r.session_id, r.cwd, r.pid, true});
  return agents;
}

}  // namespace

std::vector<OwnerRecord> live_owner_records(const std::vector<OwnerRecord>& records) {
  std::vector<OwnerRecord> live;
  for (const auto& record : records) {
    if (!record.identity) continue;
    auto now = platform::process_identity(record.pid);
    if (now && *now == *record.identity) live.push_back(record);
  }
  return live;
}

std::optional<records::ProcessTableEntry> parse_ps_line(std::string_view line) {
  auto fields = split_fields(line);
  if (fields.size() < 4) return std::nullopt;
  auto pid = parse_unsigned<std::uint32_t>(fields[0]);
  auto parent = parse_unsigned<std::uint32_t>(fields[1]);
  double cpu = 0;
  auto [cpu_end, cpu_ec] = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), cpu);
  auto kib = parse_unsigned<std::uint64_t>(fields[3]);
  if (!pid || !parent || !kib || cpu_ec != std::errc() || cpu_end != fields[2].data() + fields[2].size())
    return std::nullopt;
  records::ProcessTableEntry entry;
  entry.pid = *pid;
  entry.parent_pid = *parent;
  entry.cpu_percent = cpu;
  entry.memory_bytes = *kib > 0x3FFFFFFFFFFFFFULL ? std::numeric_limits<std::uint64_t>::max() : *kib * 1024;
  for (std::size_t i = 4; i < fields.size(); ++i) {
    if (i > 4) entry.command += ' ';
    entry.command += fields[i];
  }
  return entry;
}

Result<std::vector<records::ProcessTableEntry>> read_process_usage_table(const std::string& program, int timeout_ms) {
  platform::ChildCommand command;
  command.program = program;
  command.args = {"-axww", "-o", "pid=,ppid=,%cpu=,rss=,command="};
  auto env = platform::Environment::current();
  env.set("LC_ALL", "C");
  command.env = env.entries();
  command.stdout_stream = platform::Stdio::pipe();
  command.stderr_stream = platform::Stdio::pipe();
  auto child = TRY(platform::spawn_managed_child(std::move(command)));
  auto run = harness::wait_child_output(std::move(child), std::chrono::milliseconds(timeout_ms));
  if (run.outcome != harness::ChildRun::Outcome::Finished || run.output.exit_code != 0)
    return make_error("Could not read process usage");
  std::string text = utf8_lossy(run.output.stdout_bytes);
  std::unordered_map<std::uint32_t, std::size_t> at;
  std::vector<records::ProcessTableEntry> table;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (auto row = parse_ps_line(std::string_view(text).substr(start, end - start))) {
      if (auto it = at.find(row->pid); it != at.end()) {
        table[it->second] = std::move(*row);
      } else {
        at.emplace(row->pid, table.size());
        table.push_back(std::move(*row));
      }
    }
    start = end + 1;
  }
  return table;
}

Result<std::vector<records::ResourceProcess>> resource_processes(const std::vector<OwnerRecord>& records,
                                                                 const std::string& program) {
  auto live = live_owner_records(records);
  if (live.empty()) return std::vector<records::ResourceProcess>{};
  auto table = TRY(read_process_usage_table(program));
  return records::resource_rows(table, owned_agents(live), start_ticks);
}

std::string resources_verify_stop_target(std::uint32_t pid, const std::string& identity,
                                         const std::vector<OwnerRecord>& records, const std::string& program) {
  constexpr const char* kNotOwned = "This process is no longer owned by Orvex";
  auto live = live_owner_records(records);
  auto table = read_process_usage_table(program);
  if (!table.ok()) return table.error();
  // The owner comes from the table's parent chains alone, so a process that
  // exited after the table was read still finds its owner and is refused
  // below as exited.
  auto found = records::process_is_in_owned_tree(*table, owned_agents(live), pid);
  if (!found) return kNotOwned;
  const OwnerRecord* owner = nullptr;
  for (const auto& r : live)
    if (r.session_id == found->session_id && r.pid == found->pid) owner = &r;
  auto owner_now = owner ? platform::process_identity(owner->pid) : std::nullopt;
  if (!owner || !owner_now || !owner->identity || *owner_now != *owner->identity)
    return "The owning agent has exited or changed";
  if (pid == owner->pid) return "Use Stop agent for the agent process";
  auto now = platform::process_identity(pid);
  if (!now || *now != identity) return "This process has exited or changed; refresh the list";
  return kNotOwned;
}

}  // namespace orvex::resources

// ---------------------------------------------------------------- commands

namespace orvex::resources {
namespace {

using namespace orvex::commands;

std::vector<OwnerRecord> owner_records(const harness::HarnessHost& host) {
  std::vector<OwnerRecord> out;
  for (auto& r : host.resource_records()) out.push_back({r.id, r.cwd, r.identity, r.pid});
  return out;
}

ORVEX_COMMAND(resource_processes, git_read, params(state<harness::HarnessHost>("host")),
              [](harness::HarnessHost& host) { return resource_processes(owner_records(host)); });

ORVEX_COMMAND(resource_stop_tool, blocking,
              params(state<harness::HarnessHost>("host"), arg<std::uint32_t>("pid"), arg<std::string>("identity")),
              [](harness::HarnessHost& host, std::uint32_t pid, std::string identity) -> Status {
                return make_error(resources_verify_stop_target(pid, identity, owner_records(host)));
              });

}  // namespace
}  // namespace orvex::resources
