// The full list of the program's webview commands: name, owning subsystem,
// mode, calling-window use and JSON argument keys in reading order with their
// types. The dispatcher's registrations are checked against it, and the front
// end's command types are generated from it (tools/command_types.cpp).
// Sorted by name.
#include "commands/command_table.h"

#include <array>

namespace orvex::commands {

namespace {

// Shared by the rows of commands that take no arguments. It has length 1 because standard C++ has
// no zero-length arrays, and those rows pair it with a count of 0, so the blank entry is never
// part of their span. A row written with count 1 here would describe an argument whose key is the
// empty string.
constexpr ArgSpec kNoArgs[1] = {{"", false, ArgType::String, ""}};

// Each k_ array is named after its command and is tied to it by the row in kTable that points here
// with a hand-written length. An entry holds the JSON key, a bool, the value type and a type name;
// the name is filled in for Record, RecordArray and Enum and is empty for the other types. The
// arrays have static storage, so the spans built on them stay valid for the whole run.
constexpr ArgSpec k_activity_agent_configure[] = {{"enabled", false, ArgType::Bool, ""}, {"tzOffsetMin", false, ArgType::I64, ""}};
// Key and type are all that an entry says about a value. Nothing here puts start before end or
// names their unit, so a reversed range such as start 200, end 100 still matches this description.
constexpr ArgSpec k_activity_list[] = {{"start", false, ArgType::I64, ""}, {"end", false, ArgType::I64, ""}};
// The row for this array says 5. If a sixth key were added here and the row left alone, the span
// would still end at tzOffsetMin and the new key would not show up in the table; nothing at
// compile time compares the two numbers.
constexpr ArgSpec k_activity_period_summarize[] = {{"key", false, ArgType::String, ""}, {"label", false, ArgType::String, ""}, {"start", false, ArgType::I64, ""}, {"end", false, ArgType::I64, ""}, {"tzOffsetMin", false, ArgType::I64, ""}};
// Shares the key name with activity_period_summarize but carries neither label nor range, so the
// string alone has to identify the period.
constexpr ArgSpec k_activity_period_summary[] = {{"key", false, ArgType::String, ""}};
// Same keys as activity_list and activity_watch_summary. The three arrays are separate so that one
// command can gain a key without the others changing.
constexpr ArgSpec k_activity_phone_summary[] = {{"start", false, ArgType::I64, ""}, {"end", false, ArgType::I64, ""}};
// A Record argument is one top-level key, here event, and its fields are not listed in this table.
// The type name is plain text, so a misspelt or outdated "ActivityEventInput" still compiles in
// this file.
constexpr ArgSpec k_activity_record[] = {{"event", false, ArgType::Record, "ActivityEventInput"}};
// The keys match activity_phone_summary, but the row does not: this command is Async while the
// phone one is Blocking. Copying a row between look-alike commands therefore needs a check of the
// mode too.
constexpr ArgSpec k_activity_watch_summary[] = {{"start", false, ArgType::I64, ""}, {"end", false, ArgType::I64, ""}};
constexpr ArgSpec k_allow_video_stream[] = {{"path", false, ArgType::String, ""}};
constexpr ArgSpec k_antigravity_cli_agents[] = {{"cwd", false, ArgType::String, ""}};
// Delete and get take the bare id, while artifacts_upsert takes a whole record under the singular
// noun. Notes, tasks and prompts follow the same naming for delete and upsert.
constexpr ArgSpec k_artifacts_delete[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_artifacts_get[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_artifacts_upsert[] = {{"artifact", false, ArgType::Record, "ArtifactUpsert"}};
// StringArray means a list of plain strings, so models carries no structure of its own. The
// related aside_link_write_models takes its providers as Any instead, because the two keys do not
// have the same shape.
constexpr ArgSpec k_aside_link_attach[] = {{"models", false, ArgType::StringArray, ""}};
// The bool is true for port and false for enabled. U16 covers 0 to 65535, which is exactly the
// range of a TCP port number, so 65536 does not fit the declared type.
constexpr ArgSpec k_aside_link_configure[] = {{"enabled", false, ArgType::Bool, ""}, {"port", true, ArgType::U16, ""}};
constexpr ArgSpec k_aside_link_finish[] = {{"id", false, ArgType::String, ""}};
// Both values are strings, so structured data has to be turned into text before it goes into data.
// The id key is spelt as in aside_link_finish, and both rows use AnyWindow.
constexpr ArgSpec k_aside_link_push[] = {{"id", false, ArgType::String, ""}, {"data", false, ArgType::String, ""}};
// Any gives no shape at all: the table promises just that the key is providers. A change to the
// layout of that value leaves this line as it is and so will not be visible to whoever compares
// tables.
constexpr ArgSpec k_aside_link_write_models[] = {{"providers", false, ArgType::Any, ""}};
constexpr ArgSpec k_attachment_storage_delete[] = {{"paths", false, ArgType::StringArray, ""}};
// The caller passes now as an argument here and in automation_run_update, automation_runs_recover,
// automations_claim_due and automations_claim_event. All five use I64, so a change of width or key
// name has to be made in each array.
constexpr ArgSpec k_automation_run_now[] = {{"automationId", false, ArgType::String, ""}, {"now", false, ArgType::I64, ""}};
// Keys whose bool is true need not come last: sessionId and error sit in the middle and now, with
// false, follows them. Keep that in mind before sorting entries by the flag, since the order of
// entries is part of what the table records.
constexpr ArgSpec k_automation_run_update[] = {{"runId", false, ArgType::String, ""}, {"status", false, ArgType::String, ""}, {"sessionId", true, ArgType::String, ""}, {"error", true, ArgType::String, ""}, {"now", false, ArgType::I64, ""}};
constexpr ArgSpec k_automation_runs_list[] = {{"automationId", false, ArgType::String, ""}};
// Two separate times travel together, the cut-off in startedBefore and the current one in now.
// Both are I64, so swapping their values would still satisfy the declared types.
constexpr ArgSpec k_automation_runs_recover[] = {{"startedBefore", false, ArgType::I64, ""}, {"now", false, ArgType::I64, ""}};
// The expected and the new next-run time are both I64 and both sent by the caller. Keys, not
// types, tell them apart: sending expectedNextRunAt 100 and nextRunAt 200 is a different request
// from the reverse, yet both match this description.
constexpr ArgSpec k_automations_claim_due[] = {{"automationId", false, ArgType::String, ""}, {"expectedNextRunAt", false, ArgType::I64, ""}, {"nextRunAt", false, ArgType::I64, ""}, {"now", false, ArgType::I64, ""}};
// Compared with automations_claim_due, the two run times are replaced by a single
// AutomationEventClaim record, while automationId stays first and now stays last.
constexpr ArgSpec k_automations_claim_event[] = {{"automationId", false, ArgType::String, ""}, {"claim", false, ArgType::Record, "AutomationEventClaim"}, {"now", false, ArgType::I64, ""}};
// Uses the short key id, whereas the run and claim commands for automations spell it automationId.
// The two spellings are not interchangeable because keys are matched as text.
constexpr ArgSpec k_automations_delete[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_automations_upsert[] = {{"automation", false, ArgType::Record, "AutomationUpsert"}};
// Identical in keys, order, flags and types to gitlab_list_todos. limit has its bool set and is
// U32, so a negative limit has no representation in the declared type.
constexpr ArgSpec k_azure_devops_list_todos[] = {{"kind", false, ArgType::String, ""}, {"limit", true, ArgType::U32, ""}};
// The listing is addressed by cwd, while the diff, comment, details and thread commands of this
// family take repo instead. The five keys match k_gitlab_list_work_items one for one.
constexpr ArgSpec k_azure_devops_list_work_items[] = {{"cwd", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"assignedToMe", false, ArgType::Bool, ""}, {"state", false, ArgType::String, ""}, {"limit", true, ArgType::U32, ""}};
// The item is named by repo and a numeric number, not by an id string. There is no kind key here,
// unlike the work item commands below, since the command deals with a single sort of item.
constexpr ArgSpec k_azure_devops_mr_diff[] = {{"repo", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
constexpr ArgSpec k_azure_devops_repo[] = {{"cwd", false, ArgType::String, ""}};
// The keys needed to configure a service differ by service: url and token here and for GitLab,
// site, email and token for Jira, and a lone token for Linear and ClickUp. A shared settings form
// has to map its fields to these names.
constexpr ArgSpec k_azure_devops_set_config[] = {{"url", false, ArgType::String, ""}, {"token", false, ArgType::String, ""}};
// Extends the repo, kind, number triple of the details and thread commands with body at the end.
// The row count is 4 against 3 for those two, so a copied row needs its count changed as well as
// its array name.
constexpr ArgSpec k_azure_devops_work_item_comment[] = {{"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}, {"body", false, ArgType::String, ""}};
// The same triple as azure_devops_work_item_thread, kept as its own array so that either command
// can change without touching the other.
constexpr ArgSpec k_azure_devops_work_item_details[] = {{"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
constexpr ArgSpec k_azure_devops_work_item_thread[] = {{"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
// The one browser command with a tab key whose bool is true; in the other arrays that have tab,
// such as browser_select, it is false. Copying this entry to a new browser command would carry the
// looser flag along.
constexpr ArgSpec k_browser_close[] = {{"tab", true, ArgType::U32, ""}};
constexpr ArgSpec k_browser_context_element[] = {{"tab", false, ArgType::U32, ""}};
constexpr ArgSpec k_browser_devtools[] = {{"tab", false, ArgType::U32, ""}};
// action is a plain String, so the set of accepted words is not recorded in the table. Adding a
// new word changes nothing here and will not show up in anything derived from this entry.
constexpr ArgSpec k_browser_history[] = {{"tab", false, ArgType::U32, ""}, {"action", false, ArgType::String, ""}};
// Shares its three keys with browser_preload. These two are also the browser commands whose rows
// say WebviewWindow; the remaining browser rows say None. A change to how the window is used has
// to be weighed for both rows.
constexpr ArgSpec k_browser_open[] = {{"tab", false, ArgType::U32, ""}, {"url", false, ArgType::String, ""}, {"bounds", false, ArgType::Record, "BrowserBounds"}};
constexpr ArgSpec k_browser_page_action[] = {{"tab", false, ArgType::U32, ""}, {"action", false, ArgType::String, ""}};
// mode here is an argument of the command, a String sent by the caller, and has nothing to do with
// the Mode column of the row, which is Async.
constexpr ArgSpec k_browser_pick[] = {{"tab", false, ArgType::U32, ""}, {"mode", false, ArgType::String, ""}};
constexpr ArgSpec k_browser_preload[] = {{"tab", false, ArgType::U32, ""}, {"url", false, ArgType::String, ""}, {"bounds", false, ArgType::Record, "BrowserBounds"}};
// requestId is a String in this command but a U64 in claude_interactive_reply. The same key name
// does not imply the same type across the table, so read the type from the command's own array.
constexpr ArgSpec k_browser_response_body[] = {{"tab", false, ArgType::U32, ""}, {"requestId", false, ArgType::String, ""}};
// Both keys after tab have the bool set. clip is a BrowserClip record, a different type from the
// BrowserBounds used for placing the view, so the two cannot be swapped by name.
constexpr ArgSpec k_browser_screenshot[] = {{"tab", false, ArgType::U32, ""}, {"clip", true, ArgType::Record, "BrowserClip"}, {"quick", true, ArgType::Bool, ""}};
constexpr ArgSpec k_browser_select[] = {{"tab", false, ArgType::U32, ""}};
// No tab key, unlike browser_open, which takes the same BrowserBounds record together with a tab.
// browser_set_visible has no tab either, so neither request says which tab it is about.
constexpr ArgSpec k_browser_set_bounds[] = {{"bounds", false, ArgType::Record, "BrowserBounds"}};
constexpr ArgSpec k_browser_set_visible[] = {{"visible", false, ArgType::Bool, ""}};
// F64 lets factor hold fractions such as 1.25. An integer type would reduce the usable steps to
// whole multiples.
constexpr ArgSpec k_browser_zoom[] = {{"tab", false, ArgType::U32, ""}, {"factor", false, ArgType::F64, ""}};
// The search to stop is named by cwd and searchId together. search_project itself shows just one
// key, options, so the identifiers of a running search have to be found inside its SearchOptions
// record and not in this table.
constexpr ArgSpec k_cancel_project_search[] = {{"cwd", false, ArgType::String, ""}, {"searchId", false, ArgType::String, ""}};
// This row is Async, while the other rows with the same subsystem number, 7, are Blocking,
// session_search among them. Keep the difference when editing the group as a whole.
constexpr ArgSpec k_cancel_session_search[] = {{"searchOwner", false, ArgType::String, ""}};
// Lists path before cwd, the same pair as read_project_image_file. read_project_image calls its
// base directory root and puts it first, so the two image readers are not called alike.
constexpr ArgSpec k_canonicalize_project_image_path[] = {{"path", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}};
// The account keys are fromAccount and toAccount, both with the bool false.
// provider_session_transfer spells them fromAccountId and toAccountId and sets the bool on both,
// so arguments built for one command do not fit the other.
constexpr ArgSpec k_claude_copy_session[] = {{"fromAccount", false, ArgType::String, ""}, {"toAccount", false, ArgType::String, ""}, {"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}};
// Uses nativeId where poll, park, reply, send, stop, submit and terminal use sessionId.
// attachments is a RecordArray: the type name describes one element, and the value is a list of
// them.
constexpr ArgSpec k_claude_interactive_attachments[] = {{"nativeId", false, ArgType::String, ""}, {"attachments", false, ArgType::RecordArray, "InteractiveAttachment"}};
// after and minutes are both U64, so neither can be negative and their order in a positional call
// would not be caught by type. explicitIdleStop is the single key here with its bool set.
constexpr ArgSpec k_claude_interactive_park[] = {{"sessionId", false, ArgType::String, ""}, {"after", false, ArgType::U64, ""}, {"minutes", false, ArgType::U64, ""}, {"explicitIdleStop", true, ArgType::Bool, ""}};
// after has the same name and type as in claude_interactive_park, so a caller can pass the same
// number to both without converting it.
constexpr ArgSpec k_claude_interactive_poll[] = {{"sessionId", false, ArgType::String, ""}, {"after", false, ArgType::U64, ""}};
// updatedInput is Any with the bool set: the table says nothing of its shape. requestId is a U64;
// a JavaScript number is exact for integers up to 9007199254740991, which is less than the full
// U64 range.
constexpr ArgSpec k_claude_interactive_reply[] = {{"sessionId", false, ArgType::String, ""}, {"requestId", false, ArgType::U64, ""}, {"behavior", false, ArgType::String, ""}, {"updatedInput", true, ArgType::Any, ""}};
// submissionId appears here and in claude_interactive_submit under the same name and type, which
// lets a caller refer to one submission in both calls.
constexpr ArgSpec k_claude_interactive_send[] = {{"sessionId", false, ArgType::String, ""}, {"submissionId", false, ArgType::String, ""}, {"text", false, ArgType::String, ""}};
// The lone input key wraps a StartInput record, so the settings of a start do not appear one by
// one. New start options belong in that record and leave the row's count at 1.
constexpr ArgSpec k_claude_interactive_start[] = {{"input", false, ArgType::Record, "StartInput"}};
constexpr ArgSpec k_claude_interactive_stop[] = {{"sessionId", false, ArgType::String, ""}};
// Differs from claude_interactive_send by its last key alone: action here, text there. Both rows
// have count 3, so pointing a row at the wrong one of the two arrays would compile and pass
// unnoticed by its length.
constexpr ArgSpec k_claude_interactive_submit[] = {{"sessionId", false, ArgType::String, ""}, {"submissionId", false, ArgType::String, ""}, {"action", false, ArgType::String, ""}};
// data has its bool set and sessionId does not, so of the two keys the session is the one that is
// always part of the request.
constexpr ArgSpec k_claude_interactive_terminal[] = {{"sessionId", false, ArgType::String, ""}, {"data", true, ArgType::String, ""}};
// config is a String, which means a structured server configuration has to be sent as text.
// mcp_add takes the same four keys plus provider, but lists scope before name and config.
constexpr ArgSpec k_claude_mcp_add[] = {{"cwd", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"config", false, ArgType::String, ""}, {"scope", false, ArgType::String, ""}};
constexpr ArgSpec k_claude_mcp_list[] = {{"cwd", false, ArgType::String, ""}};
// configPath has its bool set here, while mcp_set_enabled lists a configPath with the bool false.
// Code that builds arguments for both has to meet the stricter of the two.
constexpr ArgSpec k_claude_mcp_remove[] = {{"cwd", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"scope", false, ArgType::String, ""}, {"configPath", true, ArgType::String, ""}};
// toolIds comes after providerAccountId even though the latter has its bool set and toolIds does
// not. The position records the reading order and says nothing about which key matters more.
constexpr ArgSpec k_claude_shell_commands[] = {{"providerSessionId", false, ArgType::String, ""}, {"providerAccountId", true, ArgType::String, ""}, {"toolIds", false, ArgType::StringArray, ""}};
// input is Any, so the fields of a task are not described here. clickup_update_task uses the same
// key and type and differs in the first key, listId here and taskId there.
constexpr ArgSpec k_clickup_create_task[] = {{"listId", false, ArgType::String, ""}, {"input", false, ArgType::Any, ""}};
// Two ids are needed, the task and the attachment. clickup_save_attachment takes the same two and
// adds destination, the one difference between the arguments of the two commands.
constexpr ArgSpec k_clickup_download_attachment[] = {{"taskId", false, ArgType::String, ""}, {"attachmentId", false, ArgType::String, ""}};
constexpr ArgSpec k_clickup_list[] = {{"listId", false, ArgType::String, ""}};
// Takes the same listId as clickup_list. In the table clickup_list comes first because a name that
// is a prefix of another sorts before it.
constexpr ArgSpec k_clickup_list_members[] = {{"listId", false, ArgType::String, ""}};
// The comment text is sent under text, while the Jira, Linear, GitLab, Azure DevOps and GitHub
// comment commands use body. A common comment box has to rename the field for ClickUp.
constexpr ArgSpec k_clickup_post_comment[] = {{"taskId", false, ArgType::String, ""}, {"text", false, ArgType::String, ""}};
constexpr ArgSpec k_clickup_save_attachment[] = {{"taskId", false, ArgType::String, ""}, {"attachmentId", false, ArgType::String, ""}, {"destination", false, ArgType::String, ""}};
constexpr ArgSpec k_clickup_set_token[] = {{"token", false, ArgType::String, ""}};
constexpr ArgSpec k_clickup_task[] = {{"taskId", false, ArgType::String, ""}};
constexpr ArgSpec k_clickup_task_details[] = {{"taskId", false, ArgType::String, ""}};
// Paging is by page number, a U32, and not by offset and limit as in provider_sessions_list. The
// size of a page is not an argument, so a caller cannot derive an item offset from the table.
constexpr ArgSpec k_clickup_tasks[] = {{"listId", false, ArgType::String, ""}, {"page", false, ArgType::U32, ""}, {"includeClosed", false, ArgType::Bool, ""}};
constexpr ArgSpec k_clickup_update_task[] = {{"taskId", false, ArgType::String, ""}, {"input", false, ArgType::Any, ""}};
// path, data and mime have the bool set and name does not. The flags are set per key, so the table
// cannot say that path and data are alternatives: a request with both, or with neither, fits this
// description just as well as one with either.
constexpr ArgSpec k_clickup_upload_attachment[] = {{"taskId", false, ArgType::String, ""}, {"path", true, ArgType::String, ""}, {"data", true, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"mime", true, ArgType::String, ""}};
constexpr ArgSpec k_clone_repo[] = {{"url", false, ArgType::String, ""}, {"parent", false, ArgType::String, ""}};
// threadId has its bool false here and in codex_orvo_store_restore_agent_state, but true in
// codex_orvo_store_prepare. A caller that has no thread yet can therefore match the prepare
// command's description but not the other two.
constexpr ArgSpec k_codex_orvo_store_copy[] = {{"providerAccountId", true, ArgType::String, ""}, {"threadId", false, ArgType::String, ""}, {"paths", false, ArgType::StringArray, ""}, {"sqliteHome", true, ArgType::String, ""}};
// Both keys have the bool set, so an empty argument object is within this description. The row
// still needs count 2, because a flagged key counts like any other.
constexpr ArgSpec k_codex_orvo_store_prepare[] = {{"providerAccountId", true, ArgType::String, ""}, {"threadId", true, ArgType::String, ""}};
constexpr ArgSpec k_codex_orvo_store_restore_agent_state[] = {{"providerAccountId", true, ArgType::String, ""}, {"threadId", false, ArgType::String, ""}};
// leadId and sessionId are both strings in one request, and nothing but the key separates them.
// control_load and control_save work with leadId, while enable, disable and authorize work with
// sessionId.
constexpr ArgSpec k_control_attach_worker[] = {{"leadId", false, ArgType::String, ""}, {"sessionId", false, ArgType::String, ""}};
// appAccess is a Bool with the flag false, so access is stated in the request for each turn and
// not left to a default. control_revoke_app_access takes the session alone.
constexpr ArgSpec k_control_authorize_turn[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"appAccess", false, ArgType::Bool, ""}};
constexpr ArgSpec k_control_disable[] = {{"sessionId", false, ArgType::String, ""}};
constexpr ArgSpec k_control_enable[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_control_load[] = {{"leadId", false, ArgType::String, ""}};
// The same id and response pair as mobile_reply, with response typed Any in both. The rows differ
// in subsystem number, 12 here and 23 there, so the pair is not evidence of one shared handler.
constexpr ArgSpec k_control_reply[] = {{"id", false, ArgType::String, ""}, {"response", false, ArgType::Any, ""}};
constexpr ArgSpec k_control_revoke_app_access[] = {{"sessionId", false, ArgType::String, ""}};
// state is a String and not Any or Record, so the caller hands over text that is already
// serialised. control_load takes the same leadId to name what is read.
constexpr ArgSpec k_control_save[] = {{"leadId", false, ArgType::String, ""}, {"state", false, ArgType::String, ""}};
// The list of paths is keyed files, where most other commands with such a list use paths. A helper
// that fills in paths would leave this argument unset.
constexpr ArgSpec k_control_scopes[] = {{"cwd", false, ArgType::String, ""}, {"files", false, ArgType::StringArray, ""}};
constexpr ArgSpec k_control_turn_finished[] = {{"sessionId", false, ArgType::String, ""}};
// A single path, with the row marked Sync and WindowUse::None. Most of its control_ neighbours
// with a sessionId use AnyWindow, so the window column has to be set per command and not per
// prefix.
constexpr ArgSpec k_control_write_path[] = {{"path", false, ArgType::String, ""}};
constexpr ArgSpec k_copy_file_to_clipboard[] = {{"path", false, ArgType::String, ""}};
// destParent names the folder that receives the copy and not the final path, so the request
// carries no new name. move_path has the same two keys; rename_path is the one that takes a name.
constexpr ArgSpec k_copy_path[] = {{"from", false, ArgType::String, ""}, {"destParent", false, ArgType::String, ""}};
// Parent folder and name are sent apart, and isDir picks between a folder and a file. As the bool
// of isDir is false, the choice is always part of the request.
constexpr ArgSpec k_create_path[] = {{"parent", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"isDir", false, ArgType::Bool, ""}};
// Starts with the two keys of cursor_tool_calls and adds knownRevisions, a map from string to
// string with its bool set. Count 3 in the row against 2 for the other command reflects that one
// key.
constexpr ArgSpec k_cursor_subagent_runs[] = {{"sessionId", false, ArgType::String, ""}, {"toolCallIds", false, ArgType::StringArray, ""}, {"knownRevisions", true, ArgType::StringMap, ""}};
constexpr ArgSpec k_cursor_tool_calls[] = {{"sessionId", false, ArgType::String, ""}, {"toolCallIds", false, ArgType::StringArray, ""}};
// provider is an Enum named Provider, so the type name restricts the string to a fixed set defined
// outside this table. Several other commands, such as provider_account_identity, take provider as
// a free String.
constexpr ArgSpec k_debug_inspector_local_evidence[] = {{"provider", false, ArgType::Enum, "Provider"}, {"accountId", true, ArgType::String, ""}, {"nativeId", false, ArgType::String, ""}};
constexpr ArgSpec k_debug_inspector_session_identity[] = {{"sessionId", false, ArgType::String, ""}};
constexpr ArgSpec k_delete_generated_images[] = {{"paths", false, ArgType::StringArray, ""}};
constexpr ArgSpec k_delete_path[] = {{"path", false, ArgType::String, ""}};
// project and projectPath are two different strings. The commands that save or remove a logo use
// project for the same purpose of naming the project, and the saving one calls its file
// sourcePath.
constexpr ArgSpec k_detect_project_logo[] = {{"project", false, ArgType::String, ""}, {"projectPath", false, ArgType::String, ""}};
constexpr ArgSpec k_ensure_scratch_chat[] = {{"name", false, ArgType::String, ""}};
// accountId has its bool set, and it is the one key here, so a call with an empty object matches.
// The Command Code and OpenCode Go usage commands go further and use kNoArgs.
constexpr ArgSpec k_fetch_claude_usage[] = {{"accountId", true, ArgType::String, ""}};
// Takes a version string in place of an account. The usage commands are not uniform in their
// arguments, so a loop over them has to treat each one separately.
constexpr ArgSpec k_fetch_devin_usage[] = {{"cliVersion", false, ArgType::String, ""}};
constexpr ArgSpec k_fetch_inbox_media[] = {{"url", false, ArgType::String, ""}};
// includeImage has its bool set, so a request with url alone matches. fetch_inbox_media also takes
// a url but has no such switch.
constexpr ArgSpec k_fetch_link_preview[] = {{"url", false, ArgType::String, ""}, {"includeImage", true, ArgType::Bool, ""}};
// The enum is PiUsageProvider and not the Provider used by the session commands. The two names
// stand for different sets, even though the key is provider in both cases.
constexpr ArgSpec k_fetch_pi_usage[] = {{"provider", false, ArgType::Enum, "PiUsageProvider"}};
constexpr ArgSpec k_forget_logo_file[] = {{"path", false, ArgType::String, ""}};
constexpr ArgSpec k_git_branches[] = {{"cwd", false, ArgType::String, ""}};
// name is the branch in the request and remote a further String with its bool set.
// git_create_branch has cwd and name alone, so for a plain local name both commands take the same
// two values.
constexpr ArgSpec k_git_checkout[] = {{"cwd", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"remote", true, ArgType::String, ""}};
// amend is a Bool with the flag false and is therefore stated on each commit, while paths has its
// flag set. For example, a commit of the whole index can send cwd, message and amend and leave
// paths out.
constexpr ArgSpec k_git_commit[] = {{"cwd", false, ArgType::String, ""}, {"message", false, ArgType::String, ""}, {"amend", false, ArgType::Bool, ""}, {"paths", true, ArgType::StringArray, ""}};
// sha and relative pick one file within one commit. git_commit_files stops at the sha; in the
// table this command comes first, because after "git_commit_file" the underscore sorts before the
// letter s.
constexpr ArgSpec k_git_commit_file_diff[] = {{"cwd", false, ArgType::String, ""}, {"sha", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}};
constexpr ArgSpec k_git_commit_files[] = {{"cwd", false, ArgType::String, ""}, {"sha", false, ArgType::String, ""}};
constexpr ArgSpec k_git_create_branch[] = {{"cwd", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}};
// This array, k_git_diff_index and k_git_diff_stats have the same single key, and their rows are
// GitRead. k_git_discard_all also looks the same, but its row is Blocking; the arguments alone do
// not tell a reading command from a changing one.
constexpr ArgSpec k_git_diff_files[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_diff_index[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_diff_stats[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_discard_all[] = {{"cwd", false, ArgType::String, ""}};
// relative is the key for one file below cwd throughout the git commands that handle a single
// file, among them git_stage_file and git_unstage_file. git_discard_all has no such key and so has
// no way to narrow its reach.
constexpr ArgSpec k_git_discard_file[] = {{"cwd", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}};
// staged chooses between two diffs of the same file and has its bool false, so the choice is part
// of each request. session_checkpoint_file_diff has no such switch.
constexpr ArgSpec k_git_file_diff[] = {{"cwd", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}, {"staged", false, ArgType::Bool, ""}};
// jobId is a String, whereas pull requests and issues are named by an I64 number. Large ids sent
// as text keep all their digits, while a JavaScript number is exact for integers only up to
// 9007199254740991.
constexpr ArgSpec k_git_github_check_details[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"jobId", false, ArgType::String, ""}};
// One command covers several actions, chosen by the action string. The accepted words are not part
// of the table, so its length of 4 stays the same however many there are.
constexpr ArgSpec k_git_github_pr_action[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}, {"action", false, ArgType::String, ""}};
constexpr ArgSpec k_git_github_pr_checks[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
// fullContext is the single addition to the three keys of git_github_pr_checks, and its bool is
// set, so the shorter argument object of that command fits here too.
constexpr ArgSpec k_git_github_pr_diff[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}, {"fullContext", true, ArgType::Bool, ""}};
constexpr ArgSpec k_git_github_repo[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_github_repositories[] = {{"cwd", false, ArgType::String, ""}};
// The same four keys serve git_github_work_item_details and git_github_work_item_thread. They hold
// one more than the GitLab and Azure DevOps versions, because the GitHub ones take cwd along with
// repo.
constexpr ArgSpec k_git_github_work_item[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
// inReplyTo has its bool false, so a comment that answers nobody still has to send the key with
// some string. The GitLab and Azure DevOps comment commands have no such key at all, which is why
// this row's count is 6 and theirs is 4.
constexpr ArgSpec k_git_github_work_item_comment[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}, {"body", false, ArgType::String, ""}, {"inReplyTo", false, ArgType::String, ""}};
constexpr ArgSpec k_git_github_work_item_details[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
constexpr ArgSpec k_git_github_work_item_thread[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
// Adds repo and search to the five keys of the GitLab and Azure DevOps listings, giving 7. search
// comes between state and limit, so the first keys line up with those listings but the last two do
// not.
constexpr ArgSpec k_git_github_work_items[] = {{"cwd", false, ArgType::String, ""}, {"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"assignedToMe", false, ArgType::Bool, ""}, {"state", false, ArgType::String, ""}, {"search", false, ArgType::String, ""}, {"limit", true, ArgType::U32, ""}};
constexpr ArgSpec k_git_head_message[] = {{"cwd", false, ArgType::String, ""}};
// limit has its bool set, so cwd alone is a matching request. The row is GitRead, as for the diff
// listings.
constexpr ArgSpec k_git_history[] = {{"cwd", false, ArgType::String, ""}, {"limit", true, ArgType::U32, ""}};
// The one git_ array without a cwd key. The paths may therefore come from different repositories,
// and the request gives no common folder to resolve them against.
constexpr ArgSpec k_git_locate_files[] = {{"paths", false, ArgType::StringArray, ""}};
// The row carries subsystem number 13, as do the worktree and checkpoint commands, while
// git_history and the diff commands carry 14. The git_ prefix does not settle the number.
constexpr ArgSpec k_git_nested_repos[] = {{"cwd", false, ArgType::String, ""}};
// Takes a branch, while git_orchestration_worktree_remove takes a path. Removing a worktree and
// removing its branch are thus two requests with different keys.
constexpr ArgSpec k_git_orchestration_branch_remove[] = {{"cwd", false, ArgType::String, ""}, {"branch", false, ArgType::String, ""}};
// Has neither base nor existing, both of which git_worktree_create lists with the bool false.
// Arguments made for one of the two creation commands do not describe the other.
constexpr ArgSpec k_git_orchestration_worktree_create[] = {{"cwd", false, ArgType::String, ""}, {"branch", false, ArgType::String, ""}};
// No force key, in contrast to git_worktree_remove. A caller of this command has no way to ask for
// a forced removal.
constexpr ArgSpec k_git_orchestration_worktree_remove[] = {{"cwd", false, ArgType::String, ""}, {"path", false, ArgType::String, ""}};
// Five strings, with base listed before head. Swapping the two values would still match the types
// and would ask for the pull request in the opposite direction.
constexpr ArgSpec k_git_pr_create[] = {{"cwd", false, ArgType::String, ""}, {"title", false, ArgType::String, ""}, {"body", false, ArgType::String, ""}, {"base", false, ArgType::String, ""}, {"head", false, ArgType::String, ""}};
constexpr ArgSpec k_git_pr_status[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_pull[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_push[] = {{"cwd", false, ArgType::String, ""}};
// Another of the commands that take cwd alone. What range is meant is not part of the request, so
// a caller cannot choose it through the arguments.
constexpr ArgSpec k_git_range_context[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_stage_all[] = {{"cwd", false, ArgType::String, ""}};
// contents holds the text to stage, so what goes into the index can differ from the file on disk.
// git_stage_file has just cwd and relative and sends no text. Note the plural: write_text_file
// uses content.
constexpr ArgSpec k_git_stage_contents[] = {{"cwd", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}, {"contents", false, ArgType::String, ""}};
constexpr ArgSpec k_git_stage_file[] = {{"cwd", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}};
// paths has the same type and flag as in git_commit, so the same selection of files can be passed
// to both calls.
constexpr ArgSpec k_git_staged_context[] = {{"cwd", false, ArgType::String, ""}, {"paths", true, ArgType::StringArray, ""}};
// message has its bool set here, whereas in git_commit it is false. A stash can be requested
// without text; a commit cannot leave the key out.
constexpr ArgSpec k_git_stash[] = {{"cwd", false, ArgType::String, ""}, {"message", true, ArgType::String, ""}};
constexpr ArgSpec k_git_sync[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_unstage_all[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_git_unstage_file[] = {{"cwd", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}};
// The same first three keys as git_worktree_remove, so one set of values serves the check and the
// removal. Their rows differ in mode: the check is Async and the removal Blocking.
constexpr ArgSpec k_git_worktree_check_remove[] = {{"cwd", false, ArgType::String, ""}, {"path", false, ArgType::String, ""}, {"force", false, ArgType::Bool, ""}};
// base and existing both have the bool false, so a request that uses an existing branch still
// sends base. The table cannot express that one key matters only for certain values of another.
constexpr ArgSpec k_git_worktree_create[] = {{"cwd", false, ArgType::String, ""}, {"branch", false, ArgType::String, ""}, {"base", false, ArgType::String, ""}, {"existing", false, ArgType::Bool, ""}};
// keepSessions is the extra key compared with git_worktree_check_remove and has its bool set, so
// the check's argument object also fits the removal.
constexpr ArgSpec k_git_worktree_remove[] = {{"cwd", false, ArgType::String, ""}, {"path", false, ArgType::String, ""}, {"force", false, ArgType::Bool, ""}, {"keepSessions", true, ArgType::Bool, ""}};
// path picks the worktree and branch gives the new name. There is no key for the old branch name.
constexpr ArgSpec k_git_worktree_rename_branch[] = {{"cwd", false, ArgType::String, ""}, {"path", false, ArgType::String, ""}, {"branch", false, ArgType::String, ""}};
// Sorts after the git_worktree_ commands, since the underscore comes before the letter s in ASCII.
// Placing a new git_worktree_ row below this one would break the order.
constexpr ArgSpec k_git_worktrees[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_gitlab_list_todos[] = {{"kind", false, ArgType::String, ""}, {"limit", true, ArgType::U32, ""}};
constexpr ArgSpec k_gitlab_list_work_items[] = {{"cwd", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"assignedToMe", false, ArgType::Bool, ""}, {"state", false, ArgType::String, ""}, {"limit", true, ArgType::U32, ""}};
constexpr ArgSpec k_gitlab_mr_diff[] = {{"repo", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
constexpr ArgSpec k_gitlab_repo[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_gitlab_set_config[] = {{"url", false, ArgType::String, ""}, {"token", false, ArgType::String, ""}};
// body is sent last, after the triple that names the item. The matching GitHub command also needs
// cwd and inReplyTo, so one argument object cannot serve both services.
constexpr ArgSpec k_gitlab_work_item_comment[] = {{"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}, {"body", false, ArgType::String, ""}};
constexpr ArgSpec k_gitlab_work_item_details[] = {{"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
constexpr ArgSpec k_gitlab_work_item_thread[] = {{"repo", false, ArgType::String, ""}, {"kind", false, ArgType::String, ""}, {"number", false, ArgType::I64, ""}};
// The program and its arguments are separate values: command is one string and args a list, so an
// argument with spaces stays a single element. cwd has its bool set here but false in
// harness_spawn.
constexpr ArgSpec k_harness_exec[] = {{"command", false, ArgType::String, ""}, {"args", false, ArgType::StringArray, ""}, {"cwd", true, ArgType::String, ""}, {"binaryProvider", true, ArgType::String, ""}, {"binaryPath", true, ArgType::String, ""}};
// headers, body and timeoutMs have the bool set, which leaves url and method as the smallest
// request. headers is a map of string to string, so a header name can occur once per request.
constexpr ArgSpec k_harness_http[] = {{"url", false, ArgType::String, ""}, {"method", false, ArgType::String, ""}, {"headers", true, ArgType::StringMap, ""}, {"body", true, ArgType::String, ""}, {"timeoutMs", true, ArgType::U64, ""}};
// The same single key as harness_stop_confirmed and harness_sse_close. harness_kill_all needs no
// key and uses kNoArgs, so a missing sessionId must not be treated as meaning all sessions.
constexpr ArgSpec k_harness_kill[] = {{"sessionId", false, ArgType::String, ""}};
// provider is a plain String here and in harness_probe_provider, not the Provider enum. An unknown
// name therefore matches this description and has to be dealt with after the arguments are read.
constexpr ArgSpec k_harness_latest_version[] = {{"provider", false, ArgType::String, ""}};
// Combines a provider name with the overridePath of the harness_resolve_ commands, so one command
// can serve for any provider where those have one command each.
constexpr ArgSpec k_harness_probe_provider[] = {{"provider", false, ArgType::String, ""}, {"overridePath", true, ArgType::String, ""}};
// The harness_resolve_ commands that take a path share this single key with its bool set. The ones
// for Command Code, Devin and Hermes have no array and use kNoArgs with count 0; giving one of
// them an override needs a new array as well as a changed row.
constexpr ArgSpec k_harness_resolve_antigravity_cli[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_claude[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_cline[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_codex[] = {{"overridePath", true, ArgType::String, ""}};
// Breaks the pattern of its neighbours: the provider is an argument and not part of the command
// name, and the path is called binaryPath with its bool false.
constexpr ArgSpec k_harness_resolve_configured[] = {{"provider", false, ArgType::String, ""}, {"binaryPath", false, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_cursor[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_fx[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_grok[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_omp[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_opencode[] = {{"overridePath", true, ArgType::String, ""}};
constexpr ArgSpec k_harness_resolve_pi[] = {{"overridePath", true, ArgType::String, ""}};
// paths is a StringMap here, while the other arrays with a paths key declare a StringArray.
// Sending a list as for inspect_paths does not match this command.
constexpr ArgSpec k_harness_runtime_binary_paths[] = {{"paths", false, ArgType::StringMap, ""}};
// The longest argument list in the table, with 9 keys. The first four have the bool false and the
// five from account onward have it true, so sessionId, command, args and cwd make up the smallest
// request. The row's count has to grow with any key added here.
constexpr ArgSpec k_harness_spawn[] = {{"sessionId", false, ArgType::String, ""}, {"command", false, ArgType::String, ""}, {"args", false, ArgType::StringArray, ""}, {"cwd", false, ArgType::String, ""}, {"account", true, ArgType::Record, "HarnessAccount"}, {"binaryProvider", true, ArgType::String, ""}, {"binaryPath", true, ArgType::String, ""}, {"codexStore", true, ArgType::String, ""}, {"devinAskEdits", true, ArgType::Bool, ""}};
constexpr ArgSpec k_harness_sse_close[] = {{"sessionId", false, ArgType::String, ""}};
// headers has the same type and flag as in harness_http, but there is no method or body to choose.
// The sessionId given here is the key that harness_sse_close takes later.
constexpr ArgSpec k_harness_sse_open[] = {{"sessionId", false, ArgType::String, ""}, {"url", false, ArgType::String, ""}, {"headers", true, ArgType::StringMap, ""}};
constexpr ArgSpec k_harness_stop_confirmed[] = {{"sessionId", false, ArgType::String, ""}};
// binaryProvider has its bool false here but true in harness_exec and harness_spawn. An update
// always names the provider it is for, while the other two can run a bare command.
constexpr ArgSpec k_harness_update[] = {{"command", false, ArgType::String, ""}, {"binaryProvider", false, ArgType::String, ""}, {"binaryPath", true, ArgType::String, ""}};
// close has its bool set, so a normal write is just sessionId and line. Input is sent one line at
// a time as a String, with close as a separate signal.
constexpr ArgSpec k_harness_write[] = {{"sessionId", false, ArgType::String, ""}, {"line", false, ArgType::String, ""}, {"close", true, ArgType::Bool, ""}};
// The state is sent as armed and not as enabled, the key that most other on and off commands use.
// Its get and now companions take no arguments.
constexpr ArgSpec k_idle_hibernate_set[] = {{"armed", false, ArgType::Bool, ""}};
constexpr ArgSpec k_inspect_paths[] = {{"paths", false, ArgType::StringArray, ""}};
// Jira items are named by key, a String, where Linear uses id and the repository services use repo
// and number. This is the main difference between the argument lists of the issue commands.
constexpr ArgSpec k_jira_issue_comment[] = {{"key", false, ArgType::String, ""}, {"body", false, ArgType::String, ""}};
constexpr ArgSpec k_jira_issue_details[] = {{"key", false, ArgType::String, ""}};
constexpr ArgSpec k_jira_issue_thread[] = {{"key", false, ArgType::String, ""}};
// The filter list is called projectIds here and teamIds in linear_list_issues; the other three
// keys are the same in name, type, flag and order. projectIds has its bool false, so no filter is
// expressed by sending a list and not by leaving it out.
constexpr ArgSpec k_jira_list_issues[] = {{"assignedToMe", false, ArgType::Bool, ""}, {"state", false, ArgType::String, ""}, {"projectIds", false, ArgType::StringArray, ""}, {"limit", true, ArgType::U32, ""}};
// Three strings, all with the bool false, so changing the token alone still means sending site and
// email again.
constexpr ArgSpec k_jira_set_config[] = {{"site", false, ArgType::String, ""}, {"email", false, ArgType::String, ""}, {"token", false, ArgType::String, ""}};
// parentId has its bool false although not every comment has a parent, the same arrangement as
// inReplyTo for GitHub. The key is part of each request, whatever value stands for a top-level
// comment.
constexpr ArgSpec k_linear_issue_comment[] = {{"id", false, ArgType::String, ""}, {"body", false, ArgType::String, ""}, {"parentId", false, ArgType::String, ""}};
constexpr ArgSpec k_linear_issue_details[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_linear_issue_thread[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_linear_list_issues[] = {{"assignedToMe", false, ArgType::Bool, ""}, {"state", false, ArgType::String, ""}, {"teamIds", false, ArgType::StringArray, ""}, {"limit", true, ArgType::U32, ""}};
constexpr ArgSpec k_linear_set_token[] = {{"token", false, ArgType::String, ""}};
constexpr ArgSpec k_list_dir[] = {{"path", false, ArgType::String, ""}};
constexpr ArgSpec k_list_project_files[] = {{"cwd", false, ArgType::String, ""}};
// disabledPaths has its bool set, so cwd alone is a matching request. The list travels with the
// call, which means the caller is the one that holds the current choice.
constexpr ArgSpec k_list_skills[] = {{"cwd", false, ArgType::String, ""}, {"disabledPaths", true, ArgType::StringArray, ""}};
// Puts provider and scope before name, unlike claude_mcp_add, which ends with scope. JSON keys are
// found by name, so the order does not alter a request, but it has to match the order in which the
// values are read.
constexpr ArgSpec k_mcp_add[] = {{"cwd", false, ArgType::String, ""}, {"provider", false, ArgType::String, ""}, {"scope", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"config", false, ArgType::String, ""}};
constexpr ArgSpec k_mcp_discover[] = {{"cwd", false, ArgType::String, ""}};
// Starts a login for one named server of one provider. There is no scope key, so two servers with
// the same name in different scopes look the same in this request.
constexpr ArgSpec k_mcp_provider_login[] = {{"cwd", false, ArgType::String, ""}, {"provider", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}};
// Six keys, all with the bool false. Scope, configPath and name are sent together, so a server is
// identified by where it is configured as well as by its name.
constexpr ArgSpec k_mcp_set_enabled[] = {{"cwd", false, ArgType::String, ""}, {"provider", false, ArgType::String, ""}, {"scope", false, ArgType::String, ""}, {"configPath", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"enabled", false, ArgType::Bool, ""}};
// openRouter and remoteAddress are sent on each call, as their bools are false. A caller that
// merely turns the feature off still has to supply both values.
constexpr ArgSpec k_mobile_configure[] = {{"enabled", false, ArgType::Bool, ""}, {"openRouter", false, ArgType::Bool, ""}, {"remoteAddress", false, ArgType::String, ""}};
// Root and relative are apart in the request, as in mobile_read_text_file, where list_dir and
// read_text_file take one path. Both mobile_ rows carry subsystem number 16, the one used for the
// general file commands, and not the 23 to 25 of the other mobile_ rows.
constexpr ArgSpec k_mobile_list_dir[] = {{"root", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}};
// items is typed Any and not RecordArray, so even the fact that it is a list is not recorded.
// mobile_publish and mobile_push do the same with catalog and update.
constexpr ArgSpec k_mobile_notifications_publish[] = {{"items", false, ArgType::Any, ""}};
constexpr ArgSpec k_mobile_pc_apps_add[] = {{"path", false, ArgType::String, ""}};
// Removed by id, while mobile_pc_minimal_remove goes by exe. The first list is added to by path,
// so the id has to come from elsewhere, such as a listing; the second can be removed with the same
// exe it was added with.
constexpr ArgSpec k_mobile_pc_apps_remove[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_mobile_pc_minimal_add[] = {{"exe", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}};
constexpr ArgSpec k_mobile_pc_minimal_remove[] = {{"exe", false, ArgType::String, ""}};
// One Bool covers both directions: true to start and false to stop, so there is no separate stop
// command to look for.
constexpr ArgSpec k_mobile_pc_ring[] = {{"start", false, ArgType::Bool, ""}};
// Both keys have the bool set, so an empty object matches. offset is U32 here but U64 in
// pty_replay and provider_sessions_list; 4294967296 is the first value that fits there and not
// here.
constexpr ArgSpec k_mobile_phone_files_list[] = {{"path", true, ArgType::String, ""}, {"offset", true, ArgType::U32, ""}};
constexpr ArgSpec k_mobile_phone_files_send[] = {{"paths", false, ArgType::StringArray, ""}};
// Dismisses by key, a String, for a single notification. Its plural sibling for clearing takes no
// arguments. In the table this row precedes mobile_phone_notifications_clear, since the underscore
// sorts before s.
constexpr ArgSpec k_mobile_phone_notification_dismiss[] = {{"key", false, ArgType::String, ""}};
constexpr ArgSpec k_mobile_publish[] = {{"catalog", false, ArgType::Any, ""}};
// Like mobile_reply, an id with an Any value, but the value is keyed update here and response
// there. The keys have to be kept apart although the shapes agree.
constexpr ArgSpec k_mobile_push[] = {{"id", false, ArgType::String, ""}, {"update", false, ArgType::Any, ""}};
constexpr ArgSpec k_mobile_read_text_file[] = {{"root", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}};
constexpr ArgSpec k_mobile_reply[] = {{"id", false, ArgType::String, ""}, {"response", false, ArgType::Any, ""}};
constexpr ArgSpec k_mobile_revoke[] = {{"deviceId", false, ArgType::String, ""}};
// ids has its bool false while pinned and saved have it true, so either mark can be changed
// without stating the other. A request with ids alone also matches and names no change.
constexpr ArgSpec k_mobile_share_mark[] = {{"ids", false, ArgType::StringArray, ""}, {"pinned", true, ArgType::Bool, ""}, {"saved", true, ArgType::Bool, ""}};
// The same ids list as in mobile_share_mark but with the bool set, so here the list itself can be
// left out. Copying the entry from one command to the other would change which requests are
// accepted.
constexpr ArgSpec k_mobile_share_remove[] = {{"ids", true, ArgType::StringArray, ""}};
// caption is a single string for the whole list of paths, so several files sent in one call share
// it. Different captions need separate calls.
constexpr ArgSpec k_mobile_share_send_files[] = {{"paths", false, ArgType::StringArray, ""}, {"caption", true, ArgType::String, ""}};
// clipboard has its bool false and open has it true, so two switches that look alike do not have
// the same standing in a request.
constexpr ArgSpec k_mobile_share_send_text[] = {{"text", false, ArgType::String, ""}, {"clipboard", false, ArgType::Bool, ""}, {"open", true, ArgType::Bool, ""}};
// The one limit in the table typed U64; in the listing commands limit is U32. The wider type
// allows values from 4294967296 upward, which the U32 ones cannot hold.
constexpr ArgSpec k_mobile_share_set_limit[] = {{"limit", false, ArgType::U64, ""}};
// Same keys as copy_path, so the two can be called with one argument object. As no name is sent,
// moving and renaming in one step needs rename_path as well.
constexpr ArgSpec k_move_path[] = {{"from", false, ArgType::String, ""}, {"destParent", false, ArgType::String, ""}};
constexpr ArgSpec k_notes_delete[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_notes_get[] = {{"id", false, ArgType::String, ""}};
// asset is a String naming the image, and the command's name says a path comes out of it.
// notes_save_image takes noteId and sourcePath, so the value used here is not one of its inputs.
constexpr ArgSpec k_notes_image_path[] = {{"asset", false, ArgType::String, ""}};
constexpr ArgSpec k_notes_save_image[] = {{"noteId", false, ArgType::String, ""}, {"sourcePath", false, ArgType::String, ""}};
constexpr ArgSpec k_notes_upsert[] = {{"note", false, ArgType::Record, "NoteUpsert"}};
// providerSessionId is the provider's own session id and not the sessionId used by most commands.
// omp_session_interjections takes the same key.
constexpr ArgSpec k_omp_active_assistant_texts[] = {{"providerSessionId", false, ArgType::String, ""}};
constexpr ArgSpec k_omp_session_interjections[] = {{"providerSessionId", false, ArgType::String, ""}};
// Editor first, then folder. editorId is a String with no list of values here;
// list_external_editors is the command that returns editors and takes no arguments.
constexpr ArgSpec k_open_in_external_editor[] = {{"editorId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_open_path_with_default_app[] = {{"path", false, ArgType::String, ""}};
// orvo and legacyProject open the argument lists of orvo_load, orvo_read and orvo_save alike, with
// the bool set on legacyProject in all three. Changing the flag in one of them would make the
// three disagree on how a document is found.
constexpr ArgSpec k_orvo_load[] = {{"orvo", false, ArgType::String, ""}, {"legacyProject", true, ArgType::String, ""}};
constexpr ArgSpec k_orvo_read[] = {{"orvo", false, ArgType::String, ""}, {"legacyProject", true, ArgType::String, ""}, {"path", false, ArgType::String, ""}};
// expectedHash has its bool set, so a save can be sent with or without the hash the caller last
// saw. orvo_read takes the first three keys and none of the last two.
constexpr ArgSpec k_orvo_save[] = {{"orvo", false, ArgType::String, ""}, {"legacyProject", true, ArgType::String, ""}, {"path", false, ArgType::String, ""}, {"text", false, ArgType::String, ""}, {"expectedHash", true, ArgType::String, ""}};
constexpr ArgSpec k_orvo_session_find[] = {{"sessionId", false, ArgType::String, ""}, {"query", false, ArgType::String, ""}};
constexpr ArgSpec k_orvo_session_get[] = {{"sessionId", false, ArgType::String, ""}};
// before, beforeBlockId and aroundBlockId all have the bool set, so a request may carry any mix of
// them, and sessionId alone matches too. The table does not say which one wins if several are
// sent.
constexpr ArgSpec k_orvo_session_page[] = {{"sessionId", false, ArgType::String, ""}, {"before", true, ArgType::I64, ""}, {"beforeBlockId", true, ArgType::String, ""}, {"aroundBlockId", true, ArgType::String, ""}};
// Uses the same SessionUpsert record as session_upsert and adds four keys around it. A change to
// that record therefore reaches both commands, while blocksChanged and appendOnly, with their
// bools false, are needed here alone.
constexpr ArgSpec k_orvo_session_upsert[] = {{"session", false, ArgType::Record, "SessionUpsert"}, {"afterBlockId", true, ArgType::String, ""}, {"fromBlockId", true, ArgType::String, ""}, {"blocksChanged", false, ArgType::Bool, ""}, {"appendOnly", false, ArgType::Bool, ""}};
constexpr ArgSpec k_persist_wallpaper[] = {{"path", false, ArgType::String, ""}};
// Each process is named by a pid and an identity string, for the root and for the process to stop.
// A number alone is not enough, because the system can give the pid of an ended process to a new
// one. resource_stop_tool takes the pair without the root.
constexpr ArgSpec k_process_stop_tool[] = {{"rootId", false, ArgType::String, ""}, {"rootPid", false, ArgType::U32, ""}, {"rootIdentity", false, ArgType::String, ""}, {"pid", false, ArgType::U32, ""}, {"identity", false, ArgType::String, ""}};
constexpr ArgSpec k_prompts_delete[] = {{"id", false, ArgType::String, ""}};
// Takes the id and no time or count, unlike the automation commands, whose callers send now.
constexpr ArgSpec k_prompts_mark_used[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_prompts_upsert[] = {{"prompt", false, ArgType::Record, "SavedPromptUpsert"}};
// accountId has its bool set here and false in provider_account_remove. An identity can be asked
// for without naming an account, but a removal always names one.
constexpr ArgSpec k_provider_account_identity[] = {{"provider", false, ArgType::String, ""}, {"accountId", true, ArgType::String, ""}};
constexpr ArgSpec k_provider_account_remove[] = {{"provider", false, ArgType::String, ""}, {"accountId", false, ArgType::String, ""}};
// provider is the Provider enum here and in the provider_sessions_ commands that take it, while
// the provider_account_ commands and provider_session_transfer take a String under the same key.
constexpr ArgSpec k_provider_cloud_list[] = {{"provider", false, ArgType::Enum, "Provider"}, {"accountId", true, ArgType::String, ""}};
constexpr ArgSpec k_provider_cloud_save[] = {{"session", false, ArgType::Record, "CloudSession"}};
// Both account ids have the bool set, so one side of a transfer can go without an id.
// providerSessionId is listed last but has its bool false and is always part of the request.
constexpr ArgSpec k_provider_session_transfer[] = {{"provider", false, ArgType::String, ""}, {"fromAccountId", true, ArgType::String, ""}, {"toAccountId", true, ArgType::String, ""}, {"providerSessionId", false, ArgType::String, ""}};
// key names the provider's session and sessionId the one it is bound to. provider_sessions_unbind
// takes sessionId alone, so a binding is undone from that side without needing the key.
constexpr ArgSpec k_provider_sessions_bind[] = {{"key", false, ArgType::String, ""}, {"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"accountId", true, ArgType::String, ""}};
constexpr ArgSpec k_provider_sessions_find[] = {{"provider", false, ArgType::Enum, "Provider"}, {"accountId", true, ArgType::String, ""}, {"request", false, ArgType::Record, "ConversationFindRequest"}};
constexpr ArgSpec k_provider_sessions_for_session[] = {{"sessionId", false, ArgType::String, ""}};
// end is U64 with the bool set; in the activity commands a key of the same name is I64 with the
// bool false. Key names carry no fixed type across the table.
constexpr ArgSpec k_provider_sessions_history[] = {{"key", false, ArgType::String, ""}, {"provider", false, ArgType::Enum, "Provider"}, {"accountId", true, ArgType::String, ""}, {"end", true, ArgType::U64, ""}};
// limit is U32 but offset is U64, so a single page is bounded by 4294967295 while the position can
// go further. Both have the bool false, so the first page is asked for with an explicit offset of
// 0.
constexpr ArgSpec k_provider_sessions_list[] = {{"provider", false, ArgType::Enum, "Provider"}, {"accountId", true, ArgType::String, ""}, {"includeArchived", false, ArgType::Bool, ""}, {"limit", false, ArgType::U32, ""}, {"offset", false, ArgType::U64, ""}};
// The same three entries as debug_inspector_local_evidence, including the Provider enum and the
// flag on accountId. The rows differ in mode and subsystem number.
constexpr ArgSpec k_provider_sessions_resolve[] = {{"provider", false, ArgType::Enum, "Provider"}, {"accountId", true, ArgType::String, ""}, {"nativeId", false, ArgType::String, ""}};
// Archives by key, while session_set_archived does it by sessionId. The two commands act on
// different ids, so a value taken from one list cannot be passed to the other.
constexpr ArgSpec k_provider_sessions_set_archived[] = {{"key", false, ArgType::String, ""}, {"archived", false, ArgType::Bool, ""}};
constexpr ArgSpec k_provider_sessions_unbind[] = {{"sessionId", false, ArgType::String, ""}};
// The first three keys of provider_sessions_history, without end. Its row is Sync, unlike the
// other rows with subsystem number 10, which are Async or Blocking.
constexpr ArgSpec k_provider_sessions_validate_source[] = {{"key", false, ArgType::String, ""}, {"provider", false, ArgType::Enum, "Provider"}, {"accountId", true, ArgType::String, ""}};
// bytes is a U64 count reported by the window that reads the terminal. The rows of ack, attach and
// detach say AnyWindow, while the other pty_ rows say None, so these three are the ones that
// depend on the calling window.
constexpr ArgSpec k_pty_ack[] = {{"id", false, ArgType::String, ""}, {"bytes", false, ArgType::U64, ""}};
constexpr ArgSpec k_pty_attach[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_pty_detach[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_pty_kill[] = {{"id", false, ArgType::String, ""}};
// offset is U64, wide enough for output of more than 4294967295 bytes, the limit of a U32. It sits
// beside the U64 bytes of pty_ack, so positions and counts share one type.
constexpr ArgSpec k_pty_replay[] = {{"id", false, ArgType::String, ""}, {"offset", false, ArgType::U64, ""}};
// Columns come before rows: a terminal of the usual 80 by 24 is cols 80, rows 24. Both are U16, so
// exchanged values would still match the types.
constexpr ArgSpec k_pty_resize[] = {{"id", false, ArgType::String, ""}, {"cols", false, ArgType::U16, ""}, {"rows", false, ArgType::U16, ""}};
// The id is an argument, so the caller picks it and can use it right away in pty_attach or
// pty_write. The size is sent in the same order and width as in pty_resize.
constexpr ArgSpec k_pty_spawn[] = {{"id", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"cols", false, ArgType::U16, ""}, {"rows", false, ArgType::U16, ""}};
constexpr ArgSpec k_pty_status[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_pty_write[] = {{"id", false, ArgType::String, ""}, {"data", false, ArgType::String, ""}};
// A single id, whose row says AnyWindow. The composer rows that say WebviewWindow include capture,
// dismiss, fit, release_capture and submit, so the prefix does not decide the window column.
constexpr ArgSpec k_quick_composer_ack[] = {{"id", false, ArgType::String, ""}};
// height is F64, so a fractional layout height need not be rounded by the caller. quick_git_fit
// takes the same height but also an id that names the request it belongs to.
constexpr ArgSpec k_quick_composer_fit[] = {{"height", false, ArgType::F64, ""}};
constexpr ArgSpec k_quick_composer_release_capture[] = {{"paths", false, ArgType::StringArray, ""}};
// shortcut has its bool set, so turning the feature off needs enabled alone. share_bar_set_enabled
// has the same two keys.
constexpr ArgSpec k_quick_composer_set_enabled[] = {{"enabled", false, ArgType::Bool, ""}, {"shortcut", true, ArgType::String, ""}};
constexpr ArgSpec k_quick_composer_submit[] = {{"request", false, ArgType::Record, "QuickLaunch"}};
// choice is Any with its bool set, so a popup can be completed without a choice, for example when
// it is closed. restoreFocus has its bool false and is stated each time.
constexpr ArgSpec k_quick_git_complete[] = {{"id", false, ArgType::String, ""}, {"choice", true, ArgType::Any, ""}, {"restoreFocus", false, ArgType::Bool, ""}};
constexpr ArgSpec k_quick_git_fit[] = {{"id", false, ArgType::String, ""}, {"height", false, ArgType::F64, ""}};
// The type name here is qualified with a namespace, git_popup::Request, unlike the other Record
// names in the table. Code that turns names into identifiers has to cope with the two colons.
constexpr ArgSpec k_quick_git_open[] = {{"request", false, ArgType::Record, "git_popup::Request"}};
// The three quit commands share a U32 id that ties an answer to its question, so an answer to an
// earlier question can be told from the current one. Each adds one value: confirmed, inFlight or
// persisted.
constexpr ArgSpec k_quit_decision[] = {{"id", false, ArgType::U32, ""}, {"confirmed", false, ArgType::Bool, ""}};
// inFlight is a U32 count and not a Bool, so 0 stands for nothing running and 3 for three items.
// The values from several windows can be added up, which a yes or no would not allow.
constexpr ArgSpec k_quit_poll_reply[] = {{"id", false, ArgType::U32, ""}, {"inFlight", false, ArgType::U32, ""}};
constexpr ArgSpec k_quit_ready[] = {{"id", false, ArgType::U32, ""}, {"persisted", false, ArgType::Bool, ""}};
constexpr ArgSpec k_read_binary_file[] = {{"path", false, ArgType::String, ""}};
// sessionId here goes with a source string that says where the transcript comes from, so the id
// need not be unique across sources.
constexpr ArgSpec k_read_external_transcript[] = {{"source", false, ArgType::String, ""}, {"sessionId", false, ArgType::String, ""}};
constexpr ArgSpec k_read_file_base64[] = {{"path", false, ArgType::String, ""}};
// maxLines has its bool false and startLine has it true, so a preview always states its size but
// not always its start. With maxLines 50 alone, the starting point is left to the command.
constexpr ArgSpec k_read_file_preview[] = {{"path", false, ArgType::String, ""}, {"maxLines", false, ArgType::U64, ""}, {"startLine", true, ArgType::U64, ""}};
// root comes first, in contrast to read_project_image_file, which lists path and then cwd. Both
// rows have count 2, so pointing one row at the other's array would not be noticed by length.
constexpr ArgSpec k_read_project_image[] = {{"root", false, ArgType::String, ""}, {"path", false, ArgType::String, ""}};
constexpr ArgSpec k_read_project_image_file[] = {{"path", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_read_text_file[] = {{"path", false, ArgType::String, ""}};
constexpr ArgSpec k_read_wallpaper_base64[] = {{"path", false, ArgType::String, ""}};
// expectedDueAt has its bool set, so a reminder can be cleared with or without stating the time
// the caller believes is set. The same optional check value in a changing command is found in
// orvo_save with expectedHash.
constexpr ArgSpec k_reminder_clear[] = {{"sessionIds", false, ArgType::StringArray, ""}, {"expectedDueAt", true, ArgType::I64, ""}};
constexpr ArgSpec k_reminder_configure[] = {{"preferences", false, ArgType::Record, "DeliveryPreferences"}};
// One sessionId here, against the sessionIds lists of set, clear and register_window. dueAt is
// sent as well, so the request names one particular reminder time of that session.
constexpr ArgSpec k_reminder_open[] = {{"sessionId", false, ArgType::String, ""}, {"dueAt", false, ArgType::I64, ""}};
constexpr ArgSpec k_reminder_register_window[] = {{"sessionIds", false, ArgType::StringArray, ""}};
// A single dueAt applies to the whole list of sessions. Different times for different sessions
// need separate calls.
constexpr ArgSpec k_reminder_set[] = {{"sessionIds", false, ArgType::StringArray, ""}, {"dueAt", false, ArgType::I64, ""}};
// Three strings with the bool false. The later commands for a machine use machineId, which is not
// among these keys, so it has to come from the result or from remote_machines.
constexpr ArgSpec k_remote_connect[] = {{"name", false, ArgType::String, ""}, {"url", false, ArgType::String, ""}, {"token", false, ArgType::String, ""}};
constexpr ArgSpec k_remote_disconnect[] = {{"machineId", false, ArgType::String, ""}};
// method and params are passed as data, and params is Any with its bool false. The table therefore
// describes just the envelope and not the remote calls themselves, which can grow without a change
// here.
constexpr ArgSpec k_remote_request[] = {{"machineId", false, ArgType::String, ""}, {"method", false, ArgType::String, ""}, {"params", false, ArgType::Any, ""}};
// promptId goes along with jobId, so an answer belongs to one prompt of one job. A job that asks
// twice needs two answers with different prompt ids.
constexpr ArgSpec k_remote_ssh_answer[] = {{"jobId", false, ArgType::String, ""}, {"promptId", false, ArgType::String, ""}, {"answer", false, ArgType::String, ""}};
// port is U16 with its bool set, as in aside_link_configure. The jobId used by answer, cancel and
// poll is not an input here.
constexpr ArgSpec k_remote_ssh_begin[] = {{"target", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}, {"port", true, ArgType::U16, ""}};
constexpr ArgSpec k_remote_ssh_cancel[] = {{"jobId", false, ArgType::String, ""}};
constexpr ArgSpec k_remote_ssh_poll[] = {{"jobId", false, ArgType::String, ""}};
// Works on a machineId and not a jobId, like remote_disconnect and remote_request. upgrade has its
// bool set, so a plain reconnect is the machineId alone.
constexpr ArgSpec k_remote_ssh_reconnect[] = {{"machineId", false, ArgType::String, ""}, {"upgrade", true, ArgType::Bool, ""}};
// Names the project and nothing else. remove_chat_background, without project in its name, uses
// kNoArgs, so the global and the per-project removal are two commands and not one with an optional
// key.
constexpr ArgSpec k_remove_project_chat_background[] = {{"project", false, ArgType::String, ""}};
constexpr ArgSpec k_remove_project_logo[] = {{"project", false, ArgType::String, ""}};
// name is the new last part and not a full path, so the item stays in its folder. To change the
// folder, move_path is the matching command.
constexpr ArgSpec k_rename_path[] = {{"path", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}};
// identity has its bool set and is a String beside the path, so a location can be asked for by
// path alone or with a second value to recognise it by.
constexpr ArgSpec k_resolve_project_location[] = {{"path", false, ArgType::String, ""}, {"identity", true, ArgType::String, ""}};
// A pid with its identity, as at the end of the process_stop_tool list. The identity has its bool
// false because a pid may by then belong to another process.
constexpr ArgSpec k_resource_stop_tool[] = {{"pid", false, ArgType::U32, ""}, {"identity", false, ArgType::String, ""}};
// path has its bool set, while persist_wallpaper has the same key with the bool false. A request
// that names no wallpaper to keep fits this command and not the other.
constexpr ArgSpec k_retain_managed_wallpaper[] = {{"path", true, ArgType::String, ""}};
constexpr ArgSpec k_reveal_path[] = {{"path", false, ArgType::String, ""}};
constexpr ArgSpec k_save_chat_background[] = {{"sourcePath", false, ArgType::String, ""}};
// data comes before name here, while write_attachment lists name first. A call by key works either
// way, but code that reads the values in order must follow each array.
constexpr ArgSpec k_save_generated_image[] = {{"data", false, ArgType::String, ""}, {"name", false, ArgType::String, ""}};
// Adds project in front of the sourcePath of save_chat_background. The global and the per-project
// version are separate commands with counts 1 and 2.
constexpr ArgSpec k_save_project_chat_background[] = {{"project", false, ArgType::String, ""}, {"sourcePath", false, ArgType::String, ""}};
constexpr ArgSpec k_save_project_logo[] = {{"project", false, ArgType::String, ""}, {"sourcePath", false, ArgType::String, ""}};
// Two U32 limits, one on age in days and one on the number of results. Both have the bool false,
// so a scan without bounds cannot be asked for by leaving a key out.
constexpr ArgSpec k_scan_external_sessions[] = {{"sinceDays", false, ArgType::U32, ""}, {"limit", false, ArgType::U32, ""}};
// options is a Record, as in session_search, but the two type names differ: SearchOptions here and
// SessionSearchOptions there. The shared key does not make the requests interchangeable.
constexpr ArgSpec k_search_project[] = {{"options", false, ArgType::Record, "SearchOptions"}};
// hidden stands beside the list and not inside each SessionBoardHideRequest, so one call hides or
// shows all of its cards. A mix of both needs two calls.
constexpr ArgSpec k_session_board_hide[] = {{"cards", false, ArgType::RecordArray, "SessionBoardHideRequest"}, {"hidden", false, ArgType::Bool, ""}};
constexpr ArgSpec k_session_board_remove[] = {{"sessionId", false, ArgType::String, ""}};
constexpr ArgSpec k_session_board_upsert[] = {{"card", false, ArgType::Record, "SessionBoardCard"}};
// fromCwd and toCwd are both strings, and exchanging them would still match the types while
// reversing the direction in which the checkpoint is applied.
constexpr ArgSpec k_session_checkpoint_apply[] = {{"sessionId", false, ArgType::String, ""}, {"fromCwd", false, ArgType::String, ""}, {"toCwd", false, ArgType::String, ""}};
// turnId links this call to session_checkpoint_finish_turn, which takes the same first three keys.
// editedPaths is the extra one, with its bool set, so it can be left out at the start of a turn.
constexpr ArgSpec k_session_checkpoint_begin_turn[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"turnId", false, ArgType::String, ""}, {"editedPaths", true, ArgType::StringArray, ""}};
// Same keys as session_checkpoint_prepare. paths has its bool false in both, in contrast to the
// flagged editedPaths of begin_turn and status.
constexpr ArgSpec k_session_checkpoint_capture[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"paths", false, ArgType::StringArray, ""}};
constexpr ArgSpec k_session_checkpoint_cleanup_safe[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_session_checkpoint_ensure[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}};
// The one checkpoint command whose row is GitRead; the others are Blocking. It also has relative
// with the bool false, while keep and undo have it true.
constexpr ArgSpec k_session_checkpoint_file_diff[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"relative", false, ArgType::String, ""}};
constexpr ArgSpec k_session_checkpoint_finish_turn[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"turnId", false, ArgType::String, ""}};
constexpr ArgSpec k_session_checkpoint_forget[] = {{"sessionId", false, ArgType::String, ""}};
// relative has its bool set here and in session_checkpoint_undo, so either can be sent for one
// file or without naming a file. A caller that means one file must make sure the key is really
// there, since a request without it also matches.
constexpr ArgSpec k_session_checkpoint_keep[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"relative", true, ArgType::String, ""}};
constexpr ArgSpec k_session_checkpoint_prepare[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"paths", false, ArgType::StringArray, ""}};
constexpr ArgSpec k_session_checkpoint_status[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"editedPaths", true, ArgType::StringArray, ""}};
constexpr ArgSpec k_session_checkpoint_undo[] = {{"sessionId", false, ArgType::String, ""}, {"cwd", false, ArgType::String, ""}, {"relative", true, ArgType::String, ""}};
// imagePaths has its bool false, so a session without images is deleted with an empty list and not
// by leaving out the key. The table does not tie the paths to the session; the caller supplies
// them.
constexpr ArgSpec k_session_delete[] = {{"sessionId", false, ArgType::String, ""}, {"imagePaths", false, ArgType::StringArray, ""}};
constexpr ArgSpec k_session_get[] = {{"sessionId", false, ArgType::String, ""}};
constexpr ArgSpec k_session_list_by_project[] = {{"cwd", false, ArgType::String, ""}};
constexpr ArgSpec k_session_metadata_upsert[] = {{"metadata", false, ArgType::Record, "SessionMetadataUpsert"}};
constexpr ArgSpec k_session_panel_get[] = {{"sessionId", false, ArgType::String, ""}};
constexpr ArgSpec k_session_panel_save[] = {{"panel", false, ArgType::Record, "SessionPanelSave"}};
// The two folders of session_checkpoint_apply without a sessionId, so the request is not limited
// to one session. Exchanged values would match the types and reverse the change.
constexpr ArgSpec k_session_rebase_project[] = {{"fromCwd", false, ArgType::String, ""}, {"toCwd", false, ArgType::String, ""}};
constexpr ArgSpec k_session_search[] = {{"options", false, ArgType::Record, "SessionSearchOptions"}};
constexpr ArgSpec k_session_set_archived[] = {{"sessionId", false, ArgType::String, ""}, {"archived", false, ArgType::Bool, ""}};
// Sends a list of InFlightSession records in one call. session_list_in_flight and
// session_take_in_flight, its reading companions, take no arguments.
constexpr ArgSpec k_session_set_in_flight[] = {{"sessions", false, ArgType::RecordArray, "InFlightSession"}};
// linkedWorkItem is Any with its bool set, so a request may carry sessionId alone. The shape of
// the item is not described here, which is worth knowing before changing it on one side.
constexpr ArgSpec k_session_set_linked_work_item[] = {{"sessionId", false, ArgType::String, ""}, {"linkedWorkItem", true, ArgType::Any, ""}};
constexpr ArgSpec k_session_set_pinned[] = {{"sessionId", false, ArgType::String, ""}, {"pinned", false, ArgType::Bool, ""}};
// stepId has its bool set and blockId does not, so detail can be asked for a whole block or for
// one step within it.
constexpr ArgSpec k_session_tool_detail[] = {{"sessionId", false, ArgType::String, ""}, {"blockId", false, ArgType::String, ""}, {"stepId", true, ArgType::String, ""}};
constexpr ArgSpec k_session_upsert[] = {{"session", false, ArgType::Record, "SessionUpsert"}};
// U32 rules out negative counts, and 0 is the smallest value that can be sent. There is no
// separate command to clear the badge in the table.
constexpr ArgSpec k_set_dock_badge[] = {{"count", false, ArgType::U32, ""}};
constexpr ArgSpec k_set_trackpad_zoom_enabled[] = {{"enabled", false, ArgType::Bool, ""}};
constexpr ArgSpec k_set_traffic_lights_visible[] = {{"visible", false, ArgType::Bool, ""}};
// The one U8 in the table. It covers 0 to 255, so a radius of 256 does not fit the declared type.
constexpr ArgSpec k_set_window_background_blur[] = {{"radius", false, ArgType::U8, ""}};
// background is an Rgb record and opacity a separate F64 with its bool set, so transparency is not
// part of the colour. The row says AnyWindow, whereas the blur command above it says None.
constexpr ArgSpec k_set_window_glass_enabled[] = {{"enabled", false, ArgType::Bool, ""}, {"background", false, ArgType::Record, "Rgb"}, {"opacity", true, ArgType::F64, ""}};
constexpr ArgSpec k_share_bar_set_enabled[] = {{"enabled", false, ArgType::Bool, ""}, {"shortcut", true, ArgType::String, ""}};
// Text is split into title, subtitle and body, all strings with the bool false, so a notification
// without a subtitle still sends that key. sound is stated each time too.
constexpr ArgSpec k_show_notification[] = {{"sessionId", false, ArgType::String, ""}, {"title", false, ArgType::String, ""}, {"subtitle", false, ArgType::String, ""}, {"body", false, ArgType::String, ""}, {"sound", false, ArgType::Bool, ""}};
// payload is a String, so the state of the window is serialised by the sender.
// take_window_transfer takes no arguments, so the payload is not picked by an id.
constexpr ArgSpec k_stage_window_transfer[] = {{"payload", false, ArgType::String, ""}};
constexpr ArgSpec k_startup_launch_set[] = {{"on", false, ArgType::Bool, ""}};
constexpr ArgSpec k_stat_files[] = {{"paths", false, ArgType::StringArray, ""}};
constexpr ArgSpec k_tasks_delete[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_tasks_get[] = {{"id", false, ArgType::String, ""}};
constexpr ArgSpec k_tasks_upsert[] = {{"task", false, ArgType::Record, "TaskUpsert"}};
// snapshot is Any, in contrast to the String state of control_save: here the value may be sent as
// a JSON structure and need not be turned into text first.
constexpr ArgSpec k_workspace_set_snapshot[] = {{"snapshot", false, ArgType::Any, ""}};
// name comes before data and no folder is given, so the caller does not choose where the
// attachment goes. write_base64_file takes a full path instead.
constexpr ArgSpec k_write_attachment[] = {{"name", false, ArgType::String, ""}, {"data", false, ArgType::String, ""}};
constexpr ArgSpec k_write_base64_file[] = {{"path", false, ArgType::String, ""}, {"data", false, ArgType::String, ""}};
// The text is keyed content, in the singular, against contents in git_stage_contents and data in
// write_base64_file. Mixing them up leaves an argument unset, since keys are matched as text.
constexpr ArgSpec k_write_text_file[] = {{"path", false, ArgType::String, ""}, {"content", false, ArgType::String, ""}};
// remembered has its bool set, so zen mode can be entered with no earlier bounds. smooth follows
// with the bool false, as in exit, narrow and widen; zen_window_pin is the zen command without it.
constexpr ArgSpec k_zen_window_enter[] = {{"remembered", true, ArgType::Record, "ZenBounds"}, {"smooth", false, ArgType::Bool, ""}};
constexpr ArgSpec k_zen_window_exit[] = {{"restore", false, ArgType::Record, "ZenRestore"}, {"smooth", false, ArgType::Bool, ""}};
// The record key is widen although the command is narrow. The type is ZenWiden, so the request
// carries a value that describes the widening, while zen_window_widen itself takes a bare
// minWidth.
constexpr ArgSpec k_zen_window_narrow[] = {{"widen", false, ArgType::Record, "ZenWiden"}, {"smooth", false, ArgType::Bool, ""}};
constexpr ArgSpec k_zen_window_pin[] = {{"on", false, ArgType::Bool, ""}};
// minWidth is an F64, so it may be fractional, and being a number it has an empty type name.
// Enter, exit and narrow pass records in the same place.
constexpr ArgSpec k_zen_window_widen[] = {{"minWidth", false, ArgType::F64, ""}, {"smooth", false, ArgType::Bool, ""}};

// The size and element type are deduced from the rows, which is why each one spells out
// TableEntry: bare braces would give the deduction nothing to work with. The count in each span is
// typed by hand and is not checked against the array; 1 for a two-key array hides the second key,
// and 3 would read past its end. Insert rows in byte order, where the underscore sorts before
// lowercase letters: git_worktree_remove, then git_worktrees, then github_star_orvex.
constexpr std::array kTable = {
    TableEntry{"activity_agent_configure", 20, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_activity_agent_configure, 2)},
    TableEntry{"activity_agent_retry", 20, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"activity_agent_status", 20, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"activity_list", 20, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_activity_list, 2)},
    TableEntry{"activity_period_summarize", 20, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_activity_period_summarize, 5)},
    TableEntry{"activity_period_summary", 20, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_activity_period_summary, 1)},
    TableEntry{"activity_phone_summary", 20, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_activity_phone_summary, 2)},
    TableEntry{"activity_record", 20, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_activity_record, 1)},
    TableEntry{"activity_watch_summary", 20, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_activity_watch_summary, 2)},
    TableEntry{"allow_video_stream", 16, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_allow_video_stream, 1)},
    TableEntry{"antigravity_cli_agents", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_antigravity_cli_agents, 1)},
    TableEntry{"antigravity_helper_directory", 9, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"app_cli_path", 12, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"artifacts_delete", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_artifacts_delete, 1)},
    TableEntry{"artifacts_get", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_artifacts_get, 1)},
    TableEntry{"artifacts_list", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"artifacts_upsert", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_artifacts_upsert, 1)},
    TableEntry{"aside_link_attach", 27, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_aside_link_attach, 1)},
    TableEntry{"aside_link_configure", 27, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_aside_link_configure, 2)},
    TableEntry{"aside_link_detach", 27, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"aside_link_finish", 27, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_aside_link_finish, 1)},
    TableEntry{"aside_link_project", 27, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"aside_link_push", 27, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_aside_link_push, 2)},
    TableEntry{"aside_link_status", 27, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"aside_link_write_models", 27, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_aside_link_write_models, 1)},
    TableEntry{"attachment_storage_delete", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_attachment_storage_delete, 1)},
    TableEntry{"attachment_storage_scan", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"automation_run_now", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automation_run_now, 2)},
    TableEntry{"automation_run_update", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automation_run_update, 5)},
    TableEntry{"automation_runs_list", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automation_runs_list, 1)},
    TableEntry{"automation_runs_recover", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automation_runs_recover, 2)},
    TableEntry{"automations_claim_due", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automations_claim_due, 4)},
    TableEntry{"automations_claim_event", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automations_claim_event, 3)},
    TableEntry{"automations_delete", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automations_delete, 1)},
    TableEntry{"automations_list", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"automations_upsert", 19, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_automations_upsert, 1)},
    TableEntry{"azure_devops_list_todos", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_list_todos, 2)},
    TableEntry{"azure_devops_list_work_items", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_list_work_items, 5)},
    TableEntry{"azure_devops_mr_diff", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_mr_diff, 2)},
    TableEntry{"azure_devops_repo", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_repo, 1)},
    TableEntry{"azure_devops_set_config", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_set_config, 2)},
    TableEntry{"azure_devops_status", 22, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"azure_devops_work_item_comment", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_work_item_comment, 4)},
    TableEntry{"azure_devops_work_item_details", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_work_item_details, 3)},
    TableEntry{"azure_devops_work_item_thread", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_azure_devops_work_item_thread, 3)},
    TableEntry{"browser_close", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_close, 1)},
    TableEntry{"browser_context_element", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_context_element, 1)},
    TableEntry{"browser_devtools", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_devtools, 1)},
    TableEntry{"browser_history", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_history, 2)},
    TableEntry{"browser_local_servers", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"browser_open", 27, Mode::Async, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_browser_open, 3)},
    TableEntry{"browser_page_action", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_page_action, 2)},
    TableEntry{"browser_pick", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_pick, 2)},
    TableEntry{"browser_preload", 27, Mode::Async, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_browser_preload, 3)},
    TableEntry{"browser_response_body", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_response_body, 2)},
    TableEntry{"browser_screenshot", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_screenshot, 3)},
    TableEntry{"browser_select", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_select, 1)},
    TableEntry{"browser_set_bounds", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_set_bounds, 1)},
    TableEntry{"browser_set_visible", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_set_visible, 1)},
    TableEntry{"browser_zoom", 27, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_browser_zoom, 2)},
    TableEntry{"cancel_project_search", 16, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_cancel_project_search, 2)},
    TableEntry{"cancel_session_search", 7, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_cancel_session_search, 1)},
    TableEntry{"canonicalize_project_image_path", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_canonicalize_project_image_path, 2)},
    TableEntry{"claude_copy_session", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_claude_copy_session, 4)},
    TableEntry{"claude_interactive_attachments", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_attachments, 2)},
    TableEntry{"claude_interactive_park", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_park, 4)},
    TableEntry{"claude_interactive_poll", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_poll, 2)},
    TableEntry{"claude_interactive_reply", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_reply, 4)},
    TableEntry{"claude_interactive_send", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_send, 3)},
    TableEntry{"claude_interactive_start", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_start, 1)},
    TableEntry{"claude_interactive_stop", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_stop, 1)},
    TableEntry{"claude_interactive_submit", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_submit, 3)},
    TableEntry{"claude_interactive_terminal", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_interactive_terminal, 2)},
    TableEntry{"claude_mcp_add", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_claude_mcp_add, 4)},
    TableEntry{"claude_mcp_list", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_claude_mcp_list, 1)},
    TableEntry{"claude_mcp_remove", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_claude_mcp_remove, 4)},
    TableEntry{"claude_shell_commands", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_claude_shell_commands, 3)},
    TableEntry{"clear_managed_wallpaper", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"clickup_create_task", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_create_task, 2)},
    TableEntry{"clickup_disconnect", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"clickup_download_attachment", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_download_attachment, 2)},
    TableEntry{"clickup_list", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_list, 1)},
    TableEntry{"clickup_list_members", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_list_members, 1)},
    TableEntry{"clickup_me", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"clickup_post_comment", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_post_comment, 2)},
    TableEntry{"clickup_save_attachment", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_save_attachment, 3)},
    TableEntry{"clickup_set_token", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_set_token, 1)},
    TableEntry{"clickup_status", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"clickup_task", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_task, 1)},
    TableEntry{"clickup_task_details", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_task_details, 1)},
    TableEntry{"clickup_tasks", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_tasks, 3)},
    TableEntry{"clickup_update_task", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_update_task, 2)},
    TableEntry{"clickup_upload_attachment", 22, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clickup_upload_attachment, 5)},
    TableEntry{"clipboard_file_paths", 29, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"clipboard_image", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"clone_repo", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_clone_repo, 2)},
    TableEntry{"codex_orvo_store_copy", 10, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_codex_orvo_store_copy, 4)},
    TableEntry{"codex_orvo_store_prepare", 10, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_codex_orvo_store_prepare, 2)},
    TableEntry{"codex_orvo_store_restore_agent_state", 10, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_codex_orvo_store_restore_agent_state, 2)},
    TableEntry{"command_code_helper_directory", 9, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"command_code_model_catalog", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"control_attach_worker", 12, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_control_attach_worker, 2)},
    TableEntry{"control_authorize_turn", 12, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_control_authorize_turn, 3)},
    TableEntry{"control_disable", 12, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_control_disable, 1)},
    TableEntry{"control_enable", 12, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_control_enable, 2)},
    TableEntry{"control_load", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_control_load, 1)},
    TableEntry{"control_reply", 12, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_control_reply, 2)},
    TableEntry{"control_revoke_app_access", 12, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_control_revoke_app_access, 1)},
    TableEntry{"control_save", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_control_save, 2)},
    TableEntry{"control_scopes", 12, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_control_scopes, 2)},
    TableEntry{"control_turn_finished", 12, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_control_turn_finished, 1)},
    TableEntry{"control_write_path", 12, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_control_write_path, 1)},
    TableEntry{"copy_file_to_clipboard", 29, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_copy_file_to_clipboard, 1)},
    TableEntry{"copy_path", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_copy_path, 2)},
    TableEntry{"create_path", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_create_path, 3)},
    TableEntry{"cursor_subagent_runs", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_cursor_subagent_runs, 3)},
    TableEntry{"cursor_tool_calls", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_cursor_tool_calls, 2)},
    TableEntry{"debug_inspector_local_evidence", 29, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_debug_inspector_local_evidence, 3)},
    TableEntry{"debug_inspector_session_identity", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_debug_inspector_session_identity, 1)},
    TableEntry{"default_cwd", 16, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"delete_generated_images", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_delete_generated_images, 1)},
    TableEntry{"delete_path", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_delete_path, 1)},
    TableEntry{"destroy_window", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"detect_project_logo", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_detect_project_logo, 2)},
    TableEntry{"ensure_scratch_chat", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_ensure_scratch_chat, 1)},
    TableEntry{"ensure_whiteboard_dir", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"fetch_claude_usage", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_fetch_claude_usage, 1)},
    TableEntry{"fetch_command_code_usage", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"fetch_devin_usage", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_fetch_devin_usage, 1)},
    TableEntry{"fetch_inbox_media", 24, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_fetch_inbox_media, 1)},
    TableEntry{"fetch_link_preview", 27, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_fetch_link_preview, 2)},
    TableEntry{"fetch_opencode_go_usage", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"fetch_pi_usage", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_fetch_pi_usage, 1)},
    TableEntry{"forget_logo_file", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_forget_logo_file, 1)},
    TableEntry{"git_branches", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_branches, 1)},
    TableEntry{"git_checkout", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_checkout, 3)},
    TableEntry{"git_commit", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_commit, 4)},
    TableEntry{"git_commit_file_diff", 14, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_commit_file_diff, 3)},
    TableEntry{"git_commit_files", 14, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_commit_files, 2)},
    TableEntry{"git_create_branch", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_create_branch, 2)},
    TableEntry{"git_diff_files", 14, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_diff_files, 1)},
    TableEntry{"git_diff_index", 14, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_diff_index, 1)},
    TableEntry{"git_diff_stats", 14, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_diff_stats, 1)},
    TableEntry{"git_discard_all", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_discard_all, 1)},
    TableEntry{"git_discard_file", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_discard_file, 2)},
    TableEntry{"git_file_diff", 14, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_file_diff, 3)},
    TableEntry{"git_github_check_details", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_check_details, 3)},
    TableEntry{"git_github_pr_action", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_pr_action, 4)},
    TableEntry{"git_github_pr_checks", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_pr_checks, 3)},
    TableEntry{"git_github_pr_diff", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_pr_diff, 4)},
    TableEntry{"git_github_repo", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_repo, 1)},
    TableEntry{"git_github_repositories", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_repositories, 1)},
    TableEntry{"git_github_status", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"git_github_work_item", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_work_item, 4)},
    TableEntry{"git_github_work_item_comment", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_work_item_comment, 6)},
    TableEntry{"git_github_work_item_details", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_work_item_details, 4)},
    TableEntry{"git_github_work_item_thread", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_work_item_thread, 4)},
    TableEntry{"git_github_work_items", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_github_work_items, 7)},
    TableEntry{"git_head_message", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_head_message, 1)},
    TableEntry{"git_history", 14, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_history, 2)},
    TableEntry{"git_locate_files", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_locate_files, 1)},
    TableEntry{"git_nested_repos", 13, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_git_nested_repos, 1)},
    TableEntry{"git_orchestration_branch_remove", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_orchestration_branch_remove, 2)},
    TableEntry{"git_orchestration_worktree_create", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_orchestration_worktree_create, 2)},
    TableEntry{"git_orchestration_worktree_remove", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_orchestration_worktree_remove, 2)},
    TableEntry{"git_pr_create", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_pr_create, 5)},
    TableEntry{"git_pr_status", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_pr_status, 1)},
    TableEntry{"git_pull", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_pull, 1)},
    TableEntry{"git_push", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_push, 1)},
    TableEntry{"git_range_context", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_range_context, 1)},
    TableEntry{"git_stage_all", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_stage_all, 1)},
    TableEntry{"git_stage_contents", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_stage_contents, 3)},
    TableEntry{"git_stage_file", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_stage_file, 2)},
    TableEntry{"git_staged_context", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_staged_context, 2)},
    TableEntry{"git_stash", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_stash, 2)},
    TableEntry{"git_sync", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_sync, 1)},
    TableEntry{"git_unstage_all", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_unstage_all, 1)},
    TableEntry{"git_unstage_file", 14, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_unstage_file, 2)},
    TableEntry{"git_worktree_check_remove", 13, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_git_worktree_check_remove, 3)},
    TableEntry{"git_worktree_create", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_worktree_create, 4)},
    TableEntry{"git_worktree_remove", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_worktree_remove, 4)},
    TableEntry{"git_worktree_rename_branch", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_worktree_rename_branch, 3)},
    TableEntry{"git_worktrees", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_git_worktrees, 1)},
    TableEntry{"github_orvex_star_status", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"github_star_orvex", 15, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"gitlab_list_todos", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_list_todos, 2)},
    TableEntry{"gitlab_list_work_items", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_list_work_items, 5)},
    TableEntry{"gitlab_mr_diff", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_mr_diff, 2)},
    TableEntry{"gitlab_repo", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_repo, 1)},
    TableEntry{"gitlab_set_config", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_set_config, 2)},
    TableEntry{"gitlab_status", 21, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"gitlab_work_item_comment", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_work_item_comment, 4)},
    TableEntry{"gitlab_work_item_details", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_work_item_details, 3)},
    TableEntry{"gitlab_work_item_thread", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_gitlab_work_item_thread, 3)},
    TableEntry{"harness_exec", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_harness_exec, 5)},
    TableEntry{"harness_free_port", 9, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"harness_http", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_harness_http, 5)},
    TableEntry{"harness_kill", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_kill, 1)},
    TableEntry{"harness_kill_all", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"harness_latest_version", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_harness_latest_version, 1)},
    TableEntry{"harness_probe_provider", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_probe_provider, 2)},
    TableEntry{"harness_resolve_antigravity_cli", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_antigravity_cli, 1)},
    TableEntry{"harness_resolve_claude", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_claude, 1)},
    TableEntry{"harness_resolve_cline", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_cline, 1)},
    TableEntry{"harness_resolve_codex", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_codex, 1)},
    TableEntry{"harness_resolve_command_code", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"harness_resolve_configured", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_configured, 2)},
    TableEntry{"harness_resolve_cursor", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_cursor, 1)},
    TableEntry{"harness_resolve_devin", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"harness_resolve_fx", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_fx, 1)},
    TableEntry{"harness_resolve_grok", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_grok, 1)},
    TableEntry{"harness_resolve_hermes", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"harness_resolve_omp", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_omp, 1)},
    TableEntry{"harness_resolve_opencode", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_opencode, 1)},
    TableEntry{"harness_resolve_pi", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_resolve_pi, 1)},
    TableEntry{"harness_runtime_binary_paths", 9, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_harness_runtime_binary_paths, 1)},
    TableEntry{"harness_spawn", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_spawn, 9)},
    TableEntry{"harness_sse_close", 9, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_harness_sse_close, 1)},
    TableEntry{"harness_sse_open", 9, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_harness_sse_open, 3)},
    TableEntry{"harness_stop_confirmed", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_harness_stop_confirmed, 1)},
    TableEntry{"harness_update", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_harness_update, 3)},
    TableEntry{"harness_update_check_claim", 9, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"harness_write", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_harness_write, 3)},
    TableEntry{"hide_window", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"home_dir", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"idle_hibernate_get", 25, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"idle_hibernate_now", 25, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"idle_hibernate_set", 25, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_idle_hibernate_set, 1)},
    TableEntry{"inspect_paths", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_inspect_paths, 1)},
    TableEntry{"jira_issue_comment", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_jira_issue_comment, 2)},
    TableEntry{"jira_issue_details", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_jira_issue_details, 1)},
    TableEntry{"jira_issue_thread", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_jira_issue_thread, 1)},
    TableEntry{"jira_list_issues", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_jira_list_issues, 4)},
    TableEntry{"jira_list_projects", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"jira_set_config", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_jira_set_config, 3)},
    TableEntry{"jira_status", 21, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"linear_issue_comment", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_linear_issue_comment, 3)},
    TableEntry{"linear_issue_details", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_linear_issue_details, 1)},
    TableEntry{"linear_issue_thread", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_linear_issue_thread, 1)},
    TableEntry{"linear_list_issues", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_linear_list_issues, 4)},
    TableEntry{"linear_list_teams", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"linear_set_token", 21, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_linear_set_token, 1)},
    TableEntry{"linear_status", 21, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"list_dir", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_list_dir, 1)},
    TableEntry{"list_external_editors", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"list_project_files", 16, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_list_project_files, 1)},
    TableEntry{"list_skills", 17, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_list_skills, 2)},
    TableEntry{"mcp_add", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_mcp_add, 5)},
    TableEntry{"mcp_discover", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_mcp_discover, 1)},
    TableEntry{"mcp_provider_login", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_mcp_provider_login, 3)},
    TableEntry{"mcp_set_enabled", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_mcp_set_enabled, 6)},
    TableEntry{"mobile_cancel_invite", 23, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_configure", 23, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_mobile_configure, 3)},
    TableEntry{"mobile_invite", 23, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_list_dir", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_mobile_list_dir, 2)},
    TableEntry{"mobile_notifications_publish", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_notifications_publish, 1)},
    TableEntry{"mobile_pc_apps_add", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_pc_apps_add, 1)},
    TableEntry{"mobile_pc_apps_list", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_pc_apps_remove", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_pc_apps_remove, 1)},
    TableEntry{"mobile_pc_apps_reset", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_pc_minimal_add", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_pc_minimal_add, 2)},
    TableEntry{"mobile_pc_minimal_list", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_pc_minimal_remove", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_pc_minimal_remove, 1)},
    TableEntry{"mobile_pc_phone_stats", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_pc_ring", 25, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_pc_ring, 1)},
    TableEntry{"mobile_phone_files_list", 24, Mode::Blocking, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_phone_files_list, 2)},
    TableEntry{"mobile_phone_files_send", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_phone_files_send, 1)},
    TableEntry{"mobile_phone_notification_dismiss", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_phone_notification_dismiss, 1)},
    TableEntry{"mobile_phone_notifications_clear", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_phone_notifications_list", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_publish", 23, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_publish, 1)},
    TableEntry{"mobile_push", 23, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_push, 2)},
    TableEntry{"mobile_read_text_file", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_mobile_read_text_file, 2)},
    TableEntry{"mobile_reply", 23, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_reply, 2)},
    TableEntry{"mobile_revoke", 23, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_mobile_revoke, 1)},
    TableEntry{"mobile_share_clear", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_share_list", 24, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_share_mark", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_share_mark, 3)},
    TableEntry{"mobile_share_remove", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_share_remove, 1)},
    TableEntry{"mobile_share_send_clipboard", 24, Mode::Blocking, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_share_send_files", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_share_send_files, 2)},
    TableEntry{"mobile_share_send_text", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_share_send_text, 3)},
    TableEntry{"mobile_share_set_limit", 24, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_mobile_share_set_limit, 1)},
    TableEntry{"mobile_share_storage", 24, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"mobile_status", 23, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"move_path", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_move_path, 2)},
    TableEntry{"notes_delete", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_notes_delete, 1)},
    TableEntry{"notes_get", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_notes_get, 1)},
    TableEntry{"notes_image_path", 18, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_notes_image_path, 1)},
    TableEntry{"notes_list", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"notes_save_image", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_notes_save_image, 2)},
    TableEntry{"notes_upsert", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_notes_upsert, 1)},
    TableEntry{"notification_permission", 24, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"omp_active_assistant_texts", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_omp_active_assistant_texts, 1)},
    TableEntry{"omp_session_interjections", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_omp_session_interjections, 1)},
    TableEntry{"open_in_external_editor", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_open_in_external_editor, 2)},
    TableEntry{"open_new_window", 1, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"open_notification_settings", 24, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"open_path_with_default_app", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_open_path_with_default_app, 1)},
    TableEntry{"orvo_load", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_orvo_load, 2)},
    TableEntry{"orvo_read", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_orvo_read, 3)},
    TableEntry{"orvo_save", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_orvo_save, 5)},
    TableEntry{"orvo_session_find", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_orvo_session_find, 2)},
    TableEntry{"orvo_session_get", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_orvo_session_get, 1)},
    TableEntry{"orvo_session_page", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_orvo_session_page, 4)},
    TableEntry{"orvo_session_upsert", 12, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_orvo_session_upsert, 5)},
    TableEntry{"perf_ping_db", 1, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"perf_ping_main", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"perf_ping_pool", 1, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"persist_wallpaper", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_persist_wallpaper, 1)},
    TableEntry{"process_monitor_stats", 29, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"process_stop_tool", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_process_stop_tool, 5)},
    TableEntry{"prompts_delete", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_prompts_delete, 1)},
    TableEntry{"prompts_list", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"prompts_mark_used", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_prompts_mark_used, 1)},
    TableEntry{"prompts_upsert", 17, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_prompts_upsert, 1)},
    TableEntry{"provider_account_identity", 9, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_account_identity, 2)},
    TableEntry{"provider_account_remove", 9, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_provider_account_remove, 2)},
    TableEntry{"provider_cloud_list", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_cloud_list, 2)},
    TableEntry{"provider_cloud_save", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_cloud_save, 1)},
    TableEntry{"provider_session_transfer", 10, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_provider_session_transfer, 4)},
    TableEntry{"provider_sessions_bind", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_bind, 4)},
    TableEntry{"provider_sessions_find", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_find, 3)},
    TableEntry{"provider_sessions_for_session", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_for_session, 1)},
    TableEntry{"provider_sessions_history", 10, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_history, 4)},
    TableEntry{"provider_sessions_list", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_list, 5)},
    TableEntry{"provider_sessions_resolve", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_resolve, 3)},
    TableEntry{"provider_sessions_set_archived", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_set_archived, 2)},
    TableEntry{"provider_sessions_unbind", 10, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_unbind, 1)},
    TableEntry{"provider_sessions_validate_source", 10, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_provider_sessions_validate_source, 3)},
    TableEntry{"pty_ack", 8, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_pty_ack, 2)},
    TableEntry{"pty_attach", 8, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_pty_attach, 1)},
    TableEntry{"pty_detach", 8, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_pty_detach, 1)},
    TableEntry{"pty_kill", 8, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_pty_kill, 1)},
    TableEntry{"pty_kill_all", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"pty_replay", 8, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_pty_replay, 2)},
    TableEntry{"pty_resize", 8, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_pty_resize, 3)},
    TableEntry{"pty_spawn", 8, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_pty_spawn, 4)},
    TableEntry{"pty_status", 8, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_pty_status, 1)},
    TableEntry{"pty_write", 8, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_pty_write, 2)},
    TableEntry{"quick_composer_ack", 28, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_quick_composer_ack, 1)},
    TableEntry{"quick_composer_capture", 28, Mode::Blocking, WindowUse::WebviewWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"quick_composer_dismiss", 28, Mode::Sync, WindowUse::WebviewWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"quick_composer_fit", 28, Mode::Sync, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_quick_composer_fit, 1)},
    TableEntry{"quick_composer_prepare", 28, Mode::Async, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"quick_composer_release_capture", 28, Mode::Sync, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_quick_composer_release_capture, 1)},
    TableEntry{"quick_composer_set_enabled", 28, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_quick_composer_set_enabled, 2)},
    TableEntry{"quick_composer_submit", 28, Mode::Async, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_quick_composer_submit, 1)},
    TableEntry{"quick_composer_take", 28, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"quick_git_complete", 28, Mode::Sync, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_quick_git_complete, 3)},
    TableEntry{"quick_git_fit", 28, Mode::Sync, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_quick_git_fit, 2)},
    TableEntry{"quick_git_open", 28, Mode::Async, WindowUse::WebviewWindow, std::span<const ArgSpec>(k_quick_git_open, 1)},
    TableEntry{"quick_git_state", 28, Mode::Sync, WindowUse::WebviewWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"quit_decision", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_quit_decision, 2)},
    TableEntry{"quit_poll_reply", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_quit_poll_reply, 2)},
    TableEntry{"quit_ready", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_quit_ready, 2)},
    TableEntry{"read_binary_file", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_read_binary_file, 1)},
    TableEntry{"read_external_transcript", 10, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_read_external_transcript, 2)},
    TableEntry{"read_file_base64", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_read_file_base64, 1)},
    TableEntry{"read_file_preview", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_read_file_preview, 3)},
    TableEntry{"read_project_image", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_read_project_image, 2)},
    TableEntry{"read_project_image_file", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_read_project_image_file, 2)},
    TableEntry{"read_text_file", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_read_text_file, 1)},
    TableEntry{"read_wallpaper_base64", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_read_wallpaper_base64, 1)},
    TableEntry{"reminder_clear", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_reminder_clear, 2)},
    TableEntry{"reminder_configure", 18, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_reminder_configure, 1)},
    TableEntry{"reminder_list", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"reminder_open", 18, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_reminder_open, 2)},
    TableEntry{"reminder_register_window", 18, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_reminder_register_window, 1)},
    TableEntry{"reminder_set", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_reminder_set, 2)},
    TableEntry{"reminder_take_open", 18, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"remote_connect", 26, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_remote_connect, 3)},
    TableEntry{"remote_disconnect", 26, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_remote_disconnect, 1)},
    TableEntry{"remote_machines", 26, Mode::Async, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"remote_request", 26, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_remote_request, 3)},
    TableEntry{"remote_ssh_answer", 26, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_remote_ssh_answer, 3)},
    TableEntry{"remote_ssh_begin", 26, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_remote_ssh_begin, 3)},
    TableEntry{"remote_ssh_cancel", 26, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_remote_ssh_cancel, 1)},
    TableEntry{"remote_ssh_poll", 26, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_remote_ssh_poll, 1)},
    TableEntry{"remote_ssh_reconnect", 26, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_remote_ssh_reconnect, 2)},
    TableEntry{"remove_chat_background", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"remove_project_chat_background", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_remove_project_chat_background, 1)},
    TableEntry{"remove_project_logo", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_remove_project_logo, 1)},
    TableEntry{"rename_path", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_rename_path, 2)},
    TableEntry{"request_notification_permission", 24, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"resolve_project_location", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_resolve_project_location, 2)},
    TableEntry{"resource_processes", 29, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"resource_stop_tool", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_resource_stop_tool, 2)},
    TableEntry{"resource_usage", 29, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"retain_managed_wallpaper", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_retain_managed_wallpaper, 1)},
    TableEntry{"reveal_path", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_reveal_path, 1)},
    TableEntry{"save_chat_background", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_save_chat_background, 1)},
    TableEntry{"save_generated_image", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_save_generated_image, 2)},
    TableEntry{"save_project_chat_background", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_save_project_chat_background, 2)},
    TableEntry{"save_project_logo", 29, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_save_project_logo, 2)},
    TableEntry{"scan_external_sessions", 10, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_scan_external_sessions, 2)},
    TableEntry{"search_project", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_search_project, 1)},
    TableEntry{"session_board_hide", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_board_hide, 2)},
    TableEntry{"session_board_list", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"session_board_remove", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_board_remove, 1)},
    TableEntry{"session_board_upsert", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_board_upsert, 1)},
    TableEntry{"session_checkpoint_apply", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_apply, 3)},
    TableEntry{"session_checkpoint_begin_turn", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_begin_turn, 4)},
    TableEntry{"session_checkpoint_capture", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_capture, 3)},
    TableEntry{"session_checkpoint_cleanup_safe", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_cleanup_safe, 2)},
    TableEntry{"session_checkpoint_ensure", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_ensure, 2)},
    TableEntry{"session_checkpoint_file_diff", 13, Mode::GitRead, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_file_diff, 3)},
    TableEntry{"session_checkpoint_finish_turn", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_finish_turn, 3)},
    TableEntry{"session_checkpoint_forget", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_forget, 1)},
    TableEntry{"session_checkpoint_keep", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_keep, 3)},
    TableEntry{"session_checkpoint_prepare", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_prepare, 3)},
    TableEntry{"session_checkpoint_status", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_status, 3)},
    TableEntry{"session_checkpoint_undo", 13, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_checkpoint_undo, 3)},
    TableEntry{"session_delete", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_delete, 2)},
    TableEntry{"session_get", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_get, 1)},
    TableEntry{"session_list_by_project", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_list_by_project, 1)},
    TableEntry{"session_list_in_flight", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"session_list_linked", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"session_list_scratch", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"session_list_sidechats", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"session_metadata_list", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"session_metadata_upsert", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_metadata_upsert, 1)},
    TableEntry{"session_panel_get", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_panel_get, 1)},
    TableEntry{"session_panel_save", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_panel_save, 1)},
    TableEntry{"session_rebase_project", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_rebase_project, 2)},
    TableEntry{"session_search", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_search, 1)},
    TableEntry{"session_set_archived", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_set_archived, 2)},
    TableEntry{"session_set_in_flight", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_set_in_flight, 1)},
    TableEntry{"session_set_linked_work_item", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_set_linked_work_item, 2)},
    TableEntry{"session_set_pinned", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_set_pinned, 2)},
    TableEntry{"session_take_in_flight", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"session_tool_detail", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_tool_detail, 3)},
    TableEntry{"session_upsert", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_session_upsert, 1)},
    TableEntry{"set_dock_badge", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_set_dock_badge, 1)},
    TableEntry{"set_trackpad_zoom_enabled", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_set_trackpad_zoom_enabled, 1)},
    TableEntry{"set_traffic_lights_visible", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_set_traffic_lights_visible, 1)},
    TableEntry{"set_window_background_blur", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_set_window_background_blur, 1)},
    TableEntry{"set_window_glass_enabled", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_set_window_glass_enabled, 3)},
    TableEntry{"share_bar_hide", 28, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"share_bar_set_enabled", 28, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_share_bar_set_enabled, 2)},
    TableEntry{"show_notification", 24, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_show_notification, 5)},
    TableEntry{"stage_window_transfer", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_stage_window_transfer, 1)},
    TableEntry{"startup_launch_get", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"startup_launch_set", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(k_startup_launch_set, 1)},
    TableEntry{"stat_files", 16, Mode::Async, WindowUse::None, std::span<const ArgSpec>(k_stat_files, 1)},
    TableEntry{"take_webview_recovery", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"take_window_transfer", 1, Mode::Sync, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"tasks_delete", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_tasks_delete, 1)},
    TableEntry{"tasks_get", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_tasks_get, 1)},
    TableEntry{"tasks_list", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"tasks_upsert", 18, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_tasks_upsert, 1)},
    TableEntry{"workspace_get_snapshot", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(kNoArgs, 0)},
    TableEntry{"workspace_set_snapshot", 7, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_workspace_set_snapshot, 1)},
    TableEntry{"write_attachment", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_write_attachment, 2)},
    TableEntry{"write_base64_file", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_write_base64_file, 2)},
    TableEntry{"write_text_file", 16, Mode::Blocking, WindowUse::None, std::span<const ArgSpec>(k_write_text_file, 2)},
    TableEntry{"zen_window_enter", 1, Mode::Blocking, WindowUse::AnyWindow, std::span<const ArgSpec>(k_zen_window_enter, 2)},
    TableEntry{"zen_window_exit", 1, Mode::Blocking, WindowUse::AnyWindow, std::span<const ArgSpec>(k_zen_window_exit, 2)},
    TableEntry{"zen_window_narrow", 1, Mode::Blocking, WindowUse::AnyWindow, std::span<const ArgSpec>(k_zen_window_narrow, 2)},
    TableEntry{"zen_window_pin", 1, Mode::Sync, WindowUse::AnyWindow, std::span<const ArgSpec>(k_zen_window_pin, 1)},
    TableEntry{"zen_window_widen", 1, Mode::Blocking, WindowUse::AnyWindow, std::span<const ArgSpec>(k_zen_window_widen, 2)},
};

}  // namespace

// Turns the array into a view without copying it, and is the way out of the unnamed namespace for
// the data above. kTable is constexpr with static storage, so the view stays valid for the whole
// run and the call also works during the start-up of other static objects. The elements are const,
// so callers can read the rows but not change them, and concurrent reads need no lock.
std::span<const TableEntry> command_table() { return kTable; }

}  // namespace orvex::commands
