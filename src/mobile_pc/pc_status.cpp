// "pc.stats" (the computer's status card) and "phone.stats" (the phone's).
#include <unistd.h>

#include <chrono>
#include <thread>

#include "mobile_pc/mobile_pc.h"
#include "mobile_pc/mobile_pc_minimal.h"
#include "mobile_pc/pc_control_state.h"
#include "platform/desktop_windows.h"
#include "platform/fixed_drives.h"
#include "platform/process_snapshot.h"

namespace orvex::mobile_pc {

namespace {

constexpr std::string_view kUnavailable = "Computer controls unavailable";
constexpr auto kPrimeAfter = std::chrono::seconds(30);
constexpr auto kPrimeWait = std::chrono::milliseconds(400);
constexpr std::int32_t kTickSlackMs = 50;

json::Value rate(std::uint64_t now, std::uint64_t before, double seconds) {
  if (now < before || seconds <= 0) return nullptr;
  return static_cast<double>(now - before) / seconds;
}

json::Value monitor_off_now() {
  std::atomic<std::int64_t>& mark = pc_monitor_off_mark();
  const std::int64_t value = mark.load();
  if (value >= 0) return false;
  auto tick = platform::last_input_tick();
  // The tick is our clock less the server's idle time, read at two moments,
  // so it wanders by a millisecond or two without any input.
  const auto marked = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
  if (tick && static_cast<std::int32_t>(*tick - marked) <= kTickSlackMs &&
      static_cast<std::int32_t>(marked - *tick) <= kTickSlackMs)
    return true;
  mark.store(0);
  return false;
}

std::optional<double> number_in(const json::Value& params, std::string_view key, double low, double high) {
  const json::Value* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->kind() == json::Kind::Float ? v->as_float()
                   : v->kind() == json::Kind::UInt ? static_cast<double>(v->as_uint())
                                                    : static_cast<double>(v->as_int());
  if (!(d >= low && d <= high)) return std::nullopt;
  return d;
}

json::Value or_null(std::optional<double> d) { return d ? json::Value(*d) : json::Value(nullptr); }

}  // namespace

BreakableLock<PcControlState>& pc_control_state() {
  static BreakableLock<PcControlState> state(std::string(kUnavailable), PcControlState{});
  return state;
}

void mobile_pc_state_ensure(PcControlState& state) {
  if (!state.gpu) state.gpu.emplace();
}

std::atomic<std::int64_t>& pc_monitor_off_mark() {
  static std::atomic<std::int64_t> mark{0};
  return mark;
}

void reset_pc_control_state_for_test() {
  *pc_control_state().lock_anyway() = PcControlState{};
  pc_monitor_off_mark().store(0);
}

Result<json::Value> pc_stats() {
  bool prime = false;
  {
    auto state = TRY(pc_control_state().lock());
    mobile_pc_state_ensure(*state);
    prime = !state->network_at || std::chrono::steady_clock::now() - *state->network_at > kPrimeAfter;
  }
  if (prime) {
    auto cpu = platform::system_cpu_times();
    auto network = platform::network_byte_totals();
    {
      auto state = TRY(pc_control_state().lock());
      mobile_pc_state_ensure(*state);
      state->cpu = cpu;
      state->network_at.reset();
      if (network) state->network = *network, state->network_at = std::chrono::steady_clock::now();
      (void)state->gpu->sample({});
    }
    std::this_thread::sleep_for(kPrimeWait);
  }
  auto cpu_now = platform::system_cpu_times();
  auto network_now = platform::network_byte_totals();
  std::vector<std::uint32_t> pids;
  if (auto list = platform::process_snapshot_list())
    for (const platform::ProcessEntry& e : *list) pids.push_back(e.pid);

  json::Value cpu = nullptr, gpu = nullptr, network = nullptr;
  {
    auto state = TRY(pc_control_state().lock());
    mobile_pc_state_ensure(*state);
    if (state->cpu && cpu_now && cpu_now->total > state->cpu->total && cpu_now->idle >= state->cpu->idle) {
      const double total = static_cast<double>(cpu_now->total - state->cpu->total);
      const double idle = static_cast<double>(cpu_now->idle - state->cpu->idle);
      cpu = std::min(100.0, std::max(0.0, total - idle) / total * 100.0);
    }
    if (cpu_now) state->cpu = cpu_now;
    const auto now = std::chrono::steady_clock::now();
    if (state->network_at && network_now) {
      const double seconds = std::chrono::duration<double>(now - *state->network_at).count();
      network = json::Object{{"down", rate(network_now->received, state->network.received, seconds)},
                             {"up", rate(network_now->sent, state->network.sent, seconds)}};
    }
    state->network_at.reset();
    if (network_now) state->network = *network_now, state->network_at = now;
    if (auto table = state->gpu->sample(pids)) {
      double sum = 0;
      for (std::uint32_t pid : pids)
        if (auto it = table->find(pid); it != table->end()) sum += it->second;
      gpu = std::min(100.0, sum);
    }
  }
  json::Value memory = nullptr, detail = nullptr;
  if (auto m = platform::memory_totals()) memory = json::Object{{"used", m->used}, {"total", m->total}};
  if (auto k = platform::kernel_memory_detail())
    detail = json::Object{{"kernelPaged", k->paged}, {"kernelNonpaged", k->nonpaged}, {"handles", k->handles}};
  json::Array disks;
  for (const platform::FixedDrive& drive : platform::logical_drive_list())
    disks.push_back(json::Object{{"name", drive.name}, {"free", drive.free}, {"total", drive.total}});
  return json::Object{{"cpu", std::move(cpu)},
                      {"gpu", std::move(gpu)},
                      {"memory", std::move(memory)},
                      {"memoryDetail", std::move(detail)},
                      {"disks", std::move(disks)},
                      {"network", std::move(network)},
                      {"uptime", platform::uptime_seconds().value_or(0)},
                      {"monitorOff", monitor_off_now()},
                      {"minimal", minimal_mode_is_active()}};
}

json::Value phone_stats_report(const json::Value& params) {
  auto member = [&](std::string_view key) -> const json::Value* {
    return params.is_object() ? params.find(key) : nullptr;
  };
  auto storage = [&](std::string_view key) -> json::Value {
    const json::Value* v = member(key);
    return v && v->kind() == json::Kind::UInt ? *v : json::Value(nullptr);
  };
  const json::Value* charging = member("charging");
  const json::Value* network = member("network");
  json::Value net = nullptr;
  if (network && network->is_string())
    for (std::string_view known : {"wifi", "cellular", "ethernet", "other", "none"})
      if (network->as_string() == known) net = network->as_string();
  return json::Object{{"battery", or_null(number_in(params, "battery", 0, 1))},
                      {"charging", charging && charging->is_bool() ? *charging : json::Value(nullptr)},
                      {"temperature", or_null(number_in(params, "temperature", -40, 150))},
                      {"storageFree", storage("storageFree")},
                      {"storageTotal", storage("storageTotal")},
                      {"network", std::move(net)}};
}

}  // namespace orvex::mobile_pc
