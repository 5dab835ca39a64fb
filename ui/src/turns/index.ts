// The turns of a window's sessions: the driver every message goes through,
// the batching event queue and the message queue's operations. One driver
// per window, bound to the workspace root's session list while it is mounted.

import { currentSessionHost, onSessionHostChange, whileSessionHostBound } from "../workspace";
import { createTurnDriver, type TurnDriver } from "./driver";
import { queuedForBlock } from "./messageQueue";
import { RESTORE_COMPOSER_INPUT_EVENT, withDraft, withoutDraft } from "./draftMessages";
import { remoteSessionActions } from "./workspaceHooks";
import { deleteStoredSession } from "../sessionStore";
import type { Attachment } from "../harness/types";
import { currentRootActions } from "../workspace";
import { isStoredWorkspaceWindow } from "../workspace";
import { forkSession, handoffSession, secondOpinionSession, turnRange, type AgentTarget } from "./branching";
import { continueSession, sidechatSession } from "./continuation";
import { codeRabbitDigestText, codeRabbitFixPrompt, type CodeRabbitDigest } from "./codeRabbit";
import { newSession } from "../workspace";
import { writeLink } from "../sessionStore";
import type { ContinueChoice } from "./continueChoice";
import type { Session } from "../workspace";
import { watchInterruptedTurns } from "./interrupted";
import { reattachInteractiveChat } from "../claudeInteractive";
import { sessionCheckoutCwd } from "./attention";
import { RESUME_TEXT } from "./prompts";
import { resumeNow, watchResumeAtReset } from "./usageLimits";

export * from "./driver";
export * from "./messageQueue";
export { RESTORE_COMPOSER_INPUT_EVENT, canHoldDraft, draftBlockOf, hasDefaultTitle } from "./draftMessages";
export { canResendLastTurn, isEditingLastTurn, lastUserTurn, registerLastTurnEditToggle, setEditingLastTurn, subscribeLastTurnEdits, toggleLastTurnEdit } from "./lastTurn";
export { folderNotFoundText } from "./projectFolder";
export { createSessionEventQueue, FOREGROUND_MS, BACKGROUND_MS, type SessionEventQueue, type FrameClock } from "./eventQueue";
export { firstLineTitle, RESUME_TEXT, NOTE_ONLY_TEXT } from "./prompts";
export {
  addTurnSection,
  setApprovalRelayHook,
  setOrchestrationGate,
  setOrchestrationPlanner,
  type OrchestrationPlanner,
  setRemoteSessionActions,
  remoteSessionActions,
  setTurnFinishedNotifier,
  notifyTurnFinished,
  setWorktreeLossCheck,
  type TurnFinishedNotifier,
  type WorktreeLossCheck,
  type OrchestrationGate,
  type RemoteSessionActions,
  setTurnContextHook,
  setTurnWorkspaceHooks,
  turnWorkspaceHooks,
  type ApprovalRelayHook,
  type TurnContext,
  type TurnContextHook,
  type TurnSection,
  type TurnSectionHook,
  type TurnWorkspaceHooks,
} from "./workspaceHooks";
export { appCommandLine, quoteProgramPath } from "./appCommand";
export { appAccessBlock, disableOperator, operatorAccessOn, readOperatorMessage, revokingAppAccess, whiteboardBlock, OPERATOR_DISABLED, OPERATOR_EMPTY, OPERATOR_REFUSED, type OperatorMessage } from "./operator";
export { admitMessage, usesRemovedAccount, REMOVED_ACCOUNT } from "./admission";
export * from "./sideQuestions";
export { continuesAfterRestart, watchInterruptedTurns } from "./interrupted";
export { accountMoves, setAccountMoves, type AccountMoves } from "./accountMoves";
export { AUTOMATION_CHECK_MS, automationRuns, installAutomationRuns, setAutomationRuns, watchAutomationRuns, type AutomationRuns } from "./automationRuns";
export {
  activeBranchOrigin,
  branchOriginLabel,
  conversationSoFar,
  forkSession,
  handoffPrompt,
  handoffSession,
  secondOpinionPrompt,
  secondOpinionSession,
  secondOpinionTitle,
  turnAgentOf,
  turnRange,
  type AgentTarget,
  type BranchOrigin,
  type HandoffCard,
  type SecondOpinionCard,
} from "./branching";
export { copiedConversationSummary, copyTranscriptUpTo, prefixWithCopiedSummary, type CopiedSummary } from "./copiedConversation";
export {
  applyHarnessChange,
  buildContinuationPrompt,
  buildLocalBrief,
  buildRecapPrompt,
  capWithCiContext,
  classifyHarnessChange,
  effectivePendingSwitch,
  handoffTextFromRecap,
  hasPreparingHandoff,
  harnessesToStop,
  pendingHandoffDelivery,
  preparingHandoffBrief,
  stripGoalSections,
  type HarnessChange,
} from "./handoff";
export { cardTokens, continueEstimate, continueSession, QUICK_CARD_NOTE, restoredContinueCard, sidechatContext, sidechatSession, takeQuickCard, type ContinueCard } from "./continuation";
export { setContextCards, type ContextCards } from "./contextCards";
export { attentionItem, checkoutDescriptor, sessionCheckout, sessionCheckoutCwd, sessionProjectCwd, sessionsNeedingUser, upgradeOrchestrationRun, type AttentionItem, type CheckoutDescriptor, type OrchestrationRun } from "./attention";
export { codeRabbitDigest, codeRabbitDigestText, codeRabbitFixPrompt, shortenText, type CodeRabbitDigest, type CodeRabbitFinding } from "./codeRabbit";
export { boardCards, setBoardCards, type BoardCards, type BoardCardStatus } from "./board";
export { dismissUsageLimit, resumeNow, setResumeAtReset, watchResumeAtReset, RESUME_AFTER_RESET_MS, type ResetClock } from "./usageLimits";

