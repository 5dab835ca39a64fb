// The phone's commands on sessions, carried out with the workspace's own
// operations: starting a session, sending a message, renaming, stopping,
// approvals, terminal keys and the queue. Each check answers the phone in
// its own words.

import { attachmentsFromPaths } from "../../attachments";
import { writeAttachment } from "../../files";
import { remoteSessionActions, windowTurnDriver } from "../../turns";
import { isRemotePath } from "../../lib/paths";
import { newSession, type RuntimeMode, RUNTIME_MODES, type Session } from "../../workspace";
import { HARNESS_IDS, type QuestionReply } from "../../harness/types";
import { isCustomOption, parseAgentQuestions, type AgentQuestion } from "../../harness/questions";
import { buildReply, questionOptions, type QuestionAnswer } from "../../chat";
import { ACCOUNT_PROVIDERS, checkUsageLimitResume, providerAccountExists, type UsageLimitSession } from "../../usage";
import { isHabitRun, isOrvoSession } from "../../orvos";
import { queueSteerOffer } from "./conversationView";
import { projectFolder, projectWorktree, type ProjectFolders } from "./projectViews";

export const MESSAGE_LIMIT = 100_000;
export const ATTACHMENT_LIMIT = 10;
export const TITLE_LIMIT = 200;

export interface SessionCommandDeps extends ProjectFolders {
  /** The sessions open in this window. */
  sessions(): readonly Session[];
  /** A session of the window, else read from the store (null: none). */
  loadSession(id: string): Promise<Session | null>;
  /** Adds a new session to the window. */
  addSession(session: Session): void;
  updateSession(id: string, change: (s: Session) => Session): void;
  /** Saves the session to the store. */
  saveSession(id: string): Promise<void>;
  /** The id of the orvo's session, brought into this window and made when the orvo has none (null: no such orvo). */
  orvoSession(orvoId: string): Promise<string | null>;
  /** Publishes this window's catalog once more. */
  publish(): Promise<void>;
  sendTerminalKey?(sessionId: string, key: "escape" | "enter"): Promise<void>;
  /** The interactive terminal's screen, or null when none runs. */
  terminalScreen?(sessionId: string): unknown;
  /** Archives or deletes the session as the command-line actor; false when refused. */
  removeSession?(sessionId: string, mode: "archive" | "delete"): Promise<boolean>;
  /** Continues a session a usage limit paused; false when the window could not send the continuation. */
  resumeUsage?(sessionId: string): boolean | Promise<boolean>;
  /** Turns the continuation at the limit's reset on or off. */
  setResumeAtReset?(sessionId: string, on: boolean): void;
  /** Brings the session back from its interactive terminal to the structured view. */
  returnFromTerminal?(sessionId: string): Promise<void>;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");
const sessionOf = (deps: SessionCommandDeps, id: string) => deps.sessions().find((s) => s.id === id);

function checkMessage(params: Record<string, unknown>): string {
  const message = text(params.text).trim();
  const attached = Array.isArray(params.attachments) && params.attachments.length > 0;
  if ((!message && !attached) || [...message].length > MESSAGE_LIMIT) throw new Error(`Enter a message under ${MESSAGE_LIMIT.toLocaleString("en-US")} characters`);
  return message;
}

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

async function savedAttachments(params: Record<string, unknown>) {
  const list = params.attachments;
  if (list === undefined || list === null) return [];
  if (!Array.isArray(list) || list.length > ATTACHMENT_LIMIT) throw new Error(`Attach up to ${ATTACHMENT_LIMIT} files`);
  const items = list.map((item) => {
    const o = (item && typeof item === "object" ? item : {}) as Record<string, unknown>;
    const name = text(o.name);
    if (!name.trim() || [...name].length > 255) throw new Error("An attachment is missing its name");
    if (typeof o.data !== "string") throw new Error(`${name} has no contents`);
    if (o.data.length % 4 !== 0 || !BASE64.test(o.data)) throw new Error(`${name} could not be read`);
    return { name, data: o.data };
  });
  const paths: string[] = [];
  for (const item of items) paths.push(await writeAttachment(item.name, item.data));
  const saved = await attachmentsFromPaths(paths);
  if (saved.length < items.length) throw new Error("Desktop could not save an attachment");
  return saved;
}

const holdsCommand = (s: Session | null | undefined, commandId: string) => !!s?.blocks.some((b) => b.appRequestId === commandId);

async function conversationSessionId(deps: SessionCommandDeps, conversationId: string): Promise<string> {
  if (!conversationId.startsWith("orvo:")) return conversationId;
  const id = await deps.orvoSession(conversationId.slice("orvo:".length));
  if (id === null) throw new Error("Orvo is no longer available");
  return id;
}

function modelChoice(params: Record<string, unknown>) {
  const out: { harness?: string; model?: string; runtimeMode?: RuntimeMode; modelSettings?: Record<string, string> } = {};
  if (typeof params.harness === "string" && (HARNESS_IDS as readonly string[]).includes(params.harness) && typeof params.model === "string" && params.model.length <= 256) {
    out.harness = params.harness;
    out.model = params.model;
  }
  if (typeof params.runtimeMode === "string" && (RUNTIME_MODES as readonly string[]).includes(params.runtimeMode)) out.runtimeMode = params.runtimeMode as RuntimeMode;
  if (params.modelSettings && typeof params.modelSettings === "object" && !Array.isArray(params.modelSettings)) {
    out.modelSettings = Object.fromEntries(
      Object.entries(params.modelSettings as Record<string, unknown>).filter((e): e is [string, string] => typeof e[1] === "string" && e[1].length <= 64),
    );
  }
  return out;
}

/** The account a new session asks for, checked against the harness's accounts; undefined for its default. */
function accountChoice(harness: string, accountId: unknown): string | undefined {
  if (typeof accountId !== "string" || !accountId) return undefined;
  if (!(ACCOUNT_PROVIDERS as readonly string[]).includes(harness)) throw new Error("This provider does not support account switching");
  if (!providerAccountExists(harness, accountId)) throw new Error("Account is no longer available. Choose another account in the model picker.");
  return accountId;
}

/** Where a new session works: a new worktree made at its first turn, an existing worktree, or the project folder. */
async function workspaceChoice(deps: SessionCommandDeps, folder: string, params: Record<string, unknown>): Promise<Partial<Session>> {
  if (typeof params.worktreePath === "string") {
    const tree = await projectWorktree(deps, folder, params.worktreePath);
    return { worktreeCwd: tree.path, ...(tree.branch ? { branch: tree.branch } : {}) };
  }
  return params.workspaceMode === "worktree" ? { workspaceMode: "worktree", worktreeBase: "HEAD" } : {};
}

async function startSession(deps: SessionCommandDeps, params: Record<string, unknown>, commandId: string) {
  const folder = projectFolder(deps, params.projectId);
  const sessionId = text(params.sessionId);
  if (!sessionId) throw new Error("Missing mobile session ID");
  const existing = sessionOf(deps, sessionId) ?? (await deps.loadSession(sessionId));
  if (holdsCommand(existing, commandId)) return { sessionId };
  const message = checkMessage(params);
  const attachments = await savedAttachments(params);
  if (!existing) {
    const fresh = newSession({ ...modelChoice(params), id: sessionId, cwd: folder });
    const account = accountChoice(fresh.harness, params.providerAccountId);
    deps.addSession({ ...fresh, ...(account ? { providerAccountId: account } : {}), ...(await workspaceChoice(deps, folder, params)) });
  }
  const driver = windowTurnDriver();
  if (!driver || !driver.submitTurn(sessionId, message, attachments, { appRequestId: commandId })) throw new Error("Desktop could not start this session");
  await deps.saveSession(sessionId);
  await deps.publish();
  return { sessionId };
}

async function sendMessage(deps: SessionCommandDeps, conversationId: string, params: Record<string, unknown>, commandId: string) {
  const sessionId = await conversationSessionId(deps, conversationId);
  const orvo = conversationId.startsWith("orvo:");
  const session = sessionOf(deps, sessionId);
  if (!session) throw new Error("Session is no longer available");
  if (holdsCommand(session, commandId)) return { sessionId };
  if (session.queuedMessages?.some((m) => m.id === commandId || m.appRequestId === commandId)) return orvo ? { sessionId } : { sessionId, queued: commandId };
  const message = checkMessage(params);
  const attachments = await savedAttachments(params);
  const driver = windowTurnDriver();
  if (!driver || !driver.submitTurn(sessionId, message, attachments, { appRequestId: commandId, queuedMessageId: commandId }))
    throw new Error("Desktop could not accept the message. Wait for the current turn to finish and try again.");
  await deps.saveSession(sessionId);
  const queued = !orvo && !!sessionOf(deps, sessionId)?.queuedMessages?.some((m) => m.id === commandId || m.appRequestId === commandId);
  return queued ? { sessionId, queued: commandId } : { sessionId };
}

export const REPLY_TEXT_LIMIT = 10_000;

/** A phone's free text as the answer of a single question: the option of that label, else the custom answer. */
function textAnswer(q: AgentQuestion, text: string): QuestionAnswer {
  const wanted = text.toLowerCase();
  const option = q.options.find((o) => o.label.trim().toLowerCase() === wanted);
  if (option) return { chosen: [option.id], custom: "" };
  const other = questionOptions(q).find(isCustomOption);
  if (other) return { chosen: [other.id], custom: text };
  if (q.allowCustom) return { chosen: [], custom: text };
  throw new Error("This question needs one of its choices: open the chat to answer it");
}

export function questionReply(questionsValue: unknown, reply: unknown): QuestionReply {
  const r = (reply && typeof reply === "object" ? reply : {}) as Record<string, unknown>;
  const questions = parseAgentQuestions(questionsValue);
  if (r.kind === "skipped") return { kind: "skipped" };
  if (r.kind === "answered" && r.answers && typeof r.answers === "object" && !Array.isArray(r.answers)) {
    const given = r.answers as Record<string, unknown>;
    const answers: Record<string, string[]> = {};
    for (const q of questions) {
      const ids = given[q.id];
      if (!Array.isArray(ids)) continue;
      const known = new Set(questionOptions(q).map((o) => o.id));
      answers[q.id] = ids.filter((x): x is string => typeof x === "string" && known.has(x));
    }
    const custom =
      r.custom && typeof r.custom === "object"
        ? Object.fromEntries(Object.entries(r.custom as Record<string, unknown>).filter((e): e is [string, string] => typeof e[1] === "string" && [...e[1]].length <= REPLY_TEXT_LIMIT))
        : undefined;
    return { kind: "answered", answers, ...(custom && Object.keys(custom).length ? { custom } : {}) };
  }
  if (r.kind === "text") {
    if (questions.length !== 1) throw new Error("Open the chat to answer these questions");
    const text = typeof r.text === "string" ? r.text.trim() : "";
    if (text && [...text].length <= REPLY_TEXT_LIMIT) return buildReply(questions, [textAnswer(questions[0], text)]);
  }
  throw new Error("Choose an answer or skip the question");
}

const resuming = new Set<string>();

async function usageCommand(deps: SessionCommandDeps, session: Session, method: string, params: Record<string, unknown>) {
  const automatic = method === "session.resumeUsageAtReset";
  if (automatic && typeof params.enabled !== "boolean") throw new Error("Choose whether to resume at reset");
  const refused = checkUsageLimitResume(session as UsageLimitSession, text(params.token), automatic);
  if (refused) throw new Error(refused);
  if (resuming.has(session.id)) throw new Error("Continuation is already in progress. Wait for the session to refresh.");
  if (automatic) {
    deps.setResumeAtReset?.(session.id, params.enabled === true);
    return;
  }
  resuming.add(session.id);
  try {
    if (!deps.resumeUsage || !(await deps.resumeUsage(session.id))) throw new Error("Desktop could not continue this session. Check it on desktop and try again.");
  } finally {
    resuming.delete(session.id);
  }
}

function queueCommand(session: Session, orvo: boolean, method: string, params: Record<string, unknown>, driver: ReturnType<typeof windowTurnDriver>) {
  const queued = session.queuedMessages ?? [];
  if (session.queueStatus === "steering") throw new Error("The queue is sending a message. Try again in a moment.");
  const drive = () => {
    if (!driver) throw new Error("Session is no longer available");
    return driver;
  };
  if (method === "session.queueResume") {
    if (!queued.length) throw new Error("The queue is already empty");
    if (session.queueStatus !== "paused" && session.queueStatus !== "held") throw new Error("The queue is already running");
    drive().resumeQueue(session.id);
    return;
  }
  const message = queued.find((m) => m.id === params.messageId);
  if (!message) throw new Error("This message was already sent or removed");
  if (session.sendingQueuedMessageId === message.id) throw new Error("This message is sending now");
  if (method === "session.queueDelete") drive().removeQueuedMessage(session.id, message.id);
  else if (method === "session.queueSteer") {
    if (!queueSteerOffer(session, orvo)) throw new Error("This message can't be sent now from the phone");
    drive().steerQueuedMessage(session.id, message.id);
  } else {
    if (orvo || message.orvoSessionCompletion) throw new Error("This message can't be edited");
    const text = typeof params.text === "string" ? params.text.trim() : "";
    if ((!text && !message.attachments?.length) || [...text].length > MESSAGE_LIMIT) throw new Error(`Enter a message under ${MESSAGE_LIMIT.toLocaleString("en-US")} characters`);
    drive().editQueuedMessage(session.id, message.id, text);
  }
}

/** `mobile_session_command`: one phone command on this window's sessions. */
export async function mobileSessionCommand(deps: SessionCommandDeps, method: string, params: Record<string, unknown>, commandId: string): Promise<unknown> {
  if (method === "session.start") return startSession(deps, params, commandId);
  const conversationId = text(params.conversationId);
  switch (method) {
    case "conversation.send":
      return sendMessage(deps, conversationId, params, commandId);
    case "session.rename": {
      const title = text(params.title).trim();
      if (!title || [...title].length > TITLE_LIMIT) throw new Error(`Enter a title under ${TITLE_LIMIT} characters`);
      if (conversationId.startsWith("orvo:")) throw new Error("A Orvo's conversation can't be renamed");
      const session = sessionOf(deps, conversationId) ?? (await deps.loadSession(conversationId));
      if (!session) throw new Error("Session is no longer available");
      if (sessionOf(deps, conversationId)) deps.updateSession(conversationId, (s) => ({ ...s, title }));
      else deps.addSession({ ...session, title });
      await deps.saveSession(conversationId);
      return { sessionId: conversationId };
    }
    case "session.delete":
    case "session.archive": {
      const mode = method === "session.delete" ? "delete" : "archive";
      const done = mode === "delete" ? "deleted" : "archived";
      const session = conversationId.startsWith("orvo:") ? null : (sessionOf(deps, conversationId) ?? (await deps.loadSession(conversationId)));
      if (!session || isOrvoSession(session.id) || isHabitRun(session.id) || (typeof session.orchestrationLeadId === "string" && session.orchestrationLeadId !== ""))
        throw new Error(`This session can't be ${done} from the phone`);
      if (!deps.removeSession || !(await deps.removeSession(session.id, mode))) throw new Error(`Session could not be ${done}; another session operation is in progress`);
      return { sessionId: session.id };
    }
    case "session.resumeUsage":
    case "session.resumeUsageAtReset":
    case "session.terminalReturn":
    case "session.terminal":
    case "session.keepQuestionOpen":
    case "session.answerQuestion":
    case "session.queueDelete":
    case "session.queueEdit":
    case "session.queueSteer":
    case "session.queueResume":
    case "session.configure":
    case "session.cancel":
    case "session.terminalKey":
    case "session.approve": {
      const sessionId = await conversationSessionId(deps, conversationId);
      const session = sessionOf(deps, sessionId);
      if (!session) throw new Error("Session is no longer available");
      const driver = windowTurnDriver();
      if (method === "session.terminal") return { sessionId, terminal: deps.terminalScreen?.(sessionId) ?? null };
      if (method === "session.terminalReturn") {
        if (!deps.returnFromTerminal) throw new Error("Interactive Claude is not running.");
        await deps.returnFromTerminal(sessionId);
        return { sessionId };
      }
      // The usage, question, queue and approval commands need the session's working copy.
      if (session.worktreeRemoved && method !== "session.configure" && method !== "session.cancel" && method !== "session.terminalKey")
        throw new Error("Session is no longer available");
      if (method === "session.resumeUsage" || method === "session.resumeUsageAtReset") {
        await usageCommand(deps, session, method, params);
        return { sessionId };
      }
      if (method === "session.configure") {
        const choice = modelChoice(params);
        deps.updateSession(sessionId, (s) => ({
          ...s,
          ...(choice.harness && choice.model ? { harness: choice.harness, model: choice.model } : {}),
          ...(choice.modelSettings ? { modelSettings: { ...s.modelSettings, ...choice.modelSettings } } : {}),
          ...(choice.runtimeMode ? { runtimeMode: choice.runtimeMode } : {}),
        }));
        await deps.saveSession(sessionId);
        return { sessionId };
      }
      if (method === "session.keepQuestionOpen" || method === "session.answerQuestion") {
        const question = session.pendingQuestion;
        if (!question || question.requestId !== params.requestId) throw new Error("This question was already answered");
        if (method === "session.answerQuestion" && isRemotePath(session.worktreeCwd || session.cwd)) {
          // A host session's answer goes through the pane that shows it.
          const reply = questionReply(question.questions, params.reply);
          if (!remoteSessionActions().answer(session, question.requestId, reply)) throw new Error("Open this session on the desktop to answer it");
          return { sessionId };
        }
        if (!driver) throw new Error("This question was already answered");
        if (method === "session.keepQuestionOpen") driver.keepQuestionOpen(sessionId, question.requestId);
        else driver.answerQuestion(sessionId, question.requestId, questionReply(question.questions, params.reply));
        return { sessionId };
      }
      if (method.startsWith("session.queue")) {
        queueCommand(session, conversationId.startsWith("orvo:") || isOrvoSession(sessionId), method, params, driver);
        return { sessionId };
      }
      if (method === "session.cancel") {
        await driver?.stopTurn(sessionId);
        return { sessionId };
      }
      if (method === "session.terminalKey") {
        if (params.key !== "escape" && params.key !== "enter") throw new Error("Unknown key");
        await deps.sendTerminalKey?.(sessionId, params.key);
        return { sessionId };
      }
      if (params.decision !== "allow" && params.decision !== "deny") throw new Error("Choose Approve or Deny");
      const requestId = params.requestId;
      const open = typeof requestId === "number" && session.blocks.find((b) => b.approval && !b.approval.decided && b.approval.requestId === String(requestId));
      if (!open || !driver) throw new Error("This approval was already answered");
      driver.respondApproval(sessionId, String(requestId), params.decision);
      return { sessionId };
    }
    default:
      throw new Error("Unsupported mobile command");
  }
}
