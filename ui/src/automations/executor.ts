// Carries one claimed automation run out in this window: picks the session
// (the last one when it may be reused, else a new one), records "running",
// sends the prompt as a chat turn and, when the turn ends, records the outcome
// with a notification. Start-up recovery of the runs an earlier start left
// behind goes through here too, once per window start.

import { pathKey, isProjectFolder } from "../lib/paths";
import { placeInFolder, readFolders, writeFolders } from "../sidebar";
import type { SubmitOptions, TurnOutcome } from "../turns";
import { newSession, type RuntimeMode, type Session, type SessionHost } from "../workspace";
import { workItemFromAutomation, type LinkedWorkItem } from "../workItems";
import { operatorPrompt, recoverAutomationRuns, updateAutomationRun } from "./client";
import type { Automation, AutomationRun, ClaimedAutomationRun } from "./types";

export const RUN_NOT_STARTED = "The selected agent session could not start this run.";

export type RunOutcome = "succeeded" | "failed" | "cancelled";

/** What the notification center is told of a run's end. */
export interface AutomationRunNotice {
  automation: Automation;
  outcome: Exclude<RunOutcome, "cancelled">;
  sessionId?: string;
  error?: string;
}

/** The parts of the workspace window a run uses. */
export interface AutomationWindow {
  host: SessionHost;
  /** Sends a chat turn; false when the chat refused it. */
  submit(sessionId: string, text: string, options: SubmitOptions): boolean;
  /** Adds a new session with a tab of its own in its project; `show` makes the tab the active one. */
  placeSession(session: Session, show: boolean): void;
  /** Brings a session's tab to the front and focuses its composer. */
  focusSession(sessionId: string): void;
  /** Closes the window's full views and shows the sessions list of the session's folder. */
  showSessions(sessionId: string): void;
}

// The notification center's entry for a run; until the center is in place
// the end of a run is only written to the log.
let notifier: (notice: AutomationRunNotice) => void = (n) => console.info("[orvex] automation", n.automation.name, n.outcome, n.error ?? "");

export function setAutomationRunNotifier(next: (notice: AutomationRunNotice) => void): void {
  notifier = next;
}

const notifyAutomationRun = (notice: AutomationRunNotice) => {
  try {
    notifier(notice);
  } catch (e) {
    console.warn("[orvex] automation notice", e);
  }
};

export const runOutcomeOf = (status: TurnOutcome["status"] | string): RunOutcome => (status === "completed" ? "succeeded" : status === "cancelled" ? "cancelled" : "failed");

/**
 * The title of a new run session: the harness's default title (its own
 * identifier, as a new chat's) and the automation's trimmed name. What a
 * person sees drops that prefix (`titleWithoutHarnessPrefix`).
 */
export function harnessSessionTitle(harness: string, name: string): string {
  return name.trim() ? `${harness} · ${name.trim()}` : harness;
}

/**
 * The last session, when this run may take it up again. An event run without
 * operator mode never does: a continued chat keeps the Operator access an
 * earlier turn gave it, and the event's text comes from outside the project.
 */
export function reusableSession(a: Automation, sessions: readonly Session[], inUse: ReadonlySet<string>, eventRun = false): Session | undefined {
  if (!a.reuseSession || !a.lastSessionId || a.workspaceMode === "worktree") return undefined;
  if (eventRun && !a.operatorMode) return undefined;
  const s = sessions.find((x) => x.id === a.lastSessionId);
  if (!s || s.harness !== a.harness || s.busy || s.worktreeRemoved || inUse.has(s.id)) return undefined;
  if (a.workspaceMode === "current") return s.workspaceMode !== "worktree" && !s.worktreeCwd && pathKey(s.cwd) === pathKey(a.cwd) ? s : undefined;
  if (a.workspaceMode === "existing") return pathKey(s.worktreeCwd || s.cwd) === pathKey(a.worktreeCwd ?? "") ? s : undefined;
  return undefined;
}

function newRunSession(a: Automation, eventRun: boolean, linked: LinkedWorkItem | null): Session {
  const s: Session = newSession({ harness: a.harness, cwd: a.cwd, model: a.model, runtimeMode: a.runtimeMode as RuntimeMode, modelSettings: a.modelSettings ?? {} });
  s.title = eventRun ? a.harness : harnessSessionTitle(a.harness, a.name);
  s.automationId = a.id;
  if (linked) s.linkedWorkItem = linked;
  if (a.workspaceMode === "worktree") {
    s.workspaceMode = "worktree";
    s.worktreeBase = "HEAD";
  } else if (a.workspaceMode === "existing" && a.worktreeCwd) s.worktreeCwd = a.worktreeCwd;
  return s;
}