let driver: TurnDriver | null = null;
let driverHost: unknown = null;

/** The window's turn driver, while the workspace root is mounted. */
export function windowTurnDriver(): TurnDriver | null {
  const host = currentSessionHost();
  if (!host) return null;
  if (!driver || driverHost !== host) {
    driver?.dispose();
    driver = createTurnDriver(host, { loadSession: (id) => currentRootActions()?.sessions.loadSession(id) ?? Promise.resolve(null) });
    driverHost = host;
  }
  return driver;
}

onSessionHostChange((host) => {
  if (host || !driver) return;
  driver.dispose();
  driver = null;
  driverHost = null;
});

/**
 * Takes back the interactive Claude chats the core still runs for these
 * sessions (the window was reloaded while they ran): their events reach the
 * window's turn driver again, so their requests can be answered, their turns
 * stopped and their next messages sent to the same Claude.
 */
export function reattachInteractiveChats(sessions: readonly Session[]): void {
  for (const s of sessions) {
    if (s.harness !== "claude" || s.modelSettings?.claudeExecution !== "interactive") continue;
    const id = s.id;
    void reattachInteractiveChat({
      sessionId: id,
      cwd: sessionCheckoutCwd(s),
      text: "",
      model: s.model,
      modelSettings: s.modelSettings,
      runtimeMode: s.runtimeMode,
      providerAccountId: s.providerAccountId,
      ...(s.providerSessionId ? { nativeResume: { providerSessionId: s.providerSessionId } } : {}),
      onEvent: (event) => windowTurnDriver()?.events.enqueueEvent(id, event),
    }).catch(() => undefined);
  }
}

/** Saves the message as the session's draft without starting the agent; false when the session cannot take one. */
export function saveDraft(sessionId: string, text: string, attachments: Attachment[] = [], appRequestId?: string): boolean {
  const host = currentSessionHost();
  const own = host?.session(sessionId);
  const remote = own ? remoteSessionActions().submit(own, text, attachments, { asDraft: true }) : undefined;
  if (remote !== undefined) return remote;
  const next = withDraft(host?.session(sessionId), text, attachments, appRequestId);
  if (!host || !next) return false;
  host.updateSession(sessionId, () => next);
  return true;
}

