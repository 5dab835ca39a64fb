#include "tool_detail/tool_detail.h"

#include <map>

namespace orvex::tool_detail {

using Json = nlohmann::json;

namespace {

const Json::json_pointer kStepsPointer("/agentRun/steps");

void omit_in(Json& holder) {
  if (!holder.is_object()) return;
  auto detail = holder.find("detail");
  if (detail == holder.end() || !detail->is_string()) return;
  if (detail->get_ref<const std::string&>().size() <= kToolDetailInlineMax) return;
  holder.erase(detail);
  holder["detailOmitted"] = true;
}

Json* steps_of(Json& block) {
  if (!block.is_object() || !block.contains(kStepsPointer)) return nullptr;
  Json& steps = block.at(kStepsPointer);
  return steps.is_array() ? &steps : nullptr;
}

const Json* steps_of(const Json& block) {
  if (!block.is_object() || !block.contains(kStepsPointer)) return nullptr;
  const Json& steps = block.at(kStepsPointer);
  return steps.is_array() ? &steps : nullptr;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Whether a holder (tool object or step) needs its detail restored.
bool needs_work(const Json& holder, const Json* stored) {
  if (!holder.is_object()) return false;
  bool has_detail = holder.contains("detail");
  if (has_detail && holder.contains("detailOmitted")) return true;
  return !has_detail && stored && stored->is_object() && stored->contains("detail");
}

// Copies a missing detail from the stored holder and drops the marker
// wherever a detail is present.
void restore_in(Json& holder, const Json* stored) {
  if (!holder.is_object() || !stored) return;
  if (!holder.contains("detail")) {
    if (const Json* detail = member(*stored, "detail")) holder["detail"] = *detail;
  }
  if (holder.contains("detail")) holder.erase("detailOmitted");
}

const Json* step_with_id(const Json* steps, const Json& id) {
  if (!steps || !id.is_string()) return nullptr;
  for (const auto& step : *steps) {
    if (const Json* sid = member(step, "id"); sid && *sid == id) return &step;
  }
  return nullptr;
}

}  // namespace

void omit_large_tool_details(Json& blocks) {
  if (!blocks.is_array()) return;
  for (auto& block : blocks) {
    if (!block.is_object()) continue;
    if (auto tool = block.find("tool"); tool != block.end()) omit_in(*tool);
    if (Json* steps = steps_of(block)) {
      for (auto& step : *steps) omit_in(step);
    }
  }
}

bool restore_omitted_tool_details(const Json& stored_blocks, Json& blocks) {
  if (!blocks.is_array() || !stored_blocks.is_array()) return false;
  std::map<std::string, const Json*> stored_by_id;
  for (const auto& block : stored_blocks) {
    const Json* id = member(block, "id");
    if (id && id->is_string()) stored_by_id.emplace(id->get<std::string>(), &block);
  }
  bool changed = false;
  for (auto& block : blocks) {
    const Json* id = member(block, "id");
    if (!id || !id->is_string()) continue;
    auto found = stored_by_id.find(id->get<std::string>());
    if (found == stored_by_id.end()) continue;
    const Json& stored = *found->second;
    const Json* stored_tool = member(stored, "tool");
    const Json* stored_steps = steps_of(stored);
    bool work = false;
    if (auto tool = block.find("tool"); tool != block.end()) work = needs_work(*tool, stored_tool);
    Json* steps = steps_of(block);
    if (!work && steps) {
      for (const auto& step : *steps) {
        const Json* sid = member(step, "id");
        if (needs_work(step, sid ? step_with_id(stored_steps, *sid) : nullptr)) {
          work = true;
          break;
        }
      }
    }
    if (!work) continue;
    changed = true;
    if (auto tool = block.find("tool"); tool != block.end()) restore_in(*tool, stored_tool);
    if (steps) {
      for (auto& step : *steps) {
        const Json* sid = member(step, "id");
        restore_in(step, sid ? step_with_id(stored_steps, *sid) : nullptr);
      }
    }
  }
  return changed;
}

Result<std::optional<std::string>> tool_detail_read_block(sqlite::Connection& conn, const std::string& session_id,
                                                          const std::string& block_id,
                                                          const std::optional<std::string>& step_id) {
  auto stmt = TRY(conn.prepare(
      "SELECT block.value FROM sessions, json_each(sessions.blocks_json) AS block "
      "WHERE sessions.id = ?1 AND json_extract(block.value, '$.id') = ?2 LIMIT 1"));
  TRY_STATUS(stmt.bind_all(session_id, block_id));
  if (!TRY(stmt.step())) return std::optional<std::string>();
  std::string_view text = stmt.raw_text(0);
  Json block = Json::parse(text.begin(), text.end(), nullptr, false);
  if (block.is_discarded()) return std::optional<std::string>();
  const Json* holder = nullptr;
  if (!step_id) {
    holder = member(block, "tool");
  } else {
    holder = step_with_id(steps_of(std::as_const(block)), Json(*step_id));
  }
  const Json* detail = holder ? member(*holder, "detail") : nullptr;
  if (!detail || !detail->is_string()) return std::optional<std::string>();
  return std::optional<std::string>(detail->get<std::string>());
}

}  // namespace orvex::tool_detail
