// Automation records: the stored automation, the upsert argument, a trigger,
// an event claim, a run and the pair the claim and recovery commands return.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

// One condition that starts an automation. In JSON only `kind` is required; the other fields are
// marked `json::defaulted`, so {"kind":"github"} reads. A trigger made in code without setting
// anything stands for weekdays at 09:00 by anyone, but its `kind` is empty and has to be set.
struct AutomationTrigger {
  std::string id;
  std::string kind;  // "time", "jira", "github", "linear", "gitlab", "azuredevops"
  // In a trigger made by legacy_trigger this is the schedule kind when the automation names no
  // event, for example "daily".
  std::string event;
  std::string schedule_kind = "weekdays";
  std::int64_t minute = 0;
  std::string time = "09:00";
  // Starts at 1, whereas `AutomationFields::day_of_week` starts at 0. legacy_trigger copies the
  // automation's value over this one, a 0 included.
  std::int64_t day_of_week = 1;
  std::string cron;
  // legacy_trigger leaves `repos`, `repo` and `branch` empty, which stands for no filter.
  std::vector<std::string> repos;
  std::string repo;
  std::string branch;
  // "anyone" puts no limit on who caused the event; legacy_trigger sets the same word outright
  // instead of relying on this initialiser.
  std::string actor = "anyone";
};
ORVEX_JSON_RECORD(AutomationTrigger,
    json::field("id", &AutomationTrigger::id, json::defaulted),
    json::field("kind", &AutomationTrigger::kind),
    json::field("event", &AutomationTrigger::event, json::defaulted),
    json::field("scheduleKind", &AutomationTrigger::schedule_kind, json::defaulted),
    json::field("minute", &AutomationTrigger::minute, json::defaulted),
    json::field("time", &AutomationTrigger::time, json::defaulted),
    json::field("dayOfWeek", &AutomationTrigger::day_of_week, json::defaulted),
    json::field("cron", &AutomationTrigger::cron, json::defaulted),
    json::field("repos", &AutomationTrigger::repos, json::defaulted),
    json::field("repo", &AutomationTrigger::repo, json::defaulted),
    json::field("branch", &AutomationTrigger::branch, json::defaulted),
    json::field("actor", &AutomationTrigger::actor, json::defaulted));

// The fields the caller controls; `Automation` adds what the store keeps.
struct AutomationFields {
  // Also the stem of the legacy trigger's id: automation "a1" gets the trigger "a1:legacy", so a
  // changed id changes that one too.
  std::string id;
  std::string name;
  std::string prompt;
  std::string harness;
  std::string model;
  std::map<std::string, std::string> model_settings;
  std::string cwd;
  // Plain text, so the type itself does not refuse a word outside this list; the same goes for
  // `schedule_kind` below.
  std::string workspace_mode;  // "current", "existing", "worktree"
  std::string worktree_cwd;
  std::string session_folder_id;
  bool reuse_session = false;
  bool operator_mode = false;
  std::string runtime_mode;
  // From here to `cron` is the single-trigger form. effective_triggers turns to it only when
  // `triggers` is absent. Even with `triggers` present, `scheduleKind`, `minute`, `time` and
  // `dayOfWeek` remain required in the JSON of both derived types.
  std::string trigger_kind = "time";
  std::string trigger_event;
  std::string schedule_kind;  // "hourly", "daily", "weekdays", "weekly", "custom"
  std::int64_t minute = 0;
  std::string time;
  std::int64_t day_of_week = 0;
  std::string cron;
  // Absent and empty mean different things. Absent gives the one legacy trigger built from the
  // fields above; a present but empty list gives no triggers at all, so replacing one by the other
  // changes when the automation runs.
  std::optional<std::vector<AutomationTrigger>> triggers;
  std::int64_t missed_run_grace_minutes = 0;
  bool enabled = true;
  // Belongs to the caller's fields and is required in an upsert, so the sender of an upsert
  // supplies the next run time.
  std::int64_t next_run_at = 0;
};

