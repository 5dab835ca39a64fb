// Deleting a conversation with everything the store keeps under its id, and
// releasing the orchestration ties it takes part in.
#include <algorithm>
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

// Stored as the run's `error` when deleting a worker stops its lead's run.
constexpr const char* kWorkerDeletedError = "A worker conversation was deleted. Start a new run to continue.";

// An element that is not an object, or whose `sessionId` is not text, matches no session.
bool names_session(const Json& element, const std::string& session_id) {
  const std::string* id = text_member(element, "sessionId");
  return id && *id == session_id;
}

// Parses stored JSON the way the storage layer converts a text column.
Result<Json> parse_stored(std::string_view text) {
  auto value = parse_json_value(text);
  if (!value.ok()) return make_error(sqlite::conversion_error(SQLITE_TEXT, 0, value.error()));
  return value;
}

}  // namespace

// Has to run before the session's tasks are erased, since the ids are read from those tasks. A
// task without a text `id` is skipped here, though json_array_remove_session still removes it.
std::vector<std::string> collect_ids_for_session(const Json& tasks, const std::string& session_id) {
  std::vector<std::string> ids;
  if (!tasks.is_array()) return ids;
  for (const auto& task : tasks.as_array()) {
    if (!names_session(task, session_id)) continue;
    if (const std::string* id = text_member(task, "id")) ids.push_back(*id);
  }
  return ids;
}

// Returns how many elements went, so the caller can tell whether its JSON changed. Anything but an
// array counts as 0.
size_t json_array_remove_session(Json& array, const std::string& session_id) {
  if (!array.is_array()) return 0;
  auto& items = array.as_array();
  size_t before = items.size();
  std::erase_if(items, [&](const Json& element) { return names_session(element, session_id); });
  return before - items.size();
}

// Erases exact text matches, repeats included. Elements that are not strings stay.
void json_array_remove_strings(Json& array, const std::vector<std::string>& texts) {
  if (!array.is_array()) return;
  std::erase_if(array.as_array(), [&](const Json& element) {
    return element.is_string() && std::find(texts.begin(), texts.end(), element.as_string()) != texts.end();
  });
}

