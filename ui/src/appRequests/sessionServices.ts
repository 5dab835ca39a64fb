// The session services the window lends app actions: the idempotent launch
// (shared with quick-composer launches), follow-ups, drafts, stop and
// removal, and the completion watch on each of them.

import type { Attachment } from "../harness/types";
import type { Session } from "../workspace";
import type { CompletionMonitor, Origin, Reporter, SessionOutcome } from "./completion";
import { sessionOutcome, type OutcomeStatus } from "./completion";
import type { LaunchOptions, Placement } from "./services";

type Block = Session["blocks"][number];

const launchAttachments = (launch: LaunchOptions): Attachment[] => (launch.attachments ?? []) as Attachment[];

/** What the services need of the window. */
export interface LaunchHost {
  /** The session in the window, else from the store (put into the window). */
  find(id: string): Promise<Session | undefined>;
  /** A new session made from a launch, added to the window (not yet shown). */
  create(launch: LaunchOptions, id: string): Session;
  /** Splits the pane of `placement.besideSessionId`, or appends a tab; false when no pane came of it. */
  place(sessionId: string, cwd: string, placement: Placement | undefined, appendTab: boolean, reveal: boolean): boolean;
  update(id: string, change: (s: Session) => Session): void;
  saveDraft(id: string, text: string, appRequestId: string, attachments?: Attachment[]): boolean;
  submit(id: string, text: string, appRequestId: string | undefined, onSettled?: (outcome: { status: OutcomeStatus; text: string; error?: string }) => void, attachments?: Attachment[], intent?: string): boolean;
  /** The session belongs to the caller's scope and is no worker or run lead. */
  available(s: Session): boolean;
  /** A removal or worktree change runs for the session. */
  changing(id: string): boolean;
  stop(id: string): Promise<void>;
  remove(id: string, mode: "archive" | "delete"): Promise<boolean>;
  save(id: string): Promise<void>;
}

export interface CallerScope {
  /** The calling session; none for the quick composer's launches. */
  caller?: Session;
  /** The orvo id whose turn the launch belongs to, for the notice's origin. */
  origin?: Origin;
  monitor: CompletionMonitor;
  /** Adds the launch record to the caller's turn (orvo) or its habit run. */
  recordLaunch(record: { sessionId: string; cwd: string; title: string; harness: string; model: string }): void;
  /** Drops the session's results from the orvo's notices (waiting and queued). */
  dismiss(sessionId: string): void;
  isOrvoOrHabit(id: string): boolean;
  callerIsOrvo: boolean;
}

const ANOTHER_LAUNCH = "Request ID was already used for another session launch";
const UNAVAILABLE = "Session is unavailable in this project";

const byRequest = (s: Session, id: string): Block | undefined => s.blocks.find((b) => b.role === "user" && b.appRequestId === id);
const sentUser = (s: Session) => s.blocks.some((b) => b.role === "user" && !b.draft);
const hasDraft = (s: Session) => s.blocks.some((b) => b.role === "user" && b.draft === true);

function recordOf(s: Session) {
  return { sessionId: s.id, cwd: s.cwd, title: s.title || "Agent session", harness: s.harness, model: s.model ?? "" };
}

/** The watch of a monitored launch or follow-up, reporting outcomes in the notice's form. */
function watchOf(scope: CallerScope, host: LaunchHost, requestId: string, sessionId: string, project: string, prompt: string, monitorOrvo?: string): Reporter | null {
  if (!monitorOrvo || !scope.origin) return null;
  return scope.monitor.watch(scope.origin, requestId, sessionId, { awaitAcceptance: true });
}

function reportTo(reporter: Reporter | null, host: LaunchHost, sessionId: string, requestId: string, project: string, prompt: string, find: () => Session | undefined) {
  if (!reporter) return undefined;
  return (outcome: { status: OutcomeStatus; text: string; error?: string }) => {
    const value: SessionOutcome = sessionOutcome(find(), sessionId, requestId, project, prompt, outcome);
    reporter.report(value);
  };
}

