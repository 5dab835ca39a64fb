// Deleting or archiving one conversation from the window: the tab plan (which
// tabs lose the conversation's pane, which close, which start over with a
// fresh conversation), and the flow that stops the conversation, forgets its
// provider bindings, waits for its review work, deletes or archives the
// stored record and hands the window its changes in a fixed order.

import { dispatchForget } from "../harness/client";
import { pendingReviewWork } from "../review";
import { deleteStoredSession, setSessionArchived, type SessionSummary } from "../sessionStore";
import { finishTurn, type TranscriptBlock } from "../transcript/reducer";
import { harnessesToStop, preparingHandoffBrief } from "../turns";
import { closeLeaf, decideTabClose, leafIds, resetTabToSession, type EditorPane, type WorkspaceTab } from "../workspace";
import { isPersistable, saveSession } from "./services";
import { newSession, type RuntimeMode, type Session } from "../workspace";

export type RemovalMode = "archive" | "delete";
export type RemovalScope = "project" | "workspace";

export const ARCHIVE_SAVE_FAILED = "The conversation could not be saved.";
const DEFAULT_REPLACEMENT_HARNESS = "cursor";

/** What a fresh conversation that takes a removed one's place looks like. */
export interface ReplacementSpec {
  harness?: string;
  cwd: string;
  model?: string;
  runtimeMode?: RuntimeMode;
  modelSettings?: Record<string, string>;
}

export interface RemovalSnapshot {
  tabs: readonly WorkspaceTab[];
  sessions: readonly Session[];
  activeTabId: string;
  dirtyFileIds: ReadonlySet<string>;
}

export interface RemovalPlan {
  tabs: WorkspaceTab[];
  sessions: Session[];
  activeTabId: string;
  /** The tabs that showed only the conversation: closed, or started over with a replacement. */
  closedTabs: WorkspaceTab[];
}

export type RemovalChange =
  | { type: "stopped"; session: Session }
  | { type: "orchestrationReleased"; leadId: string }
  | { type: "removed"; mode: RemovalMode; removal: RemovalPlan; session?: Session; savedSummary?: SessionSummary };

export interface RemovalOptions {
  mode: RemovalMode;
  /** An agent asked for the removal: tabs holding files or terminals stay. */
  preserveOpenFiles?: boolean;
  replacement: ReplacementSpec;
  workspace: { snapshot(): RemovalSnapshot; apply(change: RemovalChange): void };
  confirm: (closedTabs: readonly WorkspaceTab[], mode: RemovalMode) => Promise<boolean>;
  stop(sessionId: string): Promise<void>;
}

// ---- orchestration ----------------------------------------------------------------

export interface OrchestrationRunRef {
  leadId: string;
  status: string;
}

/**
 * The window's one orchestration port: what removals need of the
 * orchestration store, and the handler of agents' "control" requests. It
 * answers "no runs" until that store is provided.
 */
export interface RemovalOrchestration {
  /** The run the conversation leads or works in. */
  forSession(sessionId: string): OrchestrationRunRef | null;
  stopRun(leadId: string): Promise<void>;
  /** Runs the delete after the store's earlier actions and saves, one delete at a time. */
  deleteSession(sessionId: string, remove: () => Promise<void>): Promise<void>;
  /** Carries out a "control" request of a lead's agent. */
  handleControl?(sessionId: string, requestId: string, action: string, input: unknown): Promise<unknown>;
}

const noRuns: RemovalOrchestration = {
  forSession: () => null,
  stopRun: async () => undefined,
  deleteSession: (_id, remove) => remove(),
};

let orchestration: RemovalOrchestration = noRuns;

export function provideRemovalOrchestration(store: RemovalOrchestration | null): void {
  orchestration = store ?? noRuns;
}

/** The port as provided now (the empty one until orchestration provides its store). */
export const removalOrchestration = (): RemovalOrchestration => orchestration;

// ---- the tab plan -----------------------------------------------------------------

const sessionViewOf = (sessionId: string) => (f: { plan?: { sessionId: string }; sessionChanges?: { sessionId: string } }) =>
  f.plan?.sessionId === sessionId || f.sessionChanges?.sessionId === sessionId;