// Adds no members. It is a type of its own so that the same fields can have other JSON rules than
// in Automation: here `reuseSession` and `enabled` may be left out.
struct AutomationUpsert : AutomationFields {};
// The class and value type are spelled out because the members are inherited:
// `&AutomationUpsert::id` has the type `std::string AutomationFields::*`, from which deduction
// would pick the base class. Naming them makes the pointer convert to a member of the derived
// type. A field added to AutomationFields has to be entered both here and in Automation's list, or
// one form will drop it.
ORVEX_JSON_RECORD(AutomationUpsert,
    json::field<AutomationUpsert, std::string>("id", &AutomationUpsert::id),
    json::field<AutomationUpsert, std::string>("name", &AutomationUpsert::name),
    json::field<AutomationUpsert, std::string>("prompt", &AutomationUpsert::prompt),
    json::field<AutomationUpsert, std::string>("harness", &AutomationUpsert::harness),
    json::field<AutomationUpsert, std::string>("model", &AutomationUpsert::model),
    json::field<AutomationUpsert, std::map<std::string, std::string>>(
        "modelSettings", &AutomationUpsert::model_settings, json::defaulted),
    json::field<AutomationUpsert, std::string>("cwd", &AutomationUpsert::cwd),
    json::field<AutomationUpsert, std::string>("workspaceMode", &AutomationUpsert::workspace_mode),
    json::field<AutomationUpsert, std::string>("worktreeCwd", &AutomationUpsert::worktree_cwd, json::defaulted),
    json::field<AutomationUpsert, std::string>("sessionFolderId", &AutomationUpsert::session_folder_id,
                                               json::defaulted),
    json::field<AutomationUpsert, bool>("reuseSession", &AutomationUpsert::reuse_session, json::defaulted),
    json::field<AutomationUpsert, bool>("operatorMode", &AutomationUpsert::operator_mode, json::defaulted),
    json::field<AutomationUpsert, std::string>("runtimeMode", &AutomationUpsert::runtime_mode),
    json::field<AutomationUpsert, std::string>("triggerKind", &AutomationUpsert::trigger_kind, json::defaulted),
    json::field<AutomationUpsert, std::string>("triggerEvent", &AutomationUpsert::trigger_event, json::defaulted),
    json::field<AutomationUpsert, std::string>("scheduleKind", &AutomationUpsert::schedule_kind),
    json::field<AutomationUpsert, std::int64_t>("minute", &AutomationUpsert::minute),
    json::field<AutomationUpsert, std::string>("time", &AutomationUpsert::time),
    json::field<AutomationUpsert, std::int64_t>("dayOfWeek", &AutomationUpsert::day_of_week),
    json::field<AutomationUpsert, std::string>("cron", &AutomationUpsert::cron, json::defaulted),
    json::field<AutomationUpsert, std::optional<std::vector<AutomationTrigger>>>(
        "triggers", &AutomationUpsert::triggers, json::defaulted),
    json::field<AutomationUpsert, std::int64_t>("missedRunGraceMinutes", &AutomationUpsert::missed_run_grace_minutes),
    json::field<AutomationUpsert, bool>("enabled", &AutomationUpsert::enabled, json::defaulted),
    json::field<AutomationUpsert, std::int64_t>("nextRunAt", &AutomationUpsert::next_run_at));

// The trigger an automation without `triggers` runs by, made from its
// single-trigger fields: id "{id}:legacy", the event (or, when empty, the
// schedule kind), no repository filter and every actor.
AutomationTrigger legacy_trigger(const AutomationFields& automation);

// The automation's triggers, or its legacy trigger when it has none.
std::vector<AutomationTrigger> effective_triggers(const AutomationFields& automation);

// One inbox event claimed for one automation (the argument of the claim
// command); every field is required.
struct AutomationEventClaim {
  // The claim's fields reappear under the same names in AutomationRun. There the event fields and
  // the prompt are optional, while here each must be given.
  std::string event_key;
  std::string event_kind;
  std::string event;
  // The 0 matters only for a claim made in code; a JSON claim without `scheduledFor` does not
  // read.
  std::int64_t scheduled_for = 0;
  // The prompt that goes with this one event, held apart from the automation's own `prompt`.
  std::string prompt;
};
ORVEX_JSON_RECORD(AutomationEventClaim,
    json::field("eventKey", &AutomationEventClaim::event_key),
    json::field("eventKind", &AutomationEventClaim::event_kind),
    json::field("event", &AutomationEventClaim::event),
    json::field("scheduledFor", &AutomationEventClaim::scheduled_for),
    json::field("prompt", &AutomationEventClaim::prompt));