/** Drops the draft; a chat left empty is forgotten by the session store too. False when there is no such draft. */
export function removeDraft(sessionId: string, blockId: string): boolean {
  const host = currentSessionHost();
  const own = host?.session(sessionId);
  const remote = own ? remoteSessionActions().removeDraft(own, blockId) : undefined;
  if (remote !== undefined) return remote;
  const next = withoutDraft(host?.session(sessionId), blockId);
  if (!host || !next) return false;
  host.updateSession(sessionId, () => next);
  if (!next.blocks.length && !next.sidechat) void deleteStoredSession(sessionId).catch(() => undefined);
  return true;
}

/** Sends the draft as the session's next message. */
export function sendDraft(sessionId: string, blockId: string): boolean {
  const block = currentSessionHost()?.session(sessionId)?.blocks.find((b) => b.id === blockId && b.draft);
  if (!block) return false;
  const attachments = (block.attachments as Attachment[] | undefined) ?? [];
  return windowTurnDriver()?.submitTurn(sessionId, block.text, attachments, { draftBlockId: blockId }) ?? false;
}

/** Takes the draft back into the composer to be edited there. */
export function editDraft(sessionId: string, blockId: string): boolean {
  const block = currentSessionHost()?.session(sessionId)?.blocks.find((b) => b.id === blockId && b.draft);
  if (!block || !removeDraft(sessionId, blockId)) return false;
  const detail = { sessionId, text: block.text, attachments: (block.attachments as Attachment[] | undefined) ?? [] };
  window.dispatchEvent(new CustomEvent(RESTORE_COMPOSER_INPUT_EVENT, { detail }));
  return true;
}

/** "Send now" on a waiting message of the transcript: it steers, or goes first once the session is free. */
export function sendQueuedNow(sessionId: string, blockId: string): void {
  const s = currentSessionHost()?.session(sessionId);
  const message = s && queuedForBlock(s, blockId);
  if (message) windowTurnDriver()?.steerQueuedMessage(sessionId, message.id);
}

/** "Retry" or "Resume" on a message that was not sent: the queue goes on. */
export function retryQueued(sessionId: string, blockId: string): void {
  const s = currentSessionHost()?.session(sessionId);
  if (s && queuedForBlock(s, blockId)) windowTurnDriver()?.resumeQueue(sessionId);
}

/**
 * Escape without modifiers stops the focused session's running turn on the
 * next tick, unless a handler took the key meanwhile, the key belongs to a
 * terminal or a text composition, or the focus moved.
 */
export function installEscapeToStop(target: Document = document): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || e.repeat || e.isComposing || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || e.defaultPrevented) return;
    if ((e.target as Element | null)?.closest?.(".orvex-terminal")) return;
    const host = currentSessionHost();
    const id = host?.focusedSessionId();
    if (!host || !id || !host.session(id)?.busy) return;
    setTimeout(() => {
      if (e.defaultPrevented || host.focusedSessionId() !== id) return;
      void windowTurnDriver()?.stopTurn(id);
    }, 0);
  };
  target.addEventListener("keydown", onKey);
  return () => target.removeEventListener("keydown", onKey);
}

/** Sessions with "Resume at reset" on resume by themselves while the window's session list is bound. */
export function installResumeAtReset(): () => void {
  return whileSessionHostBound((host) =>
    watchResumeAtReset(host, (id) => {
      const d = windowTurnDriver();
      if (d) resumeNow(host, d, id);
    }),
  );
}

/**
 * Chats cut off by the last quit continue by themselves, in the window that
 * resumed the stored workspace only (another window shows them too, but must
 * not send the same continue twice).
 */
