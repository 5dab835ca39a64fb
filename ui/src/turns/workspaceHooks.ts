// Where a turn meets the session's working copy: the checkout made before
// the first send, the checkpoint opened and closed around every send (a
// failed one included) and the file-writing tools of a running turn. The
// worktree and checkpoint feature plugs its own steps in; until it does a
// turn passes unchanged.

import type { ApprovalDecision, Attachment, HarnessEvent } from "../harness/types";
import type { Session } from "../workspace";

/** A step one feature plugs in: its own, or `fallback` until it does (and after it takes it back with null). */
function slot<T>(fallback: T): { set(next: T | null): void; get(): T } {
  let current = fallback;
  return {
    set: (next) => void (current = next ?? fallback),
    get: () => current,
  };
}

export interface TurnWorkspaceHooks {
  /** The session as it is sent: a session that needs a worktree gets it here. */
  prepareTurnWorkspace(session: Session): Promise<Session> | Session;
  /** Opens the turn's checkpoint; what it gives back reaches the finish. */
  beginTurnCheckpoint(session: Session): Promise<unknown> | unknown;
  /** Closes the checkpoint, whatever the outcome of the send. */
  finishTurnCheckpoint(sessionId: string, checkpoint: unknown): Promise<void> | void;
  /** A tool event of a running turn. */
  onFileToolEvent(sessionId: string, event: HarnessEvent): void;
}

const passThrough: TurnWorkspaceHooks = {
  prepareTurnWorkspace: (s) => s,
  beginTurnCheckpoint: () => undefined,
  finishTurnCheckpoint: () => undefined,
  onFileToolEvent: () => undefined,
};

let hooks: TurnWorkspaceHooks = passThrough;

export function setTurnWorkspaceHooks(next: Partial<TurnWorkspaceHooks> | null): void {
  hooks = next ? { ...passThrough, ...next } : passThrough;
}

export const turnWorkspaceHooks = (): TurnWorkspaceHooks => hooks;

/** What a feature puts in front of a turn's message (an orvo's standing context). */
export interface TurnContext {
  prompt: string;
  /** The provider conversation is dropped and the message opens a fresh one. */
  freshConversation?: boolean;
  /** The agent tool accepted the message; the session as it is then. */
  onAccepted?(session: Session): void;
  /** The turn may use the app client (an orvo's own chat always may). */
  appAccess?: boolean;
}

export type TurnContextHook = (session: Session, prompt: string, turn: { resend: boolean }) => Promise<TurnContext> | TurnContext;

const contextHook = slot<TurnContextHook>((_session, prompt) => ({ prompt }));

export const setTurnContextHook = contextHook.set;
export const turnContextHook = contextHook.get;

/** A section a feature adds after a turn's message (a whiteboard sheet's context for its chat). */
export interface TurnSection {
  text: string;
  /** The turn may use the app client. */
  appAccess?: boolean;
}

/** The section a feature adds for this session's turn, or null. */
export type TurnSectionHook = (session: Session) => Promise<TurnSection | null> | TurnSection | null;

const sectionHooks = new Set<TurnSectionHook>();

/** Adds a feature's turn section; the returned function takes it away. */
export function addTurnSection(hook: TurnSectionHook): () => void {
  sectionHooks.add(hook);
  return () => void sectionHooks.delete(hook);
}

/**
 * The sections for a session's turn, in the order they were added: their
 * texts, and whether any asks for the app client. A section that fails is
 * left out; the message still goes.
 */
export async function turnSections(session: Session): Promise<{ texts: string[]; appAccess: boolean }> {
  const texts: string[] = [];
  let appAccess = false;
  for (const hook of [...sectionHooks]) {
    try {
      const section = await hook(session);
      if (!section?.text) continue;
      texts.push(section.text);
      appAccess ||= !!section.appAccess;
    } catch (error) {
      console.warn("[orvex] a turn section failed", error);
    }
  }
  return { texts, appAccess };
}

/**
 * Takes the user's answer to an approval block that another feature put into
 * a chat (a habit run's request shown in its orvo's chat); true when taken.
 */
