// The file-copy checkpoint fed by the agent's edit tools: a running edit has
// its files' state recorded before it writes, a completed one after. Tool
// updates often carry only the call id and status, so the facts of each call
// are kept from its start until it settles.

import type { HarnessEvent } from "../harness/types";
import { notifyReviewChanged } from "../review";
import { eventTool, isFileEditTool, isFinishedStatus, isShellTool, toolPaths } from "./editTools";
import { captureCheckpoint, prepareCheckpoint, recordsNothing } from "../git";

type Facts = ReturnType<typeof eventTool>;

/** "session\0callId" → the facts of a tool call that has not settled. */
const calls = new Map<string, Facts>();
const SETTLED = new Set(["completed", "success", "failed", "cancelled", "error"]);

const defined = (facts: Facts): Partial<Facts> => Object.fromEntries(Object.entries(facts).filter(([, v]) => v !== undefined && v !== null && v !== ""));

/** The event's tool facts merged over those of earlier events of the same call. */
function callFacts(sessionId: string, event: HarnessEvent): Facts {
  const own = eventTool(event);
  const callId = typeof event.callId === "string" ? event.callId : "";
  if (!callId) return own;
  const key = `${sessionId}\0${callId}`;
  const facts = { ...calls.get(key), ...defined(own) };
  if (SETTLED.has(String(event.status ?? ""))) calls.delete(key);
  else calls.set(key, facts);
  return facts;
}

export interface ToolEditOutcome {
  /** The call was a file edit that completed (the views of its files are stale). */
  editedPaths?: string[];
  /** A file edit still under way, with its files. */
  editingPaths?: string[];
  /** A shell call completed. */
  shell?: boolean;
}

/**
 * Feeds one agent event of a session working in `cwd` to its checkpoint;
 * failures are ignored. Gives what the event changed for the file views.
 */
export function captureToolEdits(sessionId: string, cwd: string, event: HarnessEvent): ToolEditOutcome {
  if (event.type !== "tool.started" && event.type !== "tool.updated") return {};
  const facts = callFacts(sessionId, event);
  const finished = event.type === "tool.updated" && isFinishedStatus(event.status);
  if (!isFileEditTool(facts)) return finished && isShellTool(facts) ? { shell: true } : {};
  const paths = toolPaths(facts);
  if (!paths.length || recordsNothing(cwd)) return finished ? { editedPaths: paths } : { editingPaths: paths };
  if (!finished) {
    void prepareCheckpoint(sessionId, cwd, paths).catch(() => undefined);
    return { editingPaths: paths };
  }
  void captureCheckpoint(sessionId, cwd, paths)
    .catch(() => undefined)
    .then(() => notifyReviewChanged(sessionId));
  return { editedPaths: paths };
}
