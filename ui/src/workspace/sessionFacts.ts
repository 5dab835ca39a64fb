// What the checkpoint views and hooks, the turn driver and the worktrees ask of a session record.

import { isRemotePath, samePath } from "../lib/paths";
import { isOrvoSession } from "../sessionStore";
import type { Session } from "./sessions";

/** The folder the session's agent works in. */
export const workingFolder = (s: Pick<Session, "cwd" | "worktreeCwd">): string => s.worktreeCwd || s.cwd || "~";

/** The status of the orchestration run a session leads or works in, or null; the orchestration feature plugs in here. */
let runStatusOf: (sessionId: string) => string | null = () => null;

export function setOrchestrationRunStatus(lookup: ((sessionId: string) => string | null) | null): void {
  runStatusOf = lookup ?? (() => null);
}

/** The session leads or works in a run that is active or paused. */
export const inActiveOrPausedRun = (sessionId: string): boolean => {
  const status = runStatusOf(sessionId);
  return status === "active" || status === "paused";
};

/** Opening a worker opens its lead instead; this event ({leadId, sessionId}) selects the worker in the lead's tree. */
export const ORCHESTRATION_AGENT_SELECTED = "orvex:orchestration-agent-selected";

/** A worker or the lead of an orchestration run: marked as one, or in a run the window holds. */
export const inOrchestrationRun = (s: Session): boolean => (typeof s.orchestrationLeadId === "string" && s.orchestrationLeadId !== "") || runStatusOf(s.id) !== null;

/** The Stop of a session in a run: a lead stops its run, a worker cancels its task; false when it is in none. */
let stopRunOf: (sessionId: string) => Promise<boolean> = async () => false;

export function setOrchestrationStop(stop: ((sessionId: string) => Promise<boolean>) | null): void {
  stopRunOf = stop ?? (async () => false);
}

export const stopOrchestrationFor = (sessionId: string): Promise<boolean> => stopRunOf(sessionId);

/** The lead of a run: its own edits are not fed to the file-copy checkpoint. */
export const leadsOrchestrationRun = (s: Session): boolean => s.orchestrationLeadId === s.id;

/** Sessions whose turns open no checkpoint turn. */
export const opensNoTurn = (s: Session): boolean => !!s.inboxAsk || inOrchestrationRun(s);

/** Why no review card shows for the session now, or null when it may. */
export function reviewCardHidden(s: Session): boolean {
  return (
    !!s.busy ||
    isRemotePath(workingFolder(s)) ||
    !!s.inboxAsk ||
    !!s.worktreeRemoved ||
    isOrvoSession(s.id) ||
    s.blocks.some((b) => b.role === "user" && b.draft)
  );
}

/** Undo waits while another busy session works in the same folder, or the session belongs to a run. */
export function undoLockedFor(s: Session, sessions: readonly Session[]): boolean {
  if (isRemotePath(workingFolder(s)) || inOrchestrationRun(s)) return true;
  const folder = workingFolder(s);
  return sessions.some((o) => o.id !== s.id && o.busy && !o.worktreeRemoved && samePath(workingFolder(o), folder));
}