export type ApprovalRelayHook = (sessionId: string, requestId: string, decision: ApprovalDecision) => boolean;

const relayHook = slot<ApprovalRelayHook>(() => false);

export const setApprovalRelayHook = relayHook.set;
export const approvalRelayHook = relayHook.get;

/**
 * The orchestration manager's word on a message for a session: the reason it
 * refuses the message (a worker of a run, a checkout with an active
 * orchestrator, a paused lead), or null. The orchestration feature plugs in
 * here; until it does every message passes.
 */
export type OrchestrationGate = (session: Session) => string | null;

const orchestrationGate = slot<OrchestrationGate>(() => null);

export const setOrchestrationGate = orchestrationGate.set;
export const orchestrationSubmissionError = (session: Session): string | null => orchestrationGate.get()(session);

/**
 * Takes an "orchestrate" message of the user (the "/orchestrator" command or
 * the composer's mode): the orchestration feature turns it into a planning
 * turn with its assignment card and answers whether it was taken. Undefined
 * leaves the message to the ordinary plan-mode turn.
 */
export type OrchestrationPlanner = (sessionId: string, request: string) => boolean | undefined;

const orchestrationPlanner = slot<OrchestrationPlanner>(() => undefined);

export const setOrchestrationPlanner = orchestrationPlanner.set;
export const planOrchestration = (sessionId: string, request: string): boolean | undefined => orchestrationPlanner.get()(sessionId, request);

/**
 * A session whose project lives on another machine takes its messages and
 * its other actions through that machine's session pane. Each answers
 * undefined for a local session, else whether the action was taken. The
 * remote sessions feature plugs in here.
 */
export interface RemoteSessionActions {
  submit(session: Session, text: string, attachments: Attachment[], options: unknown): boolean | undefined;
  stop(session: Session): boolean | undefined;
  compact(session: Session): boolean | undefined;
  approve(session: Session, requestId: string, decision: ApprovalDecision): boolean | undefined;
  answer(session: Session, requestId: string, reply: unknown): boolean | undefined;
  /** Drops a draft block on the host. */
  removeDraft(session: Session, blockId: string): boolean | undefined;
  /** Deletes the session on the host and unbinds its pane; resolves whether it was deleted. */
  deleteSession(session: Session): Promise<boolean> | undefined;
}

const localOnly: RemoteSessionActions = {
  submit: () => undefined,
  stop: () => undefined,
  compact: () => undefined,
  approve: () => undefined,
  answer: () => undefined,
  removeDraft: () => undefined,
  deleteSession: () => undefined,
};
const remoteActions = slot<RemoteSessionActions>(localOnly);

export const setRemoteSessionActions = remoteActions.set;
export const remoteSessionActions = (): RemoteSessionActions => remoteActions.get();

/**
 * After a provider failure: the worktree feature checks whether the session's
 * worktree folder went away (its parent still there) and, for an idle
 * session, marks the worktree lost. Until it plugs in, nothing is checked.
 */
export type WorktreeLossCheck = (session: Session) => Promise<void> | void;

const worktreeLoss = slot<WorktreeLossCheck>(() => undefined);

export const setWorktreeLossCheck = worktreeLoss.set;
export const checkWorktreeLoss = (session: Session): Promise<void> => Promise.resolve(worktreeLoss.get()(session)).catch(() => undefined);

/**
 * The desktop notification of a finished turn: the notifications feature
 * decides, per its preferences and whether the session is in view, whether
 * to show one. Until it plugs in, a finished turn notifies nobody.
 */
export type TurnFinishedNotifier = (session: Session, visible: boolean) => void;

const finishedNotifier = slot<TurnFinishedNotifier>(() => undefined);

export const setTurnFinishedNotifier = finishedNotifier.set;

export const notifyTurnFinished = (session: Session, visible: boolean): void => {
  try {
    finishedNotifier.get()(session, visible);
  } catch (error) {
    console.warn("[orvex] the finished notification failed", error);
  }
};
