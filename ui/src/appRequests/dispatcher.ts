// `runAppAction`: one app request checked against the action's accepted keys
// and the caller's kind, then carried out by its handler. A rejection's
// message is the reply's error text.

import type { Session } from "../workspace";
import type { AppServices } from "./services";
import { orvoActions } from "./orvoActions";
import { recordActions } from "./recordActions";
import { sessionActions, sessionManagerActions } from "./sessionActions";
import type { Input } from "./values";

const LAUNCH_KEYS = ["prompt", "draft", "harness", "model", "modelSettings", "effort", "runtimeMode", "reveal", "workspaceMode", "worktreeBase", "worktreeCwd", "placement", "besideSessionId", "project", "notifyOnComplete"];
const CLICKUP_FIELDS = ["name", "description", "assignees", "startDate", "dueDate", "priority", "status"];

/** Every action and the input keys it accepts, in the client's order. */
export const APP_ACTION_KEYS: Readonly<Record<string, readonly string[]>> = {
  "session_manager.list": ["status", "projectCwd", "query", "limit", "offset"],
  "session_manager.read": ["id"],
  "session_manager.write": ["id", "title", "projectCwd", "prompt", "harness", "model", "modelSettings", "effort", "runtimeMode", "attachments", "workspaceMode", "worktreeBase", "worktreeCwd"],
  "session_manager.delete": ["id"],
  "session_manager.start": ["id"],
  "session_manager.remove": ["id", "runId"],
  "session_manager.clear": ["status", "projectCwd"],
  "models.list": [],
  "sessions.list": ["project"],
  "sessions.read": ["sessionId", "before", "limit", "maxChars", "project"],
  "sessions.send": ["sessionId", "prompt", "project", "notifyOnComplete"],
  "sessions.draft": ["sessionId", "prompt", "project"],
  "sessions.start": LAUNCH_KEYS,
  "sessions.stop": ["sessionId", "project"],
  "sessions.archive": ["sessionId", "project"],
  "sessions.delete": ["sessionId", "project"],
  "worktrees.list": ["project"],
  "worktrees.create": ["branch", "base", "existing", "project"],
  "folders.list": ["project"],
  "folders.move": ["sessionId", "folderId", "newFolderName", "project"],
  "notes.list": ["limit", "offset"],
  "notes.read": ["id"],
  "notes.write": ["id", "title", "body", "tags"],
  "tasks.list": ["status", "statuses", "tags", "tagMatch", "projectCwd", "project", "query", "archived", "focus", "limit", "offset"],
  "tasks.read": ["id"],
  "tasks.write": ["id", "title", "body", "status", "tags", "projectCwd", "project", "sourceSessionId", "sourceBlockId", "focusDate", "archived", "subtasks"],
  "tasks.delete": ["id"],
  "clickup.lists": [],
  "clickup.tasks": ["list", "includeClosed", "id"],
  "clickup.create": ["list", ...CLICKUP_FIELDS],
  "clickup.update": ["id", ...CLICKUP_FIELDS, "done"],
  "activity.read": ["start", "end", "include"],
  "whiteboard.draw": ["name", "sheetId", "ops"],
  "whiteboard.read": ["sheetId"],
  "artifacts.list": ["kind", "limit", "offset"],
  "artifacts.read": ["id"],
  "artifacts.write": ["id", "kind", "title", "body", "summary"],
  "soul.read": [],
  "soul.update": ["text", "expectedHash"],
  "memory.read": ["topic"],
  "memory.search": ["query", "since"],
  "memory.add": ["fact", "topic", "until"],
  "memory.replace": ["find", "fact", "topic", "until"],
  "memory.remove": ["find", "topic"],
  "habits.list": [],
  "habits.add": ["name", "instructions", "schedule"],
  "habits.update": ["id", "name", "instructions", "schedule", "enabled"],
  "habits.run": ["id"],
  "habits.remove": ["id"],
  "chat.card": ["type", "repo", "number", "note", "sessionId", "options", "name", "instructions", "schedule"],
};

const HANDLERS = { ...sessionActions, ...sessionManagerActions, ...recordActions, ...orvoActions };

/** Carries out one app request for the calling session. */
export async function runAppAction(caller: Session, requestId: string, action: string, input: unknown, services: AppServices): Promise<unknown> {
  const accepted = Object.prototype.hasOwnProperty.call(APP_ACTION_KEYS, action) ? APP_ACTION_KEYS[action] : undefined;
  if (!accepted) throw new Error(`Unknown app action: ${action}`);
  const fields: Input = input && typeof input === "object" && !Array.isArray(input) ? (input as Input) : {};
  const extra = Object.keys(fields).filter((k) => !accepted.includes(k));
  if (extra.length) throw new Error(`Unknown ${action} fields: ${extra.join(", ")}`);
  if (services.isActivityAsk(caller.id) && !action.startsWith("activity.")) throw new Error("This Activity chat can only read activity.");
  if (services.whiteboardSheetOf(caller.id) && !action.startsWith("whiteboard.")) throw new Error("This Whiteboard chat can only read and draw on its sheet.");
  return HANDLERS[action]({ session: caller, requestId, services }, fields);
}