/** The tab without the conversation's plan and change views; panes left empty leave the layout. */
function withoutSessionViews(tab: WorkspaceTab, sessionId: string): WorkspaceTab | null {
  const isView = sessionViewOf(sessionId);
  if (!tab.editorPanes.some((p) => p.files.some(isView))) return tab;
  let next: WorkspaceTab | null = tab;
  const panes: EditorPane[] = [];
  for (const pane of tab.editorPanes) {
    const files = pane.files.filter((f) => !isView(f));
    if (files.length === pane.files.length) panes.push(pane);
    else if (files.length) panes.push({ ...pane, files, activeFileId: files.some((f) => f.id === pane.activeFileId) ? pane.activeFileId : files[0].id });
    else if (next) next = closeLeaf(next, pane.id);
  }
  return next && { ...next, editorPanes: panes };
}

/**
 * The window's tabs once the conversation is gone. Tabs that showed only it
 * are listed in `closedTabs`; they close where the scope's closing rule lets
 * them (which also names the next active tab), else they start over with a
 * replacement conversation.
 */
export function planConversationRemoval(
  tabs: readonly WorkspaceTab[],
  sessions: readonly Session[],
  sessionId: string,
  activeTabId: string,
  scope: RemovalScope,
  makeReplacement: () => Session,
  closable: (tab: WorkspaceTab) => boolean,
): RemovalPlan {
  const remaining = new Set(sessions.filter((s) => s.id !== sessionId).map((s) => s.id));
  const outcome: ({ keep: WorkspaceTab } | { close: WorkspaceTab })[] = [];
  for (const tab of tabs) {
    const trimmed = withoutSessionViews(tab, sessionId);
    if (!trimmed) {
      outcome.push({ close: tab });
      continue;
    }
    if (!leafIds(trimmed.layout).includes(sessionId)) {
      outcome.push({ keep: trimmed });
      continue;
    }
    const showsOther = leafIds(trimmed.layout).some((id) => id !== sessionId && remaining.has(id));
    const lost = showsOther || !closable(tab) ? closeLeaf(trimmed, sessionId) : null;
    if (lost) outcome.push({ keep: lost });
    else outcome.push({ close: tab });
  }
  let working: WorkspaceTab[] = outcome.map((o) => ("keep" in o ? o.keep : o.close));
  let nextSessions = sessions.filter((s) => s.id !== sessionId);
  let active = activeTabId;
  const closedTabs: WorkspaceTab[] = [];
  for (const o of outcome) {
    if (!("close" in o)) continue;
    const tab = o.close;
    closedTabs.push(tab);
    const decision = decideTabClose(working, sessions, tab.id, scope);
    if (decision.action === "close") {
      working = working.filter((t) => t.id !== tab.id);
      if (active === tab.id) active = decision.nextTabId;
    } else {
      const fresh = makeReplacement();
      nextSessions = [...nextSessions, fresh];
      working = working.map((t) => (t.id === tab.id ? resetTabToSession(tab, fresh.id) : t));
    }
  }
  if (!working.some((t) => t.id === active)) active = working[0]?.id ?? "";
  return { tabs: working, sessions: nextSessions, activeTabId: active, closedTabs };
}

// ---- the flow ---------------------------------------------------------------------

const panesSignature = (tab: WorkspaceTab) =>
  JSON.stringify([tab.editorPanes, tab.terminalPanes ?? []].map((panes) => panes.map((p) => [p.id, p.files.map((f) => f.id)])));

const preparingHandoff = (b: TranscriptBlock) => b.role === "handoff" && (b.handoff as { status?: unknown } | undefined)?.status === "preparing";

/** A preparing hand-off completed with the brief the hand-off itself would have written. */
function completeHandoffs(s: Session): TranscriptBlock[] {
  const brief = preparingHandoffBrief(s) ?? "";
  return s.blocks.map((b) =>
    preparingHandoff(b) ? ({ ...b, text: brief || b.text || "", streaming: false, handoff: { ...(b.handoff as object), status: "ready" } } as TranscriptBlock) : b,
  );
}

/** The conversation with its turn ended: busy cleared, hand-offs completed, its queue paused. */
function stoppedConversation(s: Session): Session {
  let next: Session = s.busy ? (finishTurn(s) as Session) : s;
  if (next.blocks.some(preparingHandoff)) next = { ...next, blocks: completeHandoffs(next) };
  if (next.queuedMessages?.length) next = { ...next, queueStatus: "paused" };
  return next;
}