export function installContinueInterrupted(): () => void {
  if (!isStoredWorkspaceWindow()) return () => undefined;
  return whileSessionHostBound((host) =>
    watchInterruptedTurns(host, (id) => {
      windowTurnDriver()?.submitTurn(id, RESUME_TEXT);
    }),
  );
}


// ---- chats made from a turn -----------------------------------------------------

function fromTurn(sessionId: string, userBlockId: string) {
  const s = currentSessionHost()?.session(sessionId);
  const range = s ? turnRange(s.blocks, userBlockId) : null;
  const root = currentRootActions();
  return s && range && root ? { s, range, root } : null;
}

/** Shows a chat made from another one, linked to it in the sidebar. */
function showLinked(root: NonNullable<ReturnType<typeof currentRootActions>>, session: Session, source: Session, besideSource: boolean): void {
  const link = session.relation as { relation?: "fork" | "sidechat" | "secondOpinion" } | undefined;
  if (link?.relation) writeLink(session.id, source.id, link.relation);
  root.sessions.showNewSession(session, besideSource ? source.id : undefined);
}

/** Forks the chat at the turn into a new tab, focused; false when the turn or the window is gone. */
export function forkFromTurn(sessionId: string, userBlockId: string): boolean {
  const at = fromTurn(sessionId, userBlockId);
  if (!at || at.s.busy) return false;
  showLinked(at.root, forkSession(at.s, at.range), at.s, false);
  return true;
}

/**
 * Continues the chat from the turn in the chosen agent, beside the source:
 * a native fork for the same agent and account where the turn can be
 * forked, else a new chat with a context card (written by helpers unless
 * the quick card was chosen).
 */
export function continueFromTurn(sessionId: string, userBlockId: string, choice: ContinueChoice): boolean {
  const at = fromTurn(sessionId, userBlockId);
  if (!at) return false;
  const next = continueSession(at.s, at.range, choice);
  showLinked(at.root, next.session, at.s, true);
  // Sends made while the card was written go out once it is ready.
  next.start?.((id, change) => {
    currentSessionHost()?.updateSession(id, change);
    windowTurnDriver()?.drainQueue(id);
  });
  return true;
}

/** Opens a side chat of the same agent beside the source; nothing is sent until the user asks. */
export function openSideChat(sessionId: string, userBlockId: string): boolean {
  const at = fromTurn(sessionId, userBlockId);
  if (!at) return false;
  showLinked(at.root, sidechatSession(at.s, at.range), at.s, true);
  return true;
}

/** Whether a plan block can still change: not being written, built or already built. */
export function planLocked(block: { streaming?: boolean; plan?: { status?: string } }): boolean {
  const status = block.plan?.status;
  return !!block.streaming || status === "streaming" || status === "building" || status === "built";
}

/**
 * Edits a plan the agent proposed, in an idle chat: the plan is ready again,
 * its first text kept as the original and marked edited while it differs.
 */
export function editPlan(sessionId: string, planBlockId: string, text: string): boolean {
  const host = currentSessionHost();
  const s = host?.session(sessionId);
  const block = s?.blocks.find((b) => b.id === planBlockId && b.role === "plan");
  if (!host || !s || s.busy || !block || !block.plan || planLocked(block)) return false;
  const originalText = block.plan.originalText ?? block.text;
  host.updateSession(sessionId, (x) => ({
    ...x,
    blocks: x.blocks.map((b) => (b.id === planBlockId ? { ...b, text, plan: { ...b.plan!, status: "ready" as const, originalText, edited: text !== originalText } } : b)),
  }));
  return true;
}

/** Opens the plan in the active tab's editor pane. */
export function openPlan(sessionId: string, planBlockId: string, title: string): void {
  const s = currentSessionHost()?.session(sessionId);
  if (!s) return;
  currentRootActions()?.tabs.openEntry({ id: `plan-${planBlockId}`, path: `Plan — ${title}`, cwd: s.worktreeCwd || s.cwd, plan: { sessionId, blockId: planBlockId, title } }, true);
}