namespace {

// Takes the deleted worker's tasks out of its lead's run and stops the run.
Status release_from_lead(sqlite::Connection& conn, const std::string& lead_id, const std::string& session_id) {
  // A lead without a stored run skips this part and goes on to its sidebar summary below.
  if (auto state_text = TRY(orchestration_run_state(conn, lead_id))) {
    Json state = TRY(parse_stored(*state_text));
    Json* tasks = member(state, "tasks");
    if (tasks && tasks->is_array()) {
      auto removed_ids = collect_ids_for_session(*tasks, session_id);
      // With no task of this worker in the run, the stored state stays as it is: nothing is
      // cancelled and the run keeps its status.
      if (json_array_remove_session(*tasks, session_id) > 0) {
        // Applies to the tasks that remain. If the deleted worker had t1, a queued t2 with
        // `dependsOn` [t1, t3] ends with [t3], cancelled, not accepted and marked delivered. A
        // task in any other status keeps its fields and loses only the dependency.
        for (auto& task : tasks->as_array()) {
          if (!task.is_object()) continue;
          if (Json* depends = member(task, "dependsOn"); depends && depends->is_array()) {
            json_array_remove_strings(*depends, removed_ids);
          }
          const std::string* status = text_member(task, "status");
          if (status && (*status == "running" || *status == "queued" || *status == "cancelling")) {
            auto& object = task.as_object();
            object.set("status", Json("cancelled"));
            object.set("accepted", Json(false));
            object.set("delivered", Json(true));
          }
        }
        // `state` is an object here, because member() finds `tasks` only in an object.
        auto& object = state.as_object();
        const std::string* run_status = text_member(state, "status");
        if (run_status && (*run_status == "active" || *run_status == "paused")) {
          object.set("status", Json("stopped"));
          object.set("error", Json(kWorkerDeletedError));
        }
        // Pending requests are emptied even when the run was neither active nor paused.
        object.set("requests", Json(json::Object()));
        TRY_STATUS(conn.execute("UPDATE orchestration_runs SET state = ?1 WHERE lead_id = ?2", compact_json(state),
                                lead_id));
        TRY_STATUS(orchestration_refresh_sidebar(conn, lead_id, state));
      }
    }
  }
  // Read after the refresh above, so this edits the newest summary. It also covers a lead that has
  // a sidebar row but no run, or a run in which the worker had no task.
  if (auto summary = TRY(orchestration_sidebar_summary(conn, lead_id))) {
    if (Json* tasks = member(*summary, "tasks")) json_array_remove_session(*tasks, session_id);
    TRY_STATUS(conn.execute("UPDATE orchestration_sidebar SET summary = ?1 WHERE lead_id = ?2", compact_json(*summary),
                            lead_id));
  }
  return ok_status();
}

// Must run inside the caller's transaction, as it changes several tables one after another. The
// lead of this session and its own workers are both looked up through `orchestration_workers`, so
// those lookups come before that table's rows are deleted.
Status delete_rows(sqlite::Connection& conn, const std::string& session_id) {
  auto own_lead = TRY(orchestration_lead_of_worker(conn, session_id));

  // Its workers' transcripts stop naming it.
  std::vector<std::pair<std::string, std::string>> workers;
  {
    // All rows are copied out before the updates start, because SQLite does not define whether a
    // running SELECT sees rows that the same connection changes meanwhile.
    auto stmt = TRY(conn.prepare(
        "SELECT id, blocks_json FROM sessions WHERE id IN "
        "(SELECT session_id FROM orchestration_workers WHERE lead_id = ?1)"));
    TRY_STATUS(stmt.bind(1, session_id));
    while (TRY(stmt.step())) workers.emplace_back(TRY(stmt.text(0)), TRY(stmt.text(1)));
  }
  for (const auto& [worker_id, blocks_text] : workers) {
    Json blocks = TRY(parse_stored(blocks_text));
    if (blocks.is_array()) {
      for (auto& block : blocks.as_array()) {
        // Only blocks that name this session lose the key. The block itself stays, and so does a
        // link to another lead.
        const std::string* lead = text_member(block, "orchestrationLeadId");
        if (lead && *lead == session_id) block.as_object().erase("orchestrationLeadId");
      }
    }
    TRY_STATUS(conn.execute("UPDATE sessions SET blocks_json = ?1 WHERE id = ?2", compact_json(blocks), worker_id));
  }

  TRY_STATUS(conn.execute("DELETE FROM orchestration_runs WHERE lead_id = ?1", session_id));
  TRY_STATUS(conn.execute("DELETE FROM orchestration_sidebar WHERE lead_id = ?1", session_id));
  // A session listed as its own lead needs no release: its run and sidebar rows were deleted just
  // above.
  if (own_lead && *own_lead != session_id) TRY_STATUS(release_from_lead(conn, *own_lead, session_id));
  // Removes the session's row as a worker and the rows of its own workers. Those workers'
  // conversations are kept, and without a row here kSavedListConditions no longer leaves them out.
  TRY_STATUS(conn.execute("DELETE FROM orchestration_workers WHERE session_id = ?1 OR lead_id = ?1", session_id));
  TRY_STATUS(session_metadata::session_metadata_store_delete(conn, session_id));
  TRY_STATUS(session_panel::session_panel_store_delete(conn, session_id));
  return conn.execute("DELETE FROM sessions WHERE id = ?1", session_id);
}

}  // namespace

// Rows go first and image files after, so a failed database step returns before any file is
// touched. `image_paths` starts with the caller's paths and gains those found in the blocks and in
// the transcript.
Status SessionStore::delete_session(framework::EventEmitter* events, const std::filesystem::path& app_data_dir,
                                    const std::string& session_id, std::vector<std::string> image_paths) {
  TRY_STATUS(check_store_id(session_id, "session"));
  TRY_STATUS(with_writer([&](sqlite::Connection& conn) -> Status {
    // A conversation that cannot be loaded only adds no paths from its blocks; the deletion goes
    // on. An error from the transcript query below does end it.
    if (auto loaded = load_session(conn, session_id, true); loaded.ok() && loaded->has_value()) {
      const Json& blocks = (*loaded)->blocks;
      if (blocks.is_array()) {
        for (const auto& block : blocks.as_array()) {
          const std::string* role = text_member(block, "role");
          // A path counts only on a block whose role is `image`; an `image` member under another
          // role is ignored.
          const Json* image = block.find("image");
          const std::string* path = image ? text_member(*image, "path") : nullptr;
          if (role && *role == "image" && path) image_paths.push_back(*path);
        }
      }
    }
    auto orvo_paths = TRY(orvo_transcript::orvo_transcript_image_paths_query(conn, session_id));
    image_paths.insert(image_paths.end(), orvo_paths.begin(), orvo_paths.end());
    return sqlite::in_transaction(conn, [&] { return delete_rows(conn, session_id); });
  }));
  if (!image_paths.empty()) {
    // The rows are already gone at this point, so a cleanup error is only printed and the call
    // still succeeds.
    auto cleaned = artifacts::delete_generated_image_files(app_data_dir, image_paths);
    if (!cleaned.ok()) std::cerr << "Generated image cleanup will need a retry: " << cleaned.error() << std::endl;
  }
  if (events) events->emit("orvex:reminders-changed", "null");
  return ok_status();
}

}  // namespace orvex::session_store