// The six members below have no counterpart in AutomationUpsert, so an upsert carries no run
// history and no record times. Code that turns an upsert into an Automation must take them from
// elsewhere, or they fall back to absent and 0.
struct Automation : AutomationFields {
  // This and the next three describe the latest run and are left out of the JSON when absent. An
  // automation without a run so far thus has no such keys, rather than a time of 0 or an empty
  // status.
  std::optional<std::int64_t> last_run_at;
  std::optional<std::string> last_run_status;
  std::optional<std::string> last_run_error;
  std::optional<std::string> last_session_id;
  // The two record times are plain numbers and always written, so a 0 would show up in the JSON as
  // a real value.
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};
// The stored form: `reuseSession` and `enabled` are required here. An
// absent `triggers` is written as null.
ORVEX_JSON_RECORD(Automation,
    json::field<Automation, std::string>("id", &Automation::id),
    json::field<Automation, std::string>("name", &Automation::name),
    json::field<Automation, std::string>("prompt", &Automation::prompt),
    json::field<Automation, std::string>("harness", &Automation::harness),
    json::field<Automation, std::string>("model", &Automation::model),
    json::field<Automation, std::map<std::string, std::string>>("modelSettings", &Automation::model_settings,
                                                                json::defaulted),
    json::field<Automation, std::string>("cwd", &Automation::cwd),
    json::field<Automation, std::string>("workspaceMode", &Automation::workspace_mode),
    json::field<Automation, std::string>("worktreeCwd", &Automation::worktree_cwd, json::defaulted),
    json::field<Automation, std::string>("sessionFolderId", &Automation::session_folder_id, json::defaulted),
    json::field<Automation, bool>("reuseSession", &Automation::reuse_session),
    json::field<Automation, bool>("operatorMode", &Automation::operator_mode, json::defaulted),
    json::field<Automation, std::string>("runtimeMode", &Automation::runtime_mode),
    json::field<Automation, std::string>("triggerKind", &Automation::trigger_kind, json::defaulted),
    json::field<Automation, std::string>("triggerEvent", &Automation::trigger_event, json::defaulted),
    json::field<Automation, std::string>("scheduleKind", &Automation::schedule_kind),
    json::field<Automation, std::int64_t>("minute", &Automation::minute),
    json::field<Automation, std::string>("time", &Automation::time),
    json::field<Automation, std::int64_t>("dayOfWeek", &Automation::day_of_week),
    json::field<Automation, std::string>("cron", &Automation::cron, json::defaulted),
    json::field<Automation, std::optional<std::vector<AutomationTrigger>>>("triggers", &Automation::triggers,
                                                                           json::defaulted),
    json::field<Automation, std::int64_t>("missedRunGraceMinutes", &Automation::missed_run_grace_minutes),
    json::field<Automation, bool>("enabled", &Automation::enabled),
    json::field<Automation, std::int64_t>("nextRunAt", &Automation::next_run_at),
    json::field("lastRunAt", &Automation::last_run_at, json::omit_absent),
    json::field("lastRunStatus", &Automation::last_run_status, json::omit_absent),
    json::field("lastRunError", &Automation::last_run_error, json::omit_absent),
    json::field("lastSessionId", &Automation::last_session_id, json::omit_absent),
    json::field("createdAt", &Automation::created_at),
    json::field("updatedAt", &Automation::updated_at));

// One run of an automation, tied to it by `automation_id` alone; the automation's name and
// settings are not copied in.
struct AutomationRun {
  std::string id;
  std::string automation_id;
  // A word for how the run came about, not an AutomationTrigger or its id.
  std::string trigger;  // "manual", "scheduled", "event"
  std::int64_t scheduled_for = 0;
  std::int64_t created_at = 0;
  // Absent rather than 0 until there is a time to give, so a run that has not started, or not
  // finished, can be told by the missing key.
  std::optional<std::int64_t> started_at;
  std::optional<std::int64_t> completed_at;
  std::string status;  // "pending", "running", "succeeded", "failed", "skipped", "cancelled"
  std::optional<std::string> session_id;
  std::optional<std::string> error;
  // These four are for runs made from an event; others can leave them absent, and the JSON then
  // has no such keys. A field added later belongs after them in the list below, also marked
  // `json::defaulted`: put earlier, it would shift the positions in the array form and stored runs
  // would be misread.
  std::optional<std::string> event_key;
  std::optional<std::string> event_kind;
  std::optional<std::string> event;
  std::optional<std::string> prompt;
};
// The event fields may be left off the end of the array form, so runs stored
// before they existed still read.
ORVEX_JSON_RECORD(AutomationRun,
    json::field("id", &AutomationRun::id),
    json::field("automationId", &AutomationRun::automation_id),
    json::field("trigger", &AutomationRun::trigger),
    json::field("scheduledFor", &AutomationRun::scheduled_for),
    json::field("createdAt", &AutomationRun::created_at),
    json::field("startedAt", &AutomationRun::started_at, json::omit_absent),
    json::field("completedAt", &AutomationRun::completed_at, json::omit_absent),
    json::field("status", &AutomationRun::status),
    json::field("sessionId", &AutomationRun::session_id, json::omit_absent),
    json::field("error", &AutomationRun::error, json::omit_absent),
    json::field("eventKey", &AutomationRun::event_key, json::defaulted | json::omit_absent),
    json::field("eventKind", &AutomationRun::event_kind, json::defaulted | json::omit_absent),
    json::field("event", &AutomationRun::event, json::defaulted | json::omit_absent),
    json::field("prompt", &AutomationRun::prompt, json::defaulted | json::omit_absent));

// An automation together with one of its runs. Both halves have `id` and `createdAt`, so they are
// written as two nested objects; a flat one would have clashing keys. The type does not check that
// `run.automation_id` equals `automation.id`, which is up to the code that pairs them.
struct AutomationWithRun {
  Automation automation;
  AutomationRun run;
};
ORVEX_JSON_RECORD(AutomationWithRun,
    json::field("automation", &AutomationWithRun::automation),
    json::field("run", &AutomationWithRun::run));

}  // namespace orvex::records