/**
 * Builds the plan the agent proposed, here or with another agent or model:
 * only in an idle chat, for a plan block with text that is not being written,
 * built or already built.
 */
export function buildPlan(sessionId: string, planBlockId: string, target?: AgentTarget): boolean {
  const s = currentSessionHost()?.session(sessionId);
  const driver = windowTurnDriver();
  const block = s?.blocks.find((b) => b.id === planBlockId);
  if (!s || !driver || s.busy || !block || block.role !== "plan" || block.orchestration || !block.text.trim()) return false;
  if (planLocked(block)) return false;
  return driver.submitTurn(sessionId, "", [], { intent: "build", planBlockId, ...(target ? { buildTarget: target } : {}) });
}

/** Opens a chat of the target agent beside the source with the handoff card; the user sends it. */
export function handOffTurn(sessionId: string, userBlockId: string, target: AgentTarget): boolean {
  const at = fromTurn(sessionId, userBlockId);
  if (!at) return false;
  showLinked(at.root, handoffSession(at.s, at.range, target), at.s, true);
  return true;
}

/** Opens a chat of the target agent beside the source and asks it for a second opinion on the turn. */
export function askSecondOpinion(sessionId: string, userBlockId: string, target: AgentTarget): boolean {
  const at = fromTurn(sessionId, userBlockId);
  const driver = windowTurnDriver();
  if (!at || !driver) return false;
  const { session, card, prompt } = secondOpinionSession(at.s, at.range, target);
  showLinked(at.root, session, at.s, true);
  return driver.submitTurn(session.id, "", [], { secondOpinion: { card, prompt } });
}

// ---- CodeRabbit reviews -------------------------------------------------------------

/**
 * Opens a CodeRabbit review as a chat of its own in a new tab: in the pull
 * request's project folder (else the focused chat's), with the agent of the
 * focused chat, the request and the review as its first exchange.
 */
export function openCodeRabbitReview(pr: { number: number; title: string; projectPath?: string }, review: CodeRabbitDigest): boolean {
  const host = currentSessionHost();
  const root = currentRootActions();
  if (!host || !root) return false;
  const focusedId = host.focusedSessionId();
  const like = focusedId ? host.session(focusedId) : undefined;
  const session = newSession({ cwd: pr.projectPath || like?.cwd, harness: like?.harness, model: like?.model, runtimeMode: like?.runtimeMode, modelSettings: like?.modelSettings });
  session.title = `#${pr.number} ${pr.title} — CodeRabbit review`;
  session.blocks = [
    { id: crypto.randomUUID(), role: "user", text: `Pull the CodeRabbit review for ${review.repo}#${review.prNumber}.` },
    { id: crypto.randomUUID(), role: "assistant", text: codeRabbitDigestText(review), review: review as never },
  ];
  root.sessions.showNewSession(session);
  return true;
}

/** "Fix this" on a finding of a review the chat holds: the finding goes to the agent. */
export function fixCodeRabbitIssue(sessionId: string, issueId: string): boolean {
  const s = currentSessionHost()?.session(sessionId);
  const review = s?.blocks.map((b) => b.review as CodeRabbitDigest | undefined).find((r) => r?.issues?.some((i) => i.id === issueId));
  const finding = review?.issues.find((i) => i.id === issueId);
  const driver = windowTurnDriver();
  return !!review && !!finding && !!driver && driver.submitTurn(sessionId, codeRabbitFixPrompt(review, finding));
}
export { lastUserTurnIndex } from "./lastTurn";
export { continueStart, estimateLine, effectiveCard, parseChoice, saveContinueChoice, storedContinueChoice, PRESETS, type AccountInfo, type ContinueChoice, type CardPreset } from "./continueChoice";
export { claudeSkillNote, invokedSkillNames, registerMessageWrapper, skillsBlock, skillTokens, SKILLS_HEADER, type MessageWrapper, type SkillSession, type SkillToken } from "./textPreparation";
