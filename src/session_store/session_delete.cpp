// Deleting a conversation with everything the store keeps under its id, and
// releasing the orchestration ties it takes part in.
#include <iostream>

#include "artifacts/generated_images.h"
#include "framework/events.h"
#include "orvo_transcript/orvo_transcript_queries.h"
#include "session_metadata/session_metadata_store.h"
#include "session_panel/session_panel_store.h"
#include "session_store/orchestration.h"
#include "session_store/session_store.h"

namespace orvex::session_store {

namespace {

constexpr const char* kWorkerDeletedError = "A worker conversation was deleted. Start a new run to continue.";

bool names_session(const Json& element, const std::string& session_id) {
  if (!element.is_object()) return false;
  auto it = element.find("sessionId");
  return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == session_id;
}

// Parses stored JSON the way the storage layer converts a text column.
Result<Json> parse_stored(std::string_view text) {
  auto value = parse_json_value(text);
  if (!value.ok()) return make_error(sqlite::conversion_error(SQLITE_TEXT, 0, value.error()));
  return value;
}

}  // namespace

std::vector<std::string> collect_ids_for_session(const Json& tasks, const std::string& session_id) {
  std::vector<std::string> ids;
  if (!tasks.is_array()) return ids;
  for (const auto& task : tasks) {
    if (!names_session(task, session_id)) continue;
    auto id = task.find("id");
    if (id != task.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

size_t json_array_remove_session(Json& array, const std::string& session_id) {
  if (!array.is_array()) return 0;
  Json kept = Json::array();
  size_t removed = 0;
  for (auto& element : array) {
    if (names_session(element, session_id)) {
      ++removed;
    } else {
      kept.push_back(std::move(element));
    }
  }
  array = std::move(kept);
  return removed;
}

void json_array_remove_strings(Json& array, const std::vector<std::string>& texts) {
  if (!array.is_array()) return;
  Json kept = Json::array();
  for (auto& element : array) {
    bool drop = element.is_string() &&
                std::find(texts.begin(), texts.end(), element.get_ref<const std::string&>()) != texts.end();
    if (!drop) kept.push_back(std::move(element));
  }
  array = std::move(kept);
}

namespace {

// Takes the deleted worker's tasks out of its lead's run and stops the run.
Status release_from_lead(sqlite::Connection& conn, const std::string& lead_id, const std::string& session_id) {
  if (auto state_text = TRY(orchestration_run_state(conn, lead_id))) {
    Json state = TRY(parse_stored(*state_text));
    auto tasks = state.is_object() ? state.find("tasks") : state.end();
    if (state.is_object() && tasks != state.end() && tasks->is_array()) {
      auto removed_ids = collect_ids_for_session(*tasks, session_id);
      if (json_array_remove_session(*tasks, session_id) > 0) {
        for (auto& task : *tasks) {
          if (!task.is_object()) continue;
          if (auto depends = task.find("dependsOn"); depends != task.end() && depends->is_array()) {
            json_array_remove_strings(*depends, removed_ids);
          }
          auto status = task.find("status");
          if (status != task.end() && status->is_string()) {
            const auto& s = status->get_ref<const std::string&>();
            if (s == "running" || s == "queued" || s == "cancelling") {
              task["status"] = "cancelled";
              task["accepted"] = false;
              task["delivered"] = true;
            }
          }
        }
        auto run_status = state.find("status");
        if (run_status != state.end() && run_status->is_string() &&
            (*run_status == "active" || *run_status == "paused")) {
          state["status"] = "stopped";
          state["error"] = kWorkerDeletedError;
        }
        state["requests"] = Json::object();
        TRY_STATUS(conn.execute("UPDATE orchestration_runs SET state = ?1 WHERE lead_id = ?2", compact_json(state),
                                lead_id));
        TRY_STATUS(orchestration_refresh_sidebar(conn, lead_id, state));
      }
    }
  }
  if (auto summary = TRY(orchestration_sidebar_summary(conn, lead_id))) {
    if (summary->is_object()) {
      if (auto tasks = summary->find("tasks"); tasks != summary->end()) json_array_remove_session(*tasks, session_id);
    }
    TRY_STATUS(conn.execute("UPDATE orchestration_sidebar SET summary = ?1 WHERE lead_id = ?2", compact_json(*summary),
                            lead_id));
  }
  return ok_status();
}

Status delete_rows(sqlite::Connection& conn, const std::string& session_id) {
  auto own_lead = TRY(orchestration_lead_of_worker(conn, session_id));

  // Its workers' transcripts stop naming it.
  std::vector<std::pair<std::string, std::string>> workers;
  {
    auto stmt = TRY(conn.prepare(
        "SELECT id, blocks_json FROM sessions WHERE id IN "
        "(SELECT session_id FROM orchestration_workers WHERE lead_id = ?1)"));
    TRY_STATUS(stmt.bind(1, session_id));
    while (TRY(stmt.step())) workers.emplace_back(TRY(stmt.text(0)), TRY(stmt.text(1)));
  }
  for (const auto& [worker_id, blocks_text] : workers) {
    Json blocks = TRY(parse_stored(blocks_text));
    if (blocks.is_array()) {
      for (auto& block : blocks) {
        if (!block.is_object()) continue;
        auto lead = block.find("orchestrationLeadId");
        if (lead != block.end() && lead->is_string() && lead->get_ref<const std::string&>() == session_id) {
          block.erase(lead);
        }
      }
    }
    TRY_STATUS(conn.execute("UPDATE sessions SET blocks_json = ?1 WHERE id = ?2", compact_json(blocks), worker_id));
  }

  TRY_STATUS(conn.execute("DELETE FROM orchestration_runs WHERE lead_id = ?1", session_id));
  TRY_STATUS(conn.execute("DELETE FROM orchestration_sidebar WHERE lead_id = ?1", session_id));
  if (own_lead && *own_lead != session_id) TRY_STATUS(release_from_lead(conn, *own_lead, session_id));
  TRY_STATUS(conn.execute("DELETE FROM orchestration_workers WHERE session_id = ?1 OR lead_id = ?1", session_id));
  TRY_STATUS(session_metadata::session_metadata_store_delete(conn, session_id));
  TRY_STATUS(session_panel::session_panel_store_delete(conn, session_id));
  return conn.execute("DELETE FROM sessions WHERE id = ?1", session_id);
}

}  // namespace

Status SessionStore::delete_session(framework::EventEmitter* events, const std::filesystem::path& app_data_dir,
                                    const std::string& session_id, std::vector<std::string> image_paths) {
  TRY_STATUS(check_store_id(session_id, "session"));
  TRY_STATUS(with_writer([&](sqlite::Connection& conn) -> Status {
    if (auto loaded = load_session(conn, session_id, true); loaded.ok() && loaded->has_value()) {
      const Json& blocks = (*loaded)->blocks;
      if (blocks.is_array()) {
        for (const auto& block : blocks) {
          if (!block.is_object()) continue;
          auto role = block.find("role");
          if (role == block.end() || !role->is_string() || *role != "image") continue;
          auto image = block.find("image");
          if (image == block.end() || !image->is_object()) continue;
          auto path = image->find("path");
          if (path != image->end() && path->is_string()) image_paths.push_back(path->get<std::string>());
        }
      }
    }
    auto orvo_paths = TRY(orvo_transcript::orvo_transcript_image_paths_query(conn, session_id));
    image_paths.insert(image_paths.end(), orvo_paths.begin(), orvo_paths.end());
    return sqlite::in_transaction(conn, [&] { return delete_rows(conn, session_id); });
  }));
  if (!image_paths.empty()) {
    auto cleaned = artifacts::delete_generated_image_files(app_data_dir, image_paths);
    if (!cleaned.ok()) std::cerr << "Generated image cleanup will need a retry: " << cleaned.error() << std::endl;
  }
  if (events) events->emit("orvex:reminders-changed", "null");
  return ok_status();
}

}  // namespace orvex::session_store
