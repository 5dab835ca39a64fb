/*
 * Trims long tool details out of conversation blocks, merges them back from the stored copy, and
 * reads a single one from the database. A detail sits in one of two kinds of holder, a block's
 * tool object or a step of its agent run, and the same helpers serve both. Omitting leaves a
 * marker in the holder; restoring pairs blocks and then steps by id, copies what is missing and
 * clears the marker. Malformed or absent parts are passed over, so blocks of other shapes go
 * through unchanged.
 */
#include "tool_detail/tool_detail.h"

#include <map>

#include "json/reader.h"

namespace orvex::tool_detail {

using json::Value;

namespace {

Value* mutable_member(Value& object, std::string_view key) {
  return object.is_object() ? object.as_object().find(key) : nullptr;
}

// The array at "/agentRun/steps", when there is one.
const json::Array* steps_of(const Value& block) {
  const Value* run = block.find("agentRun");
  const Value* steps = run ? run->find("steps") : nullptr;
  return steps ? steps->if_array() : nullptr;
}
json::Array* steps_of(Value& block) {
  Value* run = mutable_member(block, "agentRun");
  Value* steps = run ? mutable_member(*run, "steps") : nullptr;
  return steps && steps->is_array() ? &steps->as_array() : nullptr;
}

// The limit counts bytes and is inclusive: a detail of 512 bytes stays, one of 513 is replaced by
// the marker.
void omit_in(Value& holder) {
  Value* detail = mutable_member(holder, "detail");
  if (!detail || !detail->is_string() || detail->as_string().size() <= kToolDetailInlineMax) return;
  // The detail pointer refers into the object and must not be used after this erase.
  holder.as_object().erase("detail");
  holder.as_object().set("detailOmitted", Value(true));
}

// Whether a holder (tool object or step) needs its detail restored.
bool needs_work(const Value& holder, const Value* stored) {
  if (!holder.is_object()) return false;
  bool has_detail = holder.find("detail") != nullptr;
  // A detail next to a marker means the sender supplied the text itself, so only the stale marker
  // has to go.
  if (has_detail && holder.find("detailOmitted")) return true;
  return !has_detail && stored && stored->find("detail");
}

// Copies a missing detail from the stored holder and drops the marker
// wherever a detail is present.
void restore_in(Value& holder, const Value* stored) {
  // A detail already in the holder wins over the stored one, so an edited text is not overwritten.
  // If neither side has one, the marker stays.
  if (!holder.is_object() || !stored) return;
  auto& object = holder.as_object();
  if (!object.contains("detail")) {
    if (const Value* detail = stored->find("detail")) object.set("detail", *detail);
  }
  if (object.contains("detail")) object.erase("detailOmitted");
}

// Gives the first step with that id, or null when the id is missing or not a string; the result
// points into the given array.
const Value* step_with_id(const json::Array* steps, const Value* id) {
  if (!steps || !id || !id->is_string()) return nullptr;
  for (const auto& step : *steps) {
    const Value* sid = step.find("id");
    if (sid && *sid == *id) return &step;
  }
  return nullptr;
}

// Any detail counts here, whatever its length or type, in the tool or in a single step.
bool carries_detail(const Value& block) {
  const Value* tool = block.find("tool");
  if (tool && tool->find("detail")) return true;
  const json::Array* steps = steps_of(block);
  if (!steps) return false;
  for (const auto& step : *steps)
    if (step.find("detail")) return true;
  return false;
}

}  // namespace

void omit_large_tool_details(Value& blocks) {
  if (!blocks.is_array()) return;
  for (auto& block : blocks.as_array()) {
    if (Value* tool = mutable_member(block, "tool")) omit_in(*tool);
    if (json::Array* steps = steps_of(block)) {
      for (auto& step : *steps) omit_in(step);
    }
  }
}

bool restore_omitted_tool_details(const Value& stored_blocks, Value& blocks) {
  if (!blocks.is_array() || !stored_blocks.is_array()) return false;
  // Keys and pointers refer into stored_blocks, which must stay unchanged while the map is in use.
  std::map<std::string_view, const Value*> stored_by_id;
  // Only blocks that carry a detail are twins; of two with one id, the later.
  for (const auto& block : stored_blocks.as_array()) {
    const std::string* id = block.find("id") ? block.find("id")->if_string() : nullptr;
    // A stored block without details never displaces an earlier one that has them: with two blocks
    // of id "a", the first with a detail and the second without, the first is used.
    if (id && carries_detail(block)) stored_by_id.insert_or_assign(*id, &block);
  }
  bool changed = false;
  for (auto& block : blocks.as_array()) {
    const Value* id = block.find("id");
    if (!id || !id->is_string()) continue;
    auto found = stored_by_id.find(id->as_string());
    if (found == stored_by_id.end()) continue;
    const Value& stored = *found->second;
    const Value* stored_tool = stored.find("tool");
    const json::Array* stored_steps = steps_of(stored);
    Value* tool = mutable_member(block, "tool");
    json::Array* steps = steps_of(block);
    // This pass only looks, so a block that needs nothing is left untouched and does not count as
    // a change.
    bool work = tool && needs_work(*tool, stored_tool);
    if (!work && steps) {
      for (const auto& step : *steps) {
        if (needs_work(step, step_with_id(stored_steps, step.find("id")))) {
          work = true;
          break;
        }
      }
    }
    if (!work) continue;
    changed = true;
    if (tool) restore_in(*tool, stored_tool);
    if (steps) {
      // Steps are paired by id and not by position, so added or reordered steps still receive
      // their own detail.
      for (auto& step : *steps) restore_in(step, step_with_id(stored_steps, step.find("id")));
    }
  }
  return changed;
}

Result<std::optional<std::string>> tool_detail_read_block(sqlite::Connection& conn, const std::string& session_id,
                                                          const std::string& block_id,
                                                          const std::optional<std::string>& step_id) {
  // SQLite unpacks the transcript, so only the one matching block is parsed here and not the whole
  // conversation.
  auto stmt = TRY(conn.prepare(
      "SELECT block.value FROM sessions, json_each(sessions.blocks_json) AS block "
      "WHERE sessions.id = ?1 AND json_extract(block.value, '$.id') = ?2 LIMIT 1"));
  TRY_STATUS(stmt.bind_all(session_id, block_id));
  if (!TRY(stmt.step())) return std::optional<std::string>();
  auto block = json::parse(stmt.raw_text(0));
  // A block that does not parse is reported as having no detail, whereas a failing query is an
  // error.
  if (!block.ok()) return std::optional<std::string>();
  const Value* holder = nullptr;
  if (!step_id) {
    holder = block->find("tool");
  } else {
    Value wanted(*step_id);
    // With a step id only the steps are searched; an unknown step gives nothing and does not fall
    // back to the tool's detail.
    holder = step_with_id(steps_of(std::as_const(*block)), &wanted);
  }
  const Value* detail = holder ? holder->find("detail") : nullptr;
  if (!detail || !detail->is_string()) return std::optional<std::string>();
  // The text is copied out because holder and detail point into the parsed block, which ends with
  // this call.
  return std::optional<std::string>(detail->as_string());
}

}  // namespace orvex::tool_detail