export function createSessionServices(host: LaunchHost, scope: CallerScope, live: (id: string) => Session | undefined) {
  async function start(launch: LaunchOptions, id: string, placement?: Placement, monitorOrvo?: string): Promise<void> {
    const existing = await host.find(id);
    if (existing) {
      const block = byRequest(existing, id);
      if (block) {
        if (block.text !== launch.prompt || (!launch.draft && block.draft)) throw new Error(ANOTHER_LAUNCH);
        scope.recordLaunch(recordOf(existing));
        return;
      }
      if (sentUser(existing)) {
        scope.recordLaunch(recordOf(existing));
        return;
      }
      if (hasDraft(existing)) throw new Error("Session ID already has a different draft");
    }
    const reporter = watchOf(scope, host, id, id, launch.cwd, launch.prompt, monitorOrvo);
    try {
      const session = existing ?? host.create(launch, id);
      if (!existing) {
        const appendTab = !scope.callerIsOrvo && launch.reveal;
        if ((placement || appendTab) && !host.place(session.id, launch.cwd, placement, appendTab, launch.reveal)) throw new Error("The target pane is unavailable");
      }
      if (launch.draft) {
        if (!host.saveDraft(id, launch.prompt, id, launchAttachments(launch))) throw new Error("The workspace could not save the session draft yet.");
      } else {
        const onSettled = reportTo(reporter, host, id, id, launch.cwd, launch.prompt, () => live(id));
        if (!host.submit(id, launch.prompt, id, onSettled, launchAttachments(launch), launch.intent)) {
          onSettled?.({ status: "failed", text: "", error: "The monitored session could not start." });
          throw new Error("The workspace could not accept the queued session yet.");
        }
      }
      host.update(id, (s) => ({ ...s, quickLaunchAccepted: true }));
      await host.save(id);
      scope.recordLaunch(recordOf(live(id) ?? session));
      reporter?.accept();
    } catch (e) {
      reporter?.discard();
      throw e;
    }
  }

  async function availableSession(id: string): Promise<Session> {
    const s = await host.find(id);
    if (!s || !host.available(s)) throw new Error(UNAVAILABLE);
    return s;
  }

  async function send(id: string, text: string, requestId: string, monitorOrvo?: string): Promise<{ alreadySubmitted: boolean }> {
    const s = await availableSession(id);
    const block = byRequest(s, requestId);
    if (block) {
      if (block.text !== text) throw new Error("Request ID was already used with another prompt");
      if (block.draft) throw new Error("Request ID belongs to an unsent draft");
      scope.recordLaunch(recordOf(s));
      return { alreadySubmitted: true };
    }
    if (s.busy) throw new Error("Session is busy; try again when it finishes");
    if (hasDraft(s)) throw new Error("Session already has a draft; send or remove it first");
    const reporter = watchOf(scope, host, requestId, id, s.cwd, text, monitorOrvo);
    const onSettled = reportTo(reporter, host, id, requestId, s.cwd, text, () => live(id));
    if (!host.submit(id, text, requestId, onSettled)) {
      onSettled?.({ status: "failed", text: "", error: "The monitored follow-up could not start." });
      reporter?.discard();
      throw new Error("Session could not accept the follow-up");
    }
    await host.save(id);
    scope.recordLaunch(recordOf(s));
    reporter?.accept();
    return { alreadySubmitted: false };
  }

  async function draft(id: string, text: string, requestId: string): Promise<{ alreadySaved: boolean; draft: boolean }> {
    const s = await availableSession(id);
    const block = byRequest(s, requestId);
    if (block) {
      if (block.text !== text) throw new Error("Request ID was already used with another prompt");
      return { alreadySaved: true, draft: block.draft === true };
    }
    if (s.busy) throw new Error("Session is busy; try again when it finishes");
    if (hasDraft(s)) throw new Error("Session already has a draft; send or remove it first");
    if (!host.saveDraft(id, text, requestId)) throw new Error("Session could not accept a draft");
    await host.save(id);
    return { alreadySaved: false, draft: true };
  }

  async function stop(id: string): Promise<void> {
    if (host.changing(id)) throw new Error("Session is being removed or changing worktrees");
    const s = live(id);
    if (!s) {
      scope.dismiss(id);
      return;
    }
    if (!host.available(s) || scope.isOrvoOrHabit(id)) throw new Error(UNAVAILABLE);
    await host.stop(id);
    scope.dismiss(id);
  }

  async function remove(id: string, mode: "archive" | "delete"): Promise<void> {
    const s = await host.find(id);
    if (!s || !host.available(s) || scope.isOrvoOrHabit(id)) throw new Error(UNAVAILABLE);
    if (!(await host.remove(id, mode))) throw new Error(`Session could not be ${mode === "archive" ? "archived" : "deleted"}; another session operation is in progress`);
    scope.dismiss(id);
  }

  return { start, send, draft, stop, remove };
}