function moveIntoFolder(a: Automation, sessionId: string): void {
  if (!a.sessionFolderId || !isProjectFolder(a.cwd)) return;
  const list = readFolders(a.cwd);
  if (!list.some((f) => f.id === a.sessionFolderId)) return;
  writeFolders(a.cwd, placeInFolder(list, sessionId, { folderId: a.sessionFolderId }));
}

export interface ExecuteOptions {
  focus?: boolean;
  prompt?: string;
  linkedWorkItem?: LinkedWorkItem | null;
}

/** One window's runs: the sessions its runs hold, the executor and the recovery of this start. */
export function createAutomationExecutor(win: AutomationWindow, appStartedAt: number = Date.now(), recovers = true) {
  const inUse = new Set<string>();
  let recovery: Promise<void> | null = null;

  async function executeAutomationRun(a: Automation, run: AutomationRun, options: ExecuteOptions = {}): Promise<void> {
    const focus = options.focus ?? false;
    const prompt = options.prompt ?? (run.prompt || a.prompt);
    let held: string | null = null;
    try {
      const eventRun = run.trigger === "event";
      const linked = options.linkedWorkItem ?? workItemFromAutomation({ kind: run.trigger, eventKind: run.eventKind, eventKey: run.eventKey?.trim() });
      let session = reusableSession(a, win.host.sessions(), inUse, eventRun);
      if (session) {
        win.host.updateSession(session.id, (s) => ({
          ...s,
          automationId: a.id,
          model: a.model,
          modelSettings: { ...(a.modelSettings ?? {}) },
          runtimeMode: a.runtimeMode as RuntimeMode,
          ...(linked ? { linkedWorkItem: linked } : {}),
        }));
        if (focus) win.focusSession(session.id);
      } else {
        session = newRunSession(a, eventRun, linked);
        win.placeSession(session, focus);
      }
      const sessionId = session.id;
      inUse.add(sessionId);
      held = sessionId;
      moveIntoFolder(a, sessionId);
      if (focus) win.showSessions(sessionId);
      await updateAutomationRun(run.id, "running", { sessionId });

      let ended = false;
      const settle = (outcome: TurnOutcome) => {
        if (ended) return;
        ended = true;
        const status = runOutcomeOf(outcome.status);
        const error = status === "succeeded" ? undefined : outcome.error || undefined;
        if (status !== "cancelled") notifyAutomationRun({ automation: a, outcome: status, sessionId, ...(error ? { error } : {}) });
        void updateAutomationRun(run.id, status, { sessionId, ...(error ? { error } : {}) })
          .catch((e: unknown) => console.warn("[orvex] automation run update", e))
          .finally(() => inUse.delete(sessionId));
      };
      held = null; // from here the end of the turn releases the session
      let accepted = false;
      try {
        accepted = win.submit(sessionId, operatorPrompt(a, prompt), { onSettled: settle, ...(eventRun ? { refreshTitle: true } : {}) });
      } catch (e) {
        settle({ status: "failed", text: "", error: e instanceof Error ? e.message : String(e) });
        return;
      }
      if (!accepted) settle({ status: "failed", text: "", error: RUN_NOT_STARTED });
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e);
      notifyAutomationRun({ automation: a, outcome: "failed", error: message });
      await updateAutomationRun(run.id, "failed", { error: message }).catch(() => undefined);
      if (held) inUse.delete(held);
      throw e;
    }
  }

  /** The recovery of this start: done once; a failed one is tried again by the next caller. */
  function recoverAutomationRunsOnce(): Promise<void> {
    if (recovery) return recovery;
    if (!recovers) return (recovery = Promise.resolve());
    recovery = (async () => {
      const left: ClaimedAutomationRun[] = await recoverAutomationRuns(appStartedAt, Date.now());
      for (const c of left) {
        await executeAutomationRun(c.automation, c.run, { prompt: c.run.prompt || c.automation.prompt }).catch((e: unknown) => console.warn("[orvex] recovered automation run", e));
      }
    })();
    recovery.catch(() => {
      recovery = null;
    });
    return recovery;
  }

  return { executeAutomationRun, recoverAutomationRunsOnce, sessionsInUse: (): ReadonlySet<string> => inUse };
}

export type AutomationExecutor = ReturnType<typeof createAutomationExecutor>;