/** The harnesses that may hold a provider binding of the conversation. */
function harnessesOf(s: Session | undefined, replacement: ReplacementSpec): string[] {
  return s ? harnessesUsedBy(s) : [replacement.harness || DEFAULT_REPLACEMENT_HARNESS];
}

/** The agent tools that may hold a conversation of the session: its own, one it is switching from, and one preparing a handoff. */
export const harnessesUsedBy = (s: Session): string[] => harnessesToStop(s);

const imagePathsOf = (s: Session | undefined): string[] =>
  (s?.blocks ?? []).flatMap((b) => (b.role === "image" && typeof b.image?.path === "string" && b.image.path ? [b.image.path] : []));

/**
 * Deletes or archives one conversation. Resolves false when the confirmation
 * was refused (nothing changed), true once it is gone; any failure rejects
 * and the steps after it do not run.
 */
export async function removeConversation(sessionId: string, scope: RemovalScope, makeReplacement: () => Session, options: RemovalOptions): Promise<boolean> {
  const { mode, workspace } = options;
  const first = workspace.snapshot();
  const mayClose = (tab: WorkspaceTab) => !options.preserveOpenFiles || (tab.editorPanes.length === 0 && (tab.terminalPanes ?? []).length === 0);
  const plan = planConversationRemoval(first.tabs, first.sessions, sessionId, first.activeTabId, scope, makeReplacement, mayClose);
  if (!(await options.confirm(plan.closedTabs, mode))) return false;

  if (mode === "delete") {
    const run = orchestration.forSession(sessionId);
    if (run && (run.status === "active" || run.status === "paused")) await orchestration.stopRun(run.leadId);
  }
  await options.stop(sessionId);

  const found = workspace.snapshot().sessions.find((s) => s.id === sessionId);
  const live = found && stoppedConversation(found);
  if (live) workspace.apply({ type: "stopped", session: live });

  const harnesses = harnessesOf(found, options.replacement);
  if (mode === "delete") for (const h of harnesses) await dispatchForget(h, sessionId);
  if (live) await pendingReviewWork(sessionId);

  let savedSummary: SessionSummary | undefined;
  if (mode === "delete") {
    const paths = imagePathsOf(live);
    await orchestration.deleteSession(sessionId, () => deleteStoredSession(sessionId, paths));
    workspace.apply({ type: "orchestrationReleased", leadId: sessionId });
  } else {
    if (live && isPersistable(live)) {
      const summary = await saveSession(live);
      if (!summary) throw new Error(ARCHIVE_SAVE_FAILED);
      savedSummary = summary;
    }
    await setSessionArchived(sessionId, true);
  }

  const second = workspace.snapshot();
  const firstClosed = new Map(plan.closedTabs.map((t) => [t.id, panesSignature(t)]));
  const newlyDirty = (tab: WorkspaceTab) =>
    tab.editorPanes.some((p) => p.files.some((f) => second.dirtyFileIds.has(f.id) && !first.dirtyFileIds.has(f.id)));
  const stillClosable = (tab: WorkspaceTab) => mayClose(tab) && firstClosed.get(tab.id) === panesSignature(tab) && !newlyDirty(tab);
  const removal = planConversationRemoval(second.tabs, second.sessions, sessionId, second.activeTabId, scope, makeReplacement, stillClosable);

  if (mode === "archive") for (const h of harnesses) void dispatchForget(h, sessionId).catch(() => undefined);
  const session = second.sessions.find((s) => s.id === sessionId);
  const change: RemovalChange = { type: "removed", mode, removal };
  if (session) change.session = session;
  if (savedSummary) change.savedSummary = savedSummary;
  workspace.apply(change);
  return true;
}

/** A fresh empty conversation like the replacement spec (a Cursor chat when it names no harness). */
export function replacementSession(spec: ReplacementSpec): Session {
  return newSession({
    harness: spec.harness || DEFAULT_REPLACEMENT_HARNESS,
    cwd: spec.cwd,
    model: spec.model,
    runtimeMode: spec.runtimeMode,
    modelSettings: spec.modelSettings,
  });
}

/** `removeConversation` bound to its options, scope and replacement factory. */
export function createConversationRemover(options: RemovalOptions & { scope?: RemovalScope }): { remove(sessionId: string): Promise<boolean> } {
  const scope = options.scope ?? "project";
  const make = () => replacementSession(options.replacement);
  return { remove: (sessionId) => removeConversation(sessionId, scope, make, options) };
}
