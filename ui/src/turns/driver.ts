// The life of a session's turns. Every message that reaches a session goes
// through `submitTurn`, which refuses it with a notice, queues it, steers it
// into the running turn or dispatches a new turn through the harness client;
// the agent's events come back through the batching event queue, and the end
// of a turn settles the queue and tells the caller. The driver keeps no store
// of its own: it reads and rewrites the records of the window's session list.

import { call } from "../lib/bridgeCall";
import { prefs } from "../lib/preferences";
import { errorMessage, HarnessNotActiveError, NativeForkError } from "../harness/errors";
import {
  dispatchApproval,
  dispatchCancel,
  dispatchCompaction,
  dispatchForget,
  dispatchFormReply,
  dispatchKeepQuestionOpen,
  dispatchQuestionReply,
  dispatchRewind,
  dispatchSteer,
  dispatchStop,
  dispatchTurn,
  type DispatchTurn,
  harnessAdapterLive,
  harnessCanCompact,
  harnessCanRewind,
} from "../harness/client";
import { harnessLabel, type ApprovalDecision, type ApprovalScope, type Attachment, type HarnessEvent, type QuestionReply } from "../harness/types";
import { samePath } from "../lib/paths";
import { nativeResumeFor } from "../providerSessions";
import { applyHarnessEvents, finishExternalTurn, finishTurn, queueUserMessage, startTurn, type TranscriptBlock } from "../transcript/reducer";
import { isOrvoSession, mayWorkInOrvoChat, ORVO_CHAT_ELSEWHERE } from "../sessionStore";
import { interactiveExternalTurn } from "../claudeInteractive";
import type { Session } from "../workspace";
import type { SessionHost } from "../workspace";
import { createSessionEventQueue, type FrameClock, type SessionEventQueue } from "./eventQueue";
import {
  CLAUDE_ANSWER_FIRST,
  DELIVERY_UNAVAILABLE,
  EXTERNAL_TURN_RESUME,
  STEER_STOP_FAILED,
  canSendQueuedNow,
  canSteerWithFirst,
  contextCardPreparing,
  canSteerAgent,
  dispatchQueued,
  enqueueMessage,
  failDelivery,
  firstQueued,
  finishSteering,
  finishTurnQueue,
  hasExternalTurn,
  isInteractiveClaude,
  queueAsBlock,
  queuedCards,
  readsAsProviderFailure,
  removeQueued,
  resumeHeldQueue,
  startSteering,
  waitForStops,
  type QueuedChatMessage,
} from "./messageQueue";
import { BUILD_BLOCK_TEXT, NOTE_ONLY_TEXT, RESUME_TEXT, buildPrompt, firstLineTitle, planPrompt } from "./prompts";
import {
  beginHandoff,
  buildLocalBrief,
  capWithCiContext,
  clearHandoffPending,
  handoffTextFromRecap,
  harnessesToStop,
  hasPreparingHandoff,
  messagesAfterHandoff,
  pendingHandoffDelivery,
  settleHandoff,
  stripGoalSections,
  type StartedHandoff,
} from "./handoff";
import { askOutgoingRecap } from "./recapTurn";
import { branchSend, branchSent, forkFailed, handoffPrompt, markBranchUncertain, prefixWithBranchSummary, type AgentTarget, type HandoffCard, type SecondOpinionCard } from "./branching";
import { boardCards } from "./board";
import { COMPACTED, COMPACTING, compactionFailed, compactionRequest, compactionUnsupported } from "./compaction";
import { canResendLastTurn, lastUserTurn, withoutLastTurn } from "./lastTurn";
import { checkProjectFolder } from "./projectFolder";
import { approvalRelayHook, checkWorktreeLoss, notifyTurnFinished, orchestrationSubmissionError, planOrchestration, remoteSessionActions, turnContextHook, turnSections, turnWorkspaceHooks } from "./workspaceHooks";
import { admitMessage } from "./admission";
import { RESTORE_COMPOSER_INPUT_EVENT, withDraft } from "./draftMessages";
import { loadSidechatContext, sidechatNeedsContext, sidechatOf, SIDECHAT_REFUSED, SIDECHAT_UNLOADED, type SidechatContext } from "./sidechatSource";
import { titleFromFirstMessage } from "./sessionTitle";
import { noteCardText, prepareText, wrapMessage } from "./textPreparation";
import { operatorAccessOn, operatorBlocks, readOperatorMessage, revokingAppAccess, type OperatorMessage } from "./operator";

export type TurnIntent = "default" | "plan" | "build" | "orchestrate";
export type FollowUpBehavior = "queue" | "steer";

export interface TurnOutcome {
  status: "completed" | "failed" | "cancelled";
  text: string;
  error?: string;
}

export interface SubmitOptions {
  managed?: boolean;
  /** The request of another program this message answers (its user block carries it). */
  appRequestId?: string;
  /** The message is a completion notice of sessions an orvo started (its user block shows it as one). */
  orvoSessionCompletion?: unknown;
  onSettled?: (outcome: TurnOutcome) => void;
  intent?: TurnIntent;
  planBlockId?: string;
  queuedMessageId?: string;
  followUpBehavior?: FollowUpBehavior;
  noteCard?: { text?: string; body?: string; title?: string; id?: string; [k: string]: unknown } | null;
  /** Called with the message when a refusal gives it back to its author. */
  onRefused?: (text: string, attachments: Attachment[]) => void;
  /** A second opinion: the user block reads "Second opinion" with the card; the agent gets the prompt. */
  secondOpinion?: { card: SecondOpinionCard; prompt: string };
  /** A CI repair: the user block shows the text and carries this, which the agent receives in its place. */
  ciContext?: string;
  /** The message replaces the last one: the agent takes its last turn back, then this is sent instead. */
  resendEdited?: boolean;
  /** The edited message could not be sent after all (the agent kept its turn); the text comes back. */
  onResendRejected?: (text: string, attachments: Attachment[]) => void;
  /** The agent and model this turn (a plan's build) runs with; the session moves to them. */
  buildTarget?: AgentTarget;
  /** Ask for a generated title even when the chat has one. */
  refreshTitle?: boolean;
  /** The draft user block this sends: it leaves the transcript and its text goes out. */
  draftBlockId?: string;
  /**
   * An orchestration planning turn: the agent gets this prompt in place of the
   * shown text, and its answer (its plan, else its messages) is collected for
   * the outcome instead of being shown.
   */
  planningPrompt?: string;
  /** A side chat's source context, read before the message goes out (set by the driver itself). */
  sidechatContextPrepared?: SidechatContext;
}

/** The session without the draft block the message sends. */
const dropDraft = (s: Session, opts: SubmitOptions): Session => (opts.draftBlockId ? { ...s, blocks: s.blocks.filter((b) => b.id !== opts.draftBlockId) } : s);

/** The marks a message's user block carries. */
function userBlockOptions(opts: SubmitOptions & { operator?: OperatorMessage }): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  if (opts.operator) out.orvex = true;
  if (opts.noteCard) out.noteCard = opts.noteCard;
  if (opts.secondOpinion) out.secondOpinion = opts.secondOpinion.card;
  if (opts.ciContext) out.ciContext = opts.ciContext;
  if (opts.intent === "plan" || opts.intent === "orchestrate") out.intent = opts.intent;
  // Automation runs and an orvo's completion reports are the program's own turns.
  if (opts.managed || opts.orvoSessionCompletion) out.internal = true;
  if (opts.appRequestId) out.appRequestId = opts.appRequestId;
  if (opts.orvoSessionCompletion) out.orvoSessionCompletion = opts.orvoSessionCompletion;
  return out;
}

export const IMAGE_READ_LIMIT = 20 * 1024 * 1024;
export const REPLY_KEEP = 20_000;
/** What a planning turn keeps of its answer. */
export const PLANNING_KEEP = 200_000;
const IMAGE_TYPES = /^(png|jpe?g|gif|webp)$/i;
const STALE = Symbol("stale turn");
export const SECOND_OPINION_TEXT = "Second opinion";

/** The session's handoff card, when it is one that can be sent. */
function readHandoffCard(value: unknown): HandoffCard | null {
  const c = value as HandoffCard | null | undefined;
  return c && typeof c.from === "string" && typeof c.to === "string" && typeof c.brief === "string" && c.status !== "preparing" ? c : null;
}

const isContinueCard = (card: HandoffCard | null) => (card as { kind?: string } | null)?.kind === "continue";

/**
 * The session moved to the target agent and model. A chat that already
 * talked to another agent hands its conversation over: a handoff block in
 * the transcript, and the handoff the next prompt carries.
 */
function switchForTurn(x: Session, t: AgentTarget): { next: Session; handoff?: HandoffCard } {
  const talked = x.blocks.some((b) => b.role === "user" && !b.draft);
  if (t.harness === x.harness || !talked) {
    const next = { ...x, harness: t.harness, model: t.model, modelSettings: t.harness === x.harness ? { ...x.modelSettings, ...(t.modelSettings ?? {}) } : { ...(t.modelSettings ?? {}) } };
    return { next };
  }
  const brief = capWithCiContext(stripGoalSections(buildLocalBrief(x, "")));
  const handoff: HandoffCard = { from: x.harness, to: t.harness, brief, request: "", files: 0 };
  const next: Session = {
    ...x,
    harness: t.harness,
    model: t.model,
    modelSettings: { ...(t.modelSettings ?? {}) },
    blocks: [...x.blocks, { id: `handoff-${Date.now().toString(36)}-${++blockIds}`, role: "handoff", text: brief, handoff: { from: x.harness, to: t.harness, status: "ready" } }],
  };
  delete next.providerSessionId;
  return { next, handoff };
}

export const notConnectedText = (harness: string) => `${harness} is not connected yet — install and sign in to that provider, then retry.`;
export const cannotSteerText = (harness: string) => `${harness} cannot take a follow-up mid-turn — wait for this turn to finish, or stop it first.`;
/** The refusal an orchestration lead gets when its guidance cannot join a worker's turn. */
export const cannotGuideText = (harness: string) => `${harness} cannot take guidance mid-turn. Wait for the turn to finish, then use message.`;
/** The notice of a steer that stops the turn: the message's first 80 characters name it. */
export const STEER_NOTICE = (text: string) => `Stopping this turn to steer — "${text.trim().slice(0, 80) || "queued follow-up"}" will send next.`;
export const STOPPED_BY_YOU = "Stopped by you";
export const OPERATOR_FROM_QUEUE = "/operator starts a new turn after the current turn finishes.";
export const CLAUDE_WAITING_STEER = "Claude is waiting for your answer. Your message is queued and sends after this turn.";

let blockIds = 0;
const noticeBlock = (text: string, notice: "error" | "info" = "error"): TranscriptBlock => ({ id: `notice-${Date.now().toString(36)}-${++blockIds}`, role: "system", text, notice });

export interface TurnDriver {
  submitTurn(sessionId: string, text: string, attachments?: Attachment[], options?: SubmitOptions): boolean;
  stopTurn(sessionId: string, force?: boolean): Promise<void>;
  stopForSession(sessionId: string): Promise<Session | undefined>;
  compactContext(sessionId: string): boolean;
  steerQueuedMessage(sessionId: string, messageId: string): void;
  /** Adds guidance from the program (a lead's steer) to the running turn; its refusal is the error. */
  steerTurn(sessionId: string, text: string): Promise<void>;
  resumeQueue(sessionId: string): void;
  /** Sends the queue's head once the session can take it (a context card the sends waited for became ready). */
  drainQueue(sessionId: string): void;
  removeQueuedMessage(sessionId: string, messageId: string): void;
  editQueuedMessage(sessionId: string, messageId: string, text: string): void;
  setEditingQueuedMessage(sessionId: string, messageId: string | null): void;
  respondApproval(sessionId: string, requestId: string, decision: ApprovalDecision, scope?: ApprovalScope): void;
  answerQuestion(sessionId: string, requestId: string, reply: QuestionReply): void;
  respondForm(sessionId: string, requestId: string, values: unknown): void;
  keepQuestionOpen(sessionId: string, requestId: string): void;
  events: SessionEventQueue;
  dispose(): void;
}

export interface TurnDriverOptions {
  clock?: FrameClock;
  /** Reads a stored session that is not in the window's list (a side chat's source). */
  loadSession?: (id: string) => Promise<Session | null>;
  /** The dock badge: how many sessions wait for an answer. */
  setDockBadge?: (count: number) => void;
}

const waitingForUser = (s: Session) => !!s.pendingQuestion || s.blocks.some((b) => !!b.approval && !b.approval.decided);

export function createTurnDriver(host: SessionHost, options: TurnDriverOptions = {}): TurnDriver {
  const generations = new Map<string, number>();
  const drainScheduled = new Set<string>();
  // Side chats whose source is being read before their message goes out.
  const sidechatLoads = new Set<string>();
  const stopping = new Map<string, Promise<void>>();
  const resending = new Set<string>();
  let badge = -1;
  const setDockBadge = options.setDockBadge ?? ((count: number) => void call("set_dock_badge", { count }).catch(() => undefined));

  const genOf = (id: string) => generations.get(id) ?? 0;
  const bumpWaiters = new Map<string, (() => void)[]>();
  const bump = (id: string) => {
    const g = genOf(id) + 1;
    generations.set(id, g);
    const waiting = bumpWaiters.get(id);
    bumpWaiters.delete(id);
    for (const wake of waiting ?? []) wake();
    return g;
  };
  /** Settles when a stop, a steer or a newer turn takes the session over. */
  const nextGeneration = (id: string) => new Promise<void>((resolve) => bumpWaiters.set(id, [...(bumpWaiters.get(id) ?? []), resolve]));
  const get = (id: string) => host.session(id);
  const update = (id: string, next: (s: Session) => Session) => host.updateSession(id, next);
  const notice = (id: string, text: string, kind: "error" | "info" = "error") =>
    update(id, (s) => ({ ...s, blocks: [...s.blocks, noticeBlock(text, kind)] }));

  const events = createSessionEventQueue(
    {
      isVisible: (id) => host.isVisible(id),
      updateSessionsState(batches) {
        let approvals = false;
        for (const list of batches.values()) if (list.some((e) => e.type === "approval.requested" || e.type === "approval.resolved" || e.type === "question.asked")) approvals = true;
        host.updateSessions((s) => {
          const list = batches.get(s.id);
          return list ? (applyHarnessEvents(s, list) as Session) : s;
        });
        if (approvals) refreshBadge();
        // An orvo's waiting head may go into the turn once the agent is ready for input.
        for (const [id, list] of batches) if (list.some((e) => e.type === "turn.ready") && host.session(id)?.queuedMessages?.length) scheduleDrain(id);
      },
    },
    options.clock,
  );

  /** The dock badge counts the sessions that wait for an answer. */
  function refreshBadge(): void {
    const count = host.sessions().filter(waitingForUser).length;
    if (count !== badge) {
      badge = count;
      setDockBadge(count);
    }
  }

  const scheduleDrain = (id: string) => {
    if (drainScheduled.has(id)) return;
    drainScheduled.add(id);
    setTimeout(() => {
      drainScheduled.delete(id);
      const s = get(id);
      const head = s && firstQueued(s);
      if (!s || !head) return;
      const orvo = isOrvoSession(id);
      // A working orvo takes the head into its running turn when it can.
      if (s.busy && orvo) {
        if (canSteerWithFirst(s) && canSteerAgent(s) && !readOperatorMessage(head.text)) void steerOrvoHead(id, head);
        return;
      }
      if (!canSendQueuedNow(s)) return;
      const accepted = submitTurn(id, head.text, head.attachments ?? [], {
        queuedMessageId: head.id,
        intent: (head.intent as TurnIntent) ?? "default",
        ...(head.noteCard ? { noteCard: head.noteCard as SubmitOptions["noteCard"] } : {}),
        ...(head.orvoSessionCompletion ? { orvoSessionCompletion: head.orvoSessionCompletion, appRequestId: head.id } : {}),
      });
      const now = get(id);
      if (!accepted && orvo && now && firstQueued(now)?.id === head.id) update(id, (x) => failDelivery(x, head.id, DELIVERY_UNAVAILABLE));
    }, 0);
  };

  /** Sends an orvo's queue head into its running turn; the message's block becomes the follow-up once the agent took it. */
  async function steerOrvoHead(id: string, head: QueuedChatMessage): Promise<void> {
    const gen = genOf(id);
    update(id, (x) => ({ ...x, sendingQueuedMessageId: head.id }));
    try {
      const [files, sent] = await Promise.all([withImages(head.attachments ?? []), textToSend(head.text, get(id))]);
      const s = get(id);
      if (genOf(id) !== gen || !s || firstQueued(s)?.id !== head.id || !canSteerWithFirst(s)) return;
      await dispatchSteer({ harness: s.harness, sessionId: id, text: sent, attachments: files, model: s.model, modelSettings: s.modelSettings });
      update(id, (x) => ({ ...dispatchQueued(x, head, "follow-up", head.text, head.attachments ?? [], queuedCards(head)), busy: x.busy }));
    } catch (error) {
      // The turn cannot take input yet: the message waits for the next turn.ready, or goes as the next turn.
      if (error instanceof HarnessNotActiveError) update(id, (x) => (genOf(id) === gen && x.busy ? { ...x, turnReady: false } : x));
      else update(id, (x) => failDelivery(x, head.id, errorMessage(error) || DELIVERY_UNAVAILABLE));
    } finally {
      update(id, (x) => {
        if (x.sendingQueuedMessageId !== head.id) return x;
        const next = { ...x };
        delete next.sendingQueuedMessageId;
        return next;
      });
      scheduleDrain(id);
    }
  }

  async function withImages(list: Attachment[]): Promise<Attachment[]> {
    return Promise.all(
      list.map(async (a) => {
        const ext = (a.mimeType?.split("/")[1] ?? a.name?.split(".").pop() ?? "").toLowerCase();
        if (!a.path || a.data || !IMAGE_TYPES.test(ext) || (a.size ?? 0) > IMAGE_READ_LIMIT) return a;
        try {
          const data = await call("read_file_base64", { path: a.path });
          return typeof data === "string" ? { ...a, data } : a;
        } catch {
          return a;
        }
      }),
    );
  }

  const queuedFrom = (text: string, attachments: Attachment[], opts: SubmitOptions): QueuedChatMessage => ({
    id: opts.queuedMessageId ?? crypto.randomUUID(),
    text,
    attachments,
    ...(opts.intent && opts.intent !== "default" ? { intent: opts.intent } : {}),
    ...(opts.noteCard ? { noteCard: opts.noteCard } : {}),
  });

  function queueMessage(id: string, text: string, attachments: Attachment[], opts: SubmitOptions): boolean {
    const s = get(id)!;
    if (opts.queuedMessageId && (s.queuedMessages ?? []).some((m) => m.id === opts.queuedMessageId)) return true;
    update(id, (x) => enqueueMessage(dropDraft(x, opts), queuedFrom(text, attachments, opts)));
    return true;
  }

  /** The text an agent is sent for a message of the session (a raw slash command as it is). */
  const textToSend = (text: string, session: Session | undefined): Promise<string> =>
    prepareText(text, session ? { id: session.id, harness: session.harness, cwd: session.cwd, claudeLoadsSkills: isInteractiveClaude(session) } : { id: "", harness: "", cwd: "" }).then((sent) =>
      session ? wrapMessage(sent, text, session) : sent,
    );

  function steer(id: string, text: string, attachments: Attachment[], opts: SubmitOptions): boolean {
    const s = get(id)!;
    if (!canSteerAgent(s)) {
      notice(id, cannotSteerText(s.harness));
      return false;
    }
    update(id, (x) => {
      const cleared = opts.queuedMessageId ? removeQueued(x, opts.queuedMessageId) : x;
      return queueUserMessage(dropDraft(cleared, opts), text, attachments) as Session;
    });
    void Promise.all([withImages(attachments), textToSend(text, s)])
      .then(([files, sent]) =>
        dispatchSteer({ harness: s.harness, sessionId: id, text: sent, attachments: files, model: s.model, modelSettings: s.modelSettings }),
      )
      .catch((error: unknown) => {
        events.enqueueEvent(id, { type: "session.error", message: errorMessage(error) || `${s.harness} could not steer the active turn` });
      });
    return true;
  }

  async function steerTurn(id: string, text: string): Promise<void> {
    const s = get(id);
    if (!s) throw new Error("This agent is no longer available");
    if (!s.busy) throw new Error("This agent is not running a turn; send it a fresh one with message.");
    if (!canSteerAgent(s)) throw new Error(cannotGuideText(s.harness));
    const sent = await textToSend(text, s);
    update(id, (x) => queueUserMessage(x, text, [], { internal: true }) as Session);
    await dispatchSteer({ harness: s.harness, sessionId: id, text: sent, attachments: [], model: s.model, modelSettings: s.modelSettings });
  }

  /**
   * Reads the side chat's source, then submits the message again with its
   * context. A message that cannot go after all is kept: as a draft when the
   * chat can hold one, else where it came from, with a notice saying which.
   */
  function prepareSidechat(id: string, text: string, attachments: Attachment[], opts: SubmitOptions): boolean {
    sidechatLoads.add(id);
    const load = options.loadSession ?? (() => Promise.resolve(null));
    const failed = (error: string) => {
      opts.onSettled?.({ status: "failed", text: "", error });
      if (opts.draftBlockId || opts.queuedMessageId) return notice(id, `${error} The original message remains available to retry.`);
      const drafted = withDraft(get(id), text, attachments);
      if (drafted) {
        update(id, () => drafted);
        return notice(id, `${error} The message was saved as a draft.`);
      }
      notice(id, `${error} The message remains in the composer.`);
      if (opts.onRefused) opts.onRefused(text, attachments);
      else window.dispatchEvent(new CustomEvent(RESTORE_COMPOSER_INPUT_EVENT, { detail: { sessionId: id, text, attachments } }));
    };
    void loadSidechatContext(get(id)!, get, load).then(
      (prepared) => {
        sidechatLoads.delete(id);
        if (!submitTurn(id, text, attachments, { ...opts, sidechatContextPrepared: prepared })) failed(SIDECHAT_REFUSED);
      },
      () => {
        sidechatLoads.delete(id);
        failed(SIDECHAT_UNLOADED);
      },
    );
    return true;
  }

  function submitTurn(id: string, text: string, attachments: Attachment[] = [], opts: SubmitOptions = {}): boolean {
    const remote = get(id);
    const answer = remote ? remoteSessionActions().submit(remote, text, attachments, opts) : undefined;
    if (answer !== undefined) return answer;
    if (resending.has(id)) return false;
    events.flushEvents([id]);
    const s = get(id);
    const gate = s && !opts.managed ? orchestrationSubmissionError(s) : null;
    if (gate) {
      notice(id, gate, "info");
      return false;
    }
    // An orvo's chat works in the one window that owns it.
    if (s && isOrvoSession(id) && !mayWorkInOrvoChat(id)) {
      if (opts.managed) opts.onSettled?.({ status: "failed", text: "", error: ORVO_CHAT_ELSEWHERE });
      else notice(id, ORVO_CHAT_ELSEWHERE, "info");
      return false;
    }
    if (opts.managed && (!s || s.busy)) {
      opts.onSettled?.({ status: "failed", text: "", error: "Session is unavailable or already running" });
      return false;
    }
    if (!s || s.worktreeRemoved || revokingAppAccess(id) || sidechatLoads.has(id)) return false;
    if (!opts.sidechatContextPrepared && sidechatNeedsContext(s)) return prepareSidechat(id, text, attachments, opts);
    if (opts.draftBlockId && !s.blocks.some((b) => b.id === opts.draftBlockId && b.role === "user" && b.draft)) return false;
    if (opts.resendEdited && !canResendLastTurn(s)) return false;
    const intent = opts.intent ?? "default";
    if (intent === "orchestrate" && opts.planningPrompt === undefined && !opts.queuedMessageId) {
      const taken = planOrchestration(id, text);
      if (taken !== undefined) return taken;
    }
    let planText = "";
    if (intent === "build") {
      const plan = s.blocks.find((b) => b.id === opts.planBlockId && b.role === "plan");
      planText = plan?.text.trim() ?? "";
      if (!planText) return false;
    }
    const queued = opts.queuedMessageId ? (s.queuedMessages ?? []).find((m) => m.id === opts.queuedMessageId) : undefined;
    if (opts.queuedMessageId && queued) {
      if (opts.followUpBehavior === "steer") {
        if ((queued as QueuedChatMessage).orvoSessionCompletion) return false;
      } else if (firstQueued(s)?.id !== queued.id || !canSendQueuedNow(s)) {
        if (!s.busy) return false;
      }
    }
    const noteCard = opts.noteCard ?? null;
    const handoff = readHandoffCard(s.handoffCard);
    // A send while the chat's context card is being written waits in the queue; the card's message takes it along.
    if (!opts.queuedMessageId && !opts.managed && contextCardPreparing(s)) return text.trim() !== "" || attachments.length > 0 ? queueMessage(id, text, attachments, opts) : false;
    if (intent !== "build" && !text.trim() && attachments.length === 0 && !noteCard && !handoff && !opts.secondOpinion) return false;
    const admitted = admitMessage(s, intent === "build" ? BUILD_BLOCK_TEXT : text, intent);
    if (!admitted.ok) {
      if (admitted.error) events.enqueueEvent(id, { type: "session.error", message: admitted.error });
      else notice(id, admitted.notice, "info");
      events.flushEvents([id]);
      return false;
    }
    const operator = admitted.operator;

    // An orvo at work (or with messages waiting) queues every new message, shown in its chat at once.
    if (!opts.queuedMessageId && !opts.managed && intent !== "build" && isOrvoSession(id) && (s.busy || (s.queuedMessages ?? []).length)) {
      const message = queuedFrom(text, attachments, opts);
      update(id, (x) => queueAsBlock(dropDraft(x, opts), message, queuedCards(message)));
      scheduleDrain(id);
      return true;
    }

    if (s.busy || hasExternalTurn(s)) {
      let behavior: FollowUpBehavior;
      if (s.worktreePreparing || hasPreparingHandoff(s) || intent === "plan" || intent === "orchestrate" || operator || isInteractiveClaude(s)) behavior = "queue";
      else if (s.backgroundTasks?.length) behavior = "steer";
      else behavior = opts.followUpBehavior ?? prefs.followUpBehavior.load();
      if (behavior === "steer" && operator && opts.queuedMessageId) {
        notice(id, OPERATOR_FROM_QUEUE);
        return false;
      }
      if (behavior === "steer") return steer(id, text, attachments, opts);
      // Interactive Claude takes no follow-up mid-turn: a message meant to steer waits, then goes first by a stop.
      const stopToSteer = isInteractiveClaude(s) && opts.followUpBehavior === "steer" && !opts.queuedMessageId && !s.worktreePreparing && intent === "default" && !operator;
      const queuedId = opts.queuedMessageId ?? crypto.randomUUID();
      queueMessage(id, text, attachments, { ...opts, queuedMessageId: queuedId });
      if (stopToSteer) {
        if (waitingForUser(get(id)!)) notice(id, CLAUDE_WAITING_STEER, "info");
        else steerQueuedMessage(id, queuedId);
      }
      return true;
    }
    return dispatch(s, operator ? operator.text : text, attachments, { ...opts, intent, ...(operator ? { operator } : {}) }, planText);
  }

  function dispatch(s: Session, text: string, attachments: Attachment[], opts: SubmitOptions & { intent: TurnIntent; operator?: OperatorMessage }, planText: string): boolean {
    const id = s.id;
    const gen = bump(id);
    const firstTurn = !s.blocks.some((b) => b.role === "user" && !b.draft);
    let handoff = readHandoffCard(s.handoffCard);
    // Sends that waited for the context card go out with it: the last one is the request, the others
    // are what the user sent before it.
    const waited = isContinueCard(handoff) && opts.queuedMessageId ? (s.queuedMessages ?? []) : [];
    const earlierMessages = waited.length > 1 ? waited.slice(0, -1).map((m) => m.text) : [];
    if (earlierMessages.length) {
      text = waited[waited.length - 1].text;
      attachments = waited.flatMap((m) => m.attachments ?? []);
    }
    const shown =
      opts.intent === "build" ? BUILD_BLOCK_TEXT : opts.secondOpinion ? SECOND_OPINION_TEXT : earlierMessages.length ? [...earlierMessages, text].filter((t) => t.trim()).join("\n\n") : text;
    const handoffNote = typeof s.handoffNote === "string" && s.handoffNote ? s.handoffNote : undefined;
    const blockOptions = userBlockOptions(opts);
    const live = harnessAdapterLive(opts.buildTarget?.harness ?? s.harness);
    // The title the first message gives a chat without one, until the title helper proposes a better one.
    let provisional: string | undefined;
    // The first message after a switch of agent: the outgoing agent's recap is asked for before it goes out.
    let started: StartedHandoff | undefined;
    // A handoff a failed or stopped message left ready rides on this one, after the messages sent since.
    const delivery = opts.buildTarget || handoff ? undefined : pendingHandoffDelivery(s);
    const carried = delivery && delivery.to === s.harness ? { card: { from: delivery.from, to: delivery.to, brief: delivery.text, request: "", files: 0 }, earlier: messagesAfterHandoff(s) } : undefined;
    if (opts.resendEdited) {
      // The transcript keeps the old message until the agent let go of its turn.
      resending.add(id);
      update(id, (x) => {
        const next: Session = { ...x, busy: true, turnReady: false };
        delete next.usageLimit;
        return next;
      });
      void runTurn(id, gen, text, attachments, opts, planText);
      return true;
    }

    // A message the transcript already shows (an orvo's) starts its turn in its own block.
    const shownQueued = opts.queuedMessageId ? (s.queuedMessages ?? []).find((m) => m.id === opts.queuedMessageId && m.blockId) : undefined;
    update(id, (x) => {
      let next: Session = dropDraft(opts.queuedMessageId ? removeQueued(x, opts.queuedMessageId) : { ...x }, opts);
      for (const m of earlierMessages.length ? waited : []) next = removeQueued(next, m.id);
      if (opts.buildTarget) {
        const moved = switchForTurn(next, opts.buildTarget);
        next = moved.next;
        if (moved.handoff) handoff = moved.handoff;
      }
      const began = opts.buildTarget ? null : beginHandoff(next);
      if (began) {
        next = began.next;
        started = began.handoff;
      } else if (carried) handoff = carried.card;
      delete next.usageLimit;
      // The card and the note go with their message, and the text a new chat started from is spent.
      delete next.handoffCard;
      delete next.handoffNote;
      delete next.composerSeed;
      if (firstTurn && (!x.title || opts.draftBlockId)) {
        const title = firstLineTitle(x.harness, shown, attachments);
        if (title) next = { ...next, title };
        provisional = next.title;
      }
      if (opts.intent === "build" && opts.planBlockId) {
        next = {
          ...next,
          blocks: next.blocks.map((b) => (b.id === opts.planBlockId && b.plan ? { ...b, plan: { ...b.plan, status: "building" as const }, approvedText: planText } : b)),
        };
      }
      if (!live) {
        const user = settleHandoff(queueUserMessage(next, shown, attachments, blockOptions) as Session, "");
        return { ...user, busy: false, blocks: [...user.blocks, noticeBlock(notConnectedText(next.harness))] };
      }
      if (shownQueued) return dispatchQueued(next, shownQueued, "new-turn", shown, attachments, blockOptions);
      return startTurn(next, shown, attachments, blockOptions) as Session;
    });
    if (!live) {
      settlePlan(id, opts, false);
      opts.onSettled?.({ status: "failed", text: "", error: "Harness is not connected" });
      return true;
    }
    const delivers = !started && !!carried && handoff === carried.card;
    const earlier = delivers ? [...carried!.earlier, ...earlierMessages] : earlierMessages;
    void runTurn(
      id,
      gen,
      text,
      attachments,
      { ...opts, ...(provisional !== undefined || opts.refreshTitle ? { retitle: provisional ?? "" } : {}), ...(handoff ? { handoff, earlierMessages: earlier } : {}), ...(handoffNote ? { handoffNote } : {}), ...(started ? { started } : {}), ...(delivers ? { deliversHandoff: true } : {}) },
      planText,
    );
    return true;
  }

  async function runTurn(
    id: string,
    gen: number,
    text: string,
    attachments: Attachment[],
    opts: SubmitOptions & { intent: TurnIntent; operator?: OperatorMessage; retitle?: string; handoff?: HandoffCard; earlierMessages?: string[]; handoffNote?: string; started?: StartedHandoff; deliversHandoff?: boolean },
    planText: string,
  ): Promise<void> {
    const hooks = turnWorkspaceHooks();
    let reply = "";
    let sawError = false;
    let sawErrorMessage = "";
    let sent = false;
    let resent = false;
    let failure: string | undefined;
    let checkpoint: unknown;
    // The first message went out on a native fork of the source conversation.
    let forked = false;
    let handoff = opts.handoff;
    // The text a switch of agent hands over; while it is worked out, the handoff block prepares.
    let handoffText: string | undefined;
    // A raw slash command goes out as it is, so the handoff rides on the next message.
    const unwrapped = /^\/\S/.test(text.trim());
    // A plan turn's plan is known by one key; an agent that sends no plan of its own has its answer made the plan.
    const planKey = `turn:${gen}:${crypto.randomUUID()}`;
    let nativePlanSeen = false;
    // A planning turn's plan text, used in preference to its messages.
    let plannedText = "";
    const current = () => genOf(id) === gen;
    // A newer turn, a stop or a steer took over: the rest of this one is skipped.
    const stillCurrent = () => {
      if (!current()) throw STALE;
    };
    try {
      const folder = await checkProjectFolder(host, get(id)!);
      stillCurrent();
      if (!folder.ok) throw new Error(folder.error);
      const prepared = await hooks.prepareTurnWorkspace(get(id)!);
      stillCurrent();
      if (opts.retitle !== undefined && !isInteractiveClaude(prepared)) {
        const message = text.trim() || attachments.map((a) => a.name ?? "").filter(Boolean).join(", ");
        void titleFromFirstMessage(host, {
          sessionId: id,
          harness: prepared.harness,
          cwd: prepared.worktreeCwd || prepared.cwd,
          message,
          providerAccountId: prepared.providerAccountId,
          provisional: opts.retitle,
          refresh: !!opts.refreshTitle,
          superseded: () => !current(),
        });
      }
      if (opts.started) {
        const from = opts.started;
        await dispatchCancel(from.from, id).catch(() => undefined);
        const recap = from.recap && harnessAdapterLive(from.from) ? await askOutgoingRecap({ sessionId: id, cwd: prepared.worktreeCwd || prepared.cwd, handoff: from, message: text, stopped: nextGeneration(id) }) : "";
        stillCurrent();
        handoffText = handoffTextFromRecap(recap, get(id)!, text);
        // The agent the chat switched away from lets go of it.
        await dispatchForget(from.from, id).catch(() => undefined);
        stillCurrent();
        if (!unwrapped) handoff = { from: from.from, to: get(id)!.harness, brief: handoffText, request: "", files: 0 };
      }
      checkpoint = await hooks.beginTurnCheckpoint(prepared);
      stillCurrent();
      const files = await withImages(attachments);
      stillCurrent();
      const before = get(id)!;
      const checkout = prepared.worktreeCwd || prepared.cwd;
      // A fork's first message continues the source conversation, or carries the copied summary.
      const branch = branchSend(before, checkout, samePath, get);
      if (branch.session !== before) update(id, (x) => (x === before ? branch.session : x));
      if (branch.notice) notice(id, branch.notice, "info");
      const s = get(id)!;
      const fork = branch.fork;
      const native = await nativeResumeFor(s.harness, { id, harness: s.harness, cwd: prepared.cwd, providerAccountId: s.providerAccountId, blocks: [] }, samePath);
      stillCurrent();
      let prompt: string;
      if (opts.intent === "build") {
        prompt = buildPrompt(planText);
        if (handoff) prompt = handoffPrompt(handoff, prompt, opts.earlierMessages);
      } else {
        const note = opts.noteCard;
        const body = !text.trim() && note ? NOTE_ONLY_TEXT : await textToSend(text, s);
        stillCurrent();
        const noteText = note ? await noteCardText(note) : "";
        stillCurrent();
        const withNote = noteText ? `${body}\n\n---\n${note!.title ? `Note "${note!.title}":\n\n` : ""}${noteText}` : body;
        prompt = opts.secondOpinion ? opts.secondOpinion.prompt : opts.ciContext ? opts.ciContext : opts.planningPrompt !== undefined ? opts.planningPrompt : opts.intent === "plan" ? planPrompt(withNote) : withNote;
        if (handoff) prompt = handoffPrompt(handoff, prompt, opts.earlierMessages);
        // A conversation carried over from a lost working copy: the agent starts afresh there.
        if (opts.handoffNote) prompt = `${opts.handoffNote}\n\n---\n\n${prompt}`;
        if (branch.prefix) prompt = prefixWithBranchSummary(s, prompt);
      }
      // A side chat answers from its source's context until it has a conversation of its own.
      const sidechat = opts.sidechatContextPrepared ? opts.sidechatContextPrepared.sourceContext : sidechatOf(s)?.sourceContext;
      if (sidechat && sidechatNeedsContext(s)) prompt = `${sidechat}\n\n---\n\n${prompt}`;
      const context = await turnContextHook()(s, prompt, { resend: !!opts.resendEdited });
      stillCurrent();
      prompt = context.prompt;
      if (context.freshConversation) update(id, (x) => ({ ...x, providerSessionId: undefined, context: undefined }));
      // Features' sections follow the message, each after a blank line.
      const sections = await turnSections(s);
      stillCurrent();
      if (sections.texts.length) prompt = [prompt, ...sections.texts].join("\n\n");
      // An operator command opens the app client to the thread, and says how to reach it.
      const appBlocks = opts.operator ? await operatorBlocks(opts.operator) : [];
      stillCurrent();
      if (appBlocks.length) prompt = [prompt, ...appBlocks].join("\n\n");
      const appAccess = sections.appAccess || context.appAccess === true || !!opts.operator || operatorAccessOn(get(id)!.blocks);
      // The handoff block is ready once the incoming agent started, and no longer pending once it took the message.
      const handoffReady = () => {
        if (handoffText !== undefined) update(id, (x) => settleHandoff(x, handoffText!));
      };
      const handoffAccepted = () => {
        if (!current()) return;
        handoffReady();
        if ((handoffText !== undefined && !unwrapped) || opts.deliversHandoff) update(id, (x) => clearHandoffPending(x));
      };
      const onEvent = (input: HarnessEvent) => {
        // The remote-control state and turns Claude started itself belong to the session, not to this turn.
        if (input.type === "remoteControl.changed" || input.type.startsWith("externalTurn.")) return events.enqueueEvent(id, input);
        if (!current()) return;
        let event = input;
        if (event.type === "plan" && opts.intent === "plan") {
          nativePlanSeen = true;
          event = { ...event, key: planKey };
        }
        if (event.type === "session.started" || event.type === "session.providerBound") handoffReady();
        // A planning turn's answer becomes its assignment card, not messages.
        if (opts.planningPrompt !== undefined) {
          if (event.type === "message.delta") return void (reply = (reply + String(event.text ?? "")).slice(-PLANNING_KEEP));
          if (event.type === "message.completed") return void (reply = `${reply}\n`.slice(-PLANNING_KEEP));
          if (event.type === "plan") {
            const piece = typeof event.text === "string" ? event.text : "";
            plannedText = (event.append ? plannedText + piece : piece || plannedText).slice(-PLANNING_KEEP);
            return;
          }
        }
        if (event.type === "message.delta") reply = (reply + String(event.text ?? "")).slice(-REPLY_KEEP);
        else if (event.type === "message.completed") reply = `${reply}\n`.slice(-REPLY_KEEP);
        else if (event.type === "session.error") {
          sawError = true;
          sawErrorMessage = String(event.message ?? "");
        } else if (event.type.startsWith("tool.")) hooks.onFileToolEvent(id, event);
        events.enqueueEvent(id, event);
      };
      const request = {
        harness: s.harness,
        sessionId: id,
        cwd: checkout,
        model: s.model,
        modelSettings: s.modelSettings,
        runtimeMode: s.runtimeMode,
        providerAccountId: s.providerAccountId,
        // A native fork's first message continues the source conversation from the fork point.
        ...(fork ? { fork } : context.freshConversation ? {} : native.nativeResume ? { nativeResume: native.nativeResume } : s.providerSessionId ? { nativeResume: { providerSessionId: s.providerSessionId } } : {}),
        intent: opts.intent === "orchestrate" ? "plan" : opts.intent,
        text: prompt,
        attachments: files,
        humanAuthored: !opts.managed,
        diagnosticPurpose: opts.managed ? "automation" : "chat",
        ...(appAccess ? { appAccess: true, controlsAgents: true } : {}),
        // An orvo's Codex threads live in its private Codex home.
        ...(isOrvoSession(id) ? { codexStore: "orvo" } : {}),
        onEvent,
        onAccepted: handoffAccepted,
      };
      if (opts.resendEdited) {
        // The agent forgets the old turn first; only then does the transcript lose it.
        if (s.providerSessionId && harnessCanRewind(s.harness)) {
          await dispatchRewind({ ...request, providerTurnId: lastUserTurn(s)?.providerTurnId });
          stillCurrent();
        }
        update(id, (x) => startTurn(withoutLastTurn(x), text, attachments, userBlockOptions(opts)) as Session);
        resending.delete(id);
        resent = true;
      }
      try {
        forked = !!fork;
        await dispatchTurn(request);
      } catch (error) {
        // The tool could not reopen the source conversation: the same message goes out again with the copied summary in front.
        const fallback = fork && error instanceof NativeForkError && current() ? forkFailed(get(id)!) : undefined;
        if (!fallback) throw error;
        forked = false;
        update(id, () => fallback.session);
        notice(id, fallback.notice, "info");
        const afresh: DispatchTurn = { ...request, text: prefixWithBranchSummary(get(id)!, request.text) };
        delete afresh.fork;
        await dispatchTurn(afresh);
        update(id, branchSent);
      }
      if (branch.prefix) update(id, branchSent);
      sent = true;
      if (sawError) handoffReady();
      else handoffAccepted();
      context.onAccepted?.(get(id)!);
    } catch (error) {
      if (opts.resendEdited && !resent) opts.onResendRejected?.(text, attachments);
      if (error !== STALE) {
        failure = errorMessage(error) || `${get(id)?.harness ?? "agent"} adapter failed`;
        if (current() && !sawError) events.enqueueEvent(id, { type: "session.error", message: failure });
      }
    } finally {
      if (opts.resendEdited) resending.delete(id);
      // A turn that failed or was stopped leaves the handoff ready, so the next message carries it.
      if (opts.started && !sent) update(id, (x) => settleHandoff(x, handoffText ?? ""));
      // A stopped turn's checkpoint closes once its agent processes are gone, so nothing they still write is missed.
      await stopping.get(id)?.catch(() => undefined);
    }
    // The turn's checkpoint closes once, whatever becomes of the session.
    let closing: Promise<void> | undefined;
    const flushCheckpoint = () =>
      (closing ??= Promise.resolve(hooks.finishTurnCheckpoint(id, checkpoint)).catch((e: unknown) => console.warn("[orvex] checkpoint", errorMessage(e))));
    if (!current()) {
      await flushCheckpoint();
      settlePlan(id, opts, false);
      opts.onSettled?.({ status: "cancelled", text: reply.trim() });
      return;
    }
    events.flushEvents([id]);
    // A fork's first message went out but the tool never said it took the conversation.
    if (sent && forked) {
      const checked = markBranchUncertain(get(id)!);
      update(id, () => checked.session);
      if (checked.notice) notice(id, checked.notice, "info");
    }
    const failed = await finishTurnQueue({
      sessionId: id,
      // A stop or a newer turn while the checkpoint closes takes the session over.
      session: (sid) => (current() ? get(sid) : undefined),
      updateSession: (sid, next) => update(sid, (x) => next(x) as Session),
      providerFailure: sawError || !sent || readsAsProviderFailure(reply),
      intent: opts.intent,
      planBlockId: opts.planBlockId,
      built: sent,
      nativePlanSeen,
      planKey,
      // The agent that failed is stopped once more before the checkpoint closes.
      beforeFailureCheckpoint: () => {
        const s = sawError ? get(id) : undefined;
        if (s) void dispatchStop(s.harness, id).catch(() => undefined);
      },
      flushCheckpoint,
      updateBadge: refreshBadge,
    });
    if (failed === undefined) {
      await flushCheckpoint();
      settlePlan(id, opts, false);
      opts.onSettled?.({ status: "cancelled", text: reply.trim() });
      return;
    }
    const answer = (plannedText.trim() || reply).trim();
    const outcome: TurnOutcome = failed
      ? { status: "failed", text: answer, error: failure ?? (sawErrorMessage || reply.trim()) }
      : { status: "completed", text: answer };
    // A worktree folder deleted under a failing agent leaves the chat without its working copy.
    if (sawError || failure !== undefined) {
      const s = get(id);
      if (s?.worktreeCwd) await checkWorktreeLoss(s);
    }
    setTimeout(() => {
      const s = get(id);
      // Habit runs and other sessions out of the list report through their owners.
      if (s && !s.ephemeral) notifyTurnFinished(s, host.isVisible(id));
    }, 0);
    boardCards().setBoardCardStatus(id, failed ? "blocked" : "done", failed ? (outcome.error ?? "") : "");
    opts.onSettled?.(outcome);
    scheduleDrain(id);
  }

  /** A build turn's plan is built when the turn completed, else ready to build again. */
  function settlePlan(id: string, opts: SubmitOptions, built: boolean): void {
    if (opts.intent !== "build" || !opts.planBlockId) return;
    update(id, (x) => ({
      ...x,
      blocks: x.blocks.map((b) => (b.id === opts.planBlockId && b.plan?.status === "building" ? { ...b, plan: { ...b.plan, status: built ? "built" : "ready" } } : b)),
    }));
  }

  /** Ends the session's turn with every agent that may run one: the current one and one asked for a recap. */
  async function cancelAgent(s: Session): Promise<void> {
    // An agent asked to cancel before its process is up takes it to mean the turn it is about to
    // start; a session with no turn under way has none, so its agents are only stopped.
    const turnUnderWay = s.busy || hasExternalTurn(s);
    for (const harness of harnessesToStop(s)) {
      if (turnUnderWay) {
        try {
          await dispatchCancel(harness, s.id);
        } catch {
          // The stop below ends the agent either way.
        }
      }
      await dispatchStop(harness, s.id);
    }
  }

  async function stopTurn(id: string, force = false): Promise<void> {
    void force;
    const s = get(id);
    if (s && remoteSessionActions().stop(s) !== undefined) return;
    if (!s || s.queueStatus === "steering") return;
    boardCards().setBoardCardStatus(id, "stopped", STOPPED_BY_YOU);
    bump(id);
    events.flushEvents([id]);
    update(id, (x) => {
      // A handoff still preparing (the recap was cut short) is carried by the next message with the local brief.
      const next = settleHandoff(finishTurn(x) as Session, "");
      delete next.worktreePreparing;
      if (next.queuedMessages?.length) next.queueStatus = "paused";
      return next;
    });
    const stop = cancelAgent(s);
    stopping.set(id, stop);
    try {
      await stop;
    } finally {
      if (stopping.get(id) === stop) stopping.delete(id);
    }
  }

  async function stopForSession(id: string): Promise<Session | undefined> {
    const s = get(id);
    if (s?.busy) {
      bump(id);
      events.flushEvents([id]);
      await cancelAgent(s).catch(() => undefined);
      events.flushEvents([id]);
    }
    return get(id);
  }

  function steerQueuedMessage(id: string, messageId: string): void {
    events.flushEvents([id]);
    // A turn Claude started itself that its terminal no longer reports is over: end it, so the message goes now.
    const ghost = get(id);
    if (ghost && hasExternalTurn(ghost) && interactiveExternalTurn(id) !== ghost.externalTurnId) update(id, (x) => finishExternalTurn(x) as Session);
    const s = get(id);
    const message = s?.queuedMessages?.find((m) => m.id === messageId) as QueuedChatMessage | undefined;
    if (!s || !message || message.orvoSessionCompletion || s.queueStatus === "steering") return;
    if (!s.busy && !hasExternalTurn(s)) {
      update(id, (x) => ({ ...x, queuedMessages: [message, ...(x.queuedMessages ?? []).filter((m) => m.id !== messageId)] }));
      update(id, (x) => resumeHeldQueue({ ...x, queueStatus: x.queueStatus === "paused" ? "active" : x.queueStatus }));
      scheduleDrain(id);
      return;
    }
    if (isInteractiveClaude(s) && s.busy && s.pendingQuestion) {
      notice(id, CLAUDE_ANSWER_FIRST, "info");
      return;
    }
    if (s.busy && canSteerAgent(s) && message.intent !== "plan") {
      submitTurn(id, message.text, message.attachments ?? [], { queuedMessageId: message.id, followUpBehavior: "steer" });
      return;
    }
    // The agent cannot take it mid-turn: stop the turn, then the message goes first.
    const gen = bump(id);
    events.flushEvents([id]);
    update(id, (x) => {
      const next = startSteering(x, messageId);
      return { ...next, blocks: [...next.blocks, noticeBlock(STEER_NOTICE(message.text), "info")] };
    });
    void waitForStops([cancelAgent(s)]).then((stopped) => {
      if (genOf(id) !== gen) return;
      update(id, (x) => {
        const next = finishSteering(x, stopped);
        return stopped ? (finishExternalTurn(next) as Session) : next;
      });
      if (stopped) scheduleDrain(id);
      else events.enqueueEvent(id, { type: "session.error", message: STEER_STOP_FAILED });
      refreshBadge();
    });
  }

  function resumeQueue(id: string): void {
    events.flushEvents([id]);
    const s = get(id);
    if (!s?.queuedMessages?.length || (s.queueStatus !== "paused" && s.queueStatus !== "held")) return;
    const orvo = isOrvoSession(id);
    // An orvo takes its messages while it works, unless the queue waits for review.
    if (s.busy && !(orvo && s.queueStatus === "paused")) return;
    const external = hasExternalTurn(s);
    if (s.queueStatus === "held" || external || orvo) {
      update(id, (x) => {
        const next = { ...x, queueStatus: "active" as const };
        delete next.queueHoldReason;
        delete next.usageLimit;
        // An orvo retries what it could not deliver.
        if (orvo && x.queueStatus === "paused") next.queuedMessages = (x.queuedMessages ?? []).map(({ error: _error, ...m }) => m);
        return next;
      });
      if (external) notice(id, EXTERNAL_TURN_RESUME, "info");
      scheduleDrain(id);
      return;
    }
    // A paused queue goes on after the interrupted turn is continued.
    const resume: QueuedChatMessage = { id: crypto.randomUUID(), text: RESUME_TEXT, attachments: [] };
    update(id, (x) => ({ ...x, queueStatus: "active" as const, queuedMessages: [resume, ...(x.queuedMessages ?? [])] }));
    scheduleDrain(id);
  }

  function compactContext(id: string): boolean {
    const s = get(id);
    const remote = s ? remoteSessionActions().compact(s) : undefined;
    if (remote !== undefined) return remote;
    if (!s || s.busy || s.worktreeRemoved) return false;
    if (!harnessCanCompact(s.harness)) {
      notice(id, compactionUnsupported(s.harness), "info");
      return true;
    }
    const gen = bump(id);
    const status = (text: string) => update(id, (x) => applyHarnessEvents(x, [{ type: "status", text }]) as Session);
    update(id, (x) => ({ ...x, busy: true, turnReady: false }));
    status(COMPACTING);
    void dispatchCompaction({ ...compactionRequest(s), onEvent: (e) => genOf(id) === gen && events.enqueueEvent(id, e) })
      .then(
        () => genOf(id) === gen && (events.flushEvents([id]), status(COMPACTED)),
        (error: unknown) => genOf(id) === gen && events.enqueueEvent(id, { type: "session.error", message: errorMessage(error) || compactionFailed(s.harness) }),
      )
      .finally(() => {
        if (genOf(id) !== gen) return;
        events.flushEvents([id]);
        update(id, (x) => finishTurn(x) as Session);
        scheduleDrain(id);
      });
    return true;
  }

  const answerable = (id: string) => {
    const s = get(id);
    return s && !s.worktreeRemoved ? s : undefined;
  };

  return {
    submitTurn,
    stopTurn,
    stopForSession,
    compactContext,
    steerQueuedMessage,
    steerTurn,
    resumeQueue,
    drainQueue: scheduleDrain,
    removeQueuedMessage: (id, messageId) => update(id, (s) => removeQueued(s, messageId)),
    editQueuedMessage(id, messageId, text) {
      update(id, (s) => {
        const list = s.queuedMessages ?? [];
        if (!list.some((m) => m.id === messageId)) return s;
        const next = { ...s, queuedMessages: list.map((m) => (m.id === messageId ? { ...m, text } : m)) };
        if (next.editingQueuedMessageId === messageId) delete next.editingQueuedMessageId;
        return next;
      });
      scheduleDrain(id);
    },
    setEditingQueuedMessage(id, messageId) {
      update(id, (s) => {
        const next = { ...s };
        if (messageId) next.editingQueuedMessageId = messageId;
        else delete next.editingQueuedMessageId;
        return next;
      });
      if (!messageId) scheduleDrain(id);
    },
    respondApproval(id, requestId, decision, scope) {
      if (approvalRelayHook()(id, requestId, decision)) return;
      const remote = get(id);
      if (remote && remoteSessionActions().approve(remote, requestId, decision) !== undefined) return;
      const s = answerable(id);
      if (s) dispatchApproval(s.harness, id, requestId, decision, scope);
    },
    answerQuestion(id, requestId, reply) {
      const remote = get(id);
      if (remote && remoteSessionActions().answer(remote, requestId, reply) !== undefined) return;
      const s = answerable(id);
      if (s) dispatchQuestionReply(s.harness, id, requestId, reply);
    },
    respondForm(id, requestId, values) {
      const s = answerable(id);
      if (s) dispatchFormReply(s.harness, id, requestId, values);
    },
    keepQuestionOpen(id, requestId) {
      const s = answerable(id);
      if (s) dispatchKeepQuestionOpen(s.harness, id, requestId);
    },
    events,
    dispose: () => events.dispose(),
  };
}
