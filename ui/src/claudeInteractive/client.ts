// The window's side of an interactive Claude chat: one live record per chat
// whose native Claude terminal runs in the core, launched when a turn needs
// it, polled for hook events and transcript lines, turned into chat events,
// with approvals, the native terminal's hand-over, parking and stopping.
import { invoke } from "../bridge/core";
import {
  claudeApprovalTitle,
  claudeCliEffort,
  claudeModelName,
  claudePermissionMode,
  claudeToolFields,
  newTranscriptCursor,
  taskNotificationId,
  translateClaudeTranscriptLine,
  type ClaudeTranscriptCursor,
} from "../adapters/claude/claudeStream";
import { nativeModel, newUuid, sameFolder } from "../harness/adapterKit";
import { resolveClaude } from "../harness/client";
import { errorMessage, HarnessAttentionError, NativeResumeError } from "../harness/errors";
import { answerTexts, parseAgentQuestions, type AgentQuestion } from "../harness/questions";
import type { EventSink, HarnessEvent, QuestionReply, TurnRequest } from "../harness/types";
import { hasDesktopShellFeatures } from "../lib/platform";
import { prefs } from "../lib/preferences";
import { promptMatchesSubmission, promptMatchesSubmissionLoosely } from "./matching";
import { createTerminalMirror, type Inspection, type TerminalMirror } from "./mirror";
import { changeSignal } from "./signal";
import { obj, str, type Obj } from "../harness/pick";

export const CANCELLED = "Interactive Claude launch was cancelled. No prompt was sent.";
export const DIAGNOSTICS_REVISION = "2026-10-17-no-native-suggestions";
const FAST_MS = 2_000;
const FAST_POLL_MS = 200;
const SLOW_POLL_MS = 1_500;
const PARK_CHECK_MS = 60_000;
const MAX_DIAGNOSTICS = 50;

export interface InteractiveBinding {
  nativeId: string;
  cwd: string;
  accountId?: string;
}

export interface PendingTurn {
  text: string;
  compact: boolean;
  accepted: boolean;
  sawStop: boolean;
  timer?: ReturnType<typeof setTimeout>;
  onAccepted?: () => void;
  resolve(): void;
  reject(error: Error): void;
  settled: Promise<void>;
}

export interface Diagnostics {
  revision: string;
  phase: string;
  pendingTurn: boolean;
  externalTurn: boolean;
  terminal: Inspection | null;
}

export interface LiveInteractiveSession {
  id: string;
  binding: InteractiveBinding;
  key: string;
  settingsLabel: string;
  terminal: TerminalMirror;
  stopped: boolean;
  parking: boolean;
  phase: string;
  sequence: number;
  transcript: ClaudeTranscriptCursor;
  onEvent: EventSink;
  approvals: Map<number, Obj>;
  stopping: number;
  lastActivity: number;
  fastUntil: number;
  polling: boolean;
  wake: boolean;
  timer?: ReturnType<typeof setTimeout>;
  background: Set<string>;
  uncertainBackground: boolean;
  shownBackground: Map<string, string>;
  shownBackgroundKey: string;
  seenMessages: Set<string>;
  errorMessages: Set<string>;
  lastParkCheck: number;
  pending?: PendingTurn;
  external?: string;
  fault?: string;
  terminalExited?: boolean;
  continuation?: string;
  stopText?: string;
  lastReply: string[];
  lastBlocked?: Diagnostics;
  /** Tool use ids of the latest "PreToolUse" reports by tool and input: a permission request names none. */
  toolUses: Map<string, string>;
}

export interface StoredDiagnostics {
  status: string;
  current: Diagnostics;
  lastBlocked?: Diagnostics;
}

// ---- module tables --------------------------------------------------------

const live = new Map<string, LiveInteractiveSession>();
const stoppedDiagnostics = new Map<string, StoredDiagnostics>();
const bindings = new Map<string, InteractiveBinding>();
const generations = new Map<string, number>();
const parks = new Map<string, Promise<boolean>>();
const interactiveSessions = new Set<string>();
const statusSignal = changeSignal();
const statusChanged = (): void => statusSignal.notify();
export const subscribeInteractiveStatus = statusSignal.subscribe;
export const interactiveStatusVersion = statusSignal.version;

export const liveInteractiveSession = (id: string): LiveInteractiveSession | undefined => live.get(id);
export const isInteractiveLive = (id: string): boolean => live.has(id);
export const hasInteractiveRecord = (id: string): boolean => live.has(id) || stoppedDiagnostics.has(id);
export const interactiveExternalTurn = (id: string): string | undefined => live.get(id)?.external;
export const interactiveBinding = (id: string): InteractiveBinding | undefined => bindings.get(id);
export const launchGeneration = (id: string): number => generations.get(id) ?? 0;
export const isMarkedInteractive = (id: string): boolean => interactiveSessions.has(id);
export const markInteractive = (id: string, on: boolean): void => void (on ? interactiveSessions.add(id) : interactiveSessions.delete(id));

export function bindInteractive(id: string, binding: InteractiveBinding): void {
  bindings.set(id, binding);
}

function raiseGeneration(id: string): void {
  generations.set(id, launchGeneration(id) + 1);
}

export function checkGeneration(id: string, generation: number): void {
  if (launchGeneration(id) !== generation) throw new Error(CANCELLED);
}

// ---- preferences ----------------------------------------------------------

export const interactiveIdleMinutes = (): number => prefs.interactiveIdleMinutes.load();
export const setInteractiveIdleMinutes = (minutes: number): void => prefs.interactiveIdleMinutes.save(minutes);
export const interactiveFolderTrust = (): boolean => prefs.interactiveFolderTrust.load();
export const setInteractiveFolderTrust = (on: boolean): void => prefs.interactiveFolderTrust.save(on);

// ---- events ---------------------------------------------------------------

const UNWRAPPED = new Set(["externalTurn.started", "externalTurn.finished", "background.updated"]);

export function emit(record: LiveInteractiveSession, event: HarnessEvent): void {
  if (record.stopped && event.type !== "session.ended") return;
  if (record.external && !UNWRAPPED.has(event.type)) record.onEvent({ type: "externalTurn.event", turnId: record.external, event });
  else record.onEvent(event);
}

export function diagnosticsOf(record: LiveInteractiveSession): Diagnostics {
  return {
    revision: DIAGNOSTICS_REVISION,
    phase: record.phase,
    pendingTurn: !!record.pending,
    externalTurn: !!record.external,
    terminal: record.terminal.stopped && record.stopped ? null : record.terminal.inspect(),
  };
}

export function interactiveStatus(id: string): StoredDiagnostics | undefined {
  const record = live.get(id);
  if (record) return { status: record.terminal.stopped ? "exited" : "live", current: diagnosticsOf(record), lastBlocked: record.lastBlocked };
  return stoppedDiagnostics.get(id);
}

// ---- settings -------------------------------------------------------------

interface LaunchSettings {
  cwd: string;
  account: string;
  model: string;
  effort?: string;
  fast: boolean;
  context?: string;
  thinkingDisplay: string;
  permissionMode: string;
  plan: boolean;
  rawEffort?: string;
  thinking: boolean;
}

function launchSettings(turn: TurnRequest): LaunchSettings {
  const s = turn.modelSettings ?? {};
  const model = nativeModel(turn.model, "claude") ?? "default";
  const rawEffort = s.effort ?? s.reasoningEffort;
  const display = s.claudeThinkingDisplay;
  return {
    cwd: turn.cwd,
    account: turn.providerAccountId || "default",
    model,
    effort: claudeCliEffort(rawEffort, model),
    rawEffort,
    fast: s.fast === "true",
    context: s.context,
    thinking: s.thinking === "true",
    thinkingDisplay: display === "highlights" || display === "omitted" ? display : "summarized",
    permissionMode: claudePermissionMode({ planning: turn.intent === "plan", runtimeMode: String(turn.runtimeMode ?? "supervised") }),
    plan: turn.intent === "plan",
  };
}

function settingsKey(s: LaunchSettings): string {
  return JSON.stringify([s.cwd, s.account, s.model, s.effort ?? null, s.fast, s.context ?? null, s.thinkingDisplay, s.permissionMode, s.plan]);
}

/** The settings a turn would launch Claude with, as the record's `key` holds them. */
export const launchKey = (turn: TurnRequest): string => settingsKey(launchSettings(turn));

function settingsLabel(s: LaunchSettings): string {
  const model = s.model.replace(/^[a-z]+:/, "");
  const parts = [model, s.rawEffort].filter((p): p is string => !!p);
  return parts.length ? parts.join(" · ") : "its current settings";
}

function cutLabel(label: string): string {
  return [...label].length > 60 ? [...label].slice(0, 59).join("") + "…" : label;
}

export function backgroundText(record: LiveInteractiveSession): string {
  const labels = [...record.shownBackground.values()].map(cutLabel);
  if (!labels.length) return "Claude still has work running in the background,";
  if (labels.length === 1) return `Claude is still running a background task (${labels[0]}),`;
  return `Claude is still running ${labels.length} background tasks (${labels.join(", ")}),`;
}

// ---- ensuring a live session ---------------------------------------------

export interface LaunchPrompt {
  submissionId: string;
  text: string;
  pending: PendingTurn;
}

export function makePendingTurn(textValue: string, compact: boolean, onAccepted?: () => void): PendingTurn {
  let resolve!: () => void;
  let reject!: (e: Error) => void;
  const settled = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  settled.catch(() => undefined);
  return { text: textValue, compact, accepted: false, sawStop: false, onAccepted, resolve, reject, settled };
}

function isIdleForRestart(r: LiveInteractiveSession): boolean {
  return !r.pending && !r.external && r.approvals.size === 0 && r.phase === "ready" && !r.terminal.owner && r.terminal.ready;
}

export async function ensureInteractiveSession(turn: TurnRequest, generation: number, prompt?: LaunchPrompt): Promise<{ live: LiveInteractiveSession; launched: boolean }> {
  const id = turn.sessionId;
  const park = parks.get(id);
  if (park) await park.catch(() => false);
  checkGeneration(id, generation);
  const wanted = launchSettings(turn);
  const key = settingsKey(wanted);
  let record = live.get(id);
  if (record && record.key !== key) {
    const idle = isIdleForRestart(record);
    const busyBackground = record.background.size > 0 || record.uncertainBackground;
    const sameHome = sameFolder(record.binding.cwd, wanted.cwd) && (record.binding.accountId ?? "default") === wanted.account;
    if (idle && busyBackground && sameHome) {
      emit({ ...record, onEvent: turn.onEvent } as LiveInteractiveSession, {
        type: "status",
        text: `${backgroundText(record)} so this message was sent with the settings it is running on (${record.settingsLabel}). Your new model, effort or permission settings apply to the first message after it finishes.`,
      });
      record.onEvent = turn.onEvent;
      return { live: record, launched: false };
    }
    if (!idle || busyBackground) {
      throw new HarnessAttentionError(
        busyBackground
          ? `${backgroundText(record)} and changing the project or account restarts Claude, which would end it. Wait for it to finish, or stop it first. No prompt was sent.`
          : "Claude is still busy (a reply, a question or the native terminal), and changing the model, effort or permissions restarts it. Wait until it is idle, or send without changing them. No prompt was sent.",
      );
    }
    await stopInteractiveSession(id, true);
    checkGeneration(id, generation);
    record = undefined;
  }
  if (record && record.terminal.stopped) {
    await stopInteractiveSession(id, true);
    checkGeneration(id, generation);
    record = undefined;
  }
  if (record) {
    record.onEvent = turn.onEvent;
    return { live: record, launched: false };
  }
  // A reloaded window finds the Claude the core still runs for this chat.
  const found = await reattachInteractiveChat(turn);
  checkGeneration(id, generation);
  if (found) {
    found.onEvent = turn.onEvent;
    return { live: found, launched: false };
  }
  return launch(turn, generation, wanted, key, prompt);
}

/** A fresh record of a launching session: phase "starting", polling fast for its first seconds. */
export function newLiveRecord(fields: Pick<LiveInteractiveSession, "id" | "binding" | "key" | "settingsLabel" | "terminal" | "onEvent" | "pending">): LiveInteractiveSession {
  const now = Date.now();
  return {
    ...fields,
    stopped: false,
    parking: false,
    phase: "starting",
    sequence: 0,
    transcript: newTranscriptCursor(),
    approvals: new Map(),
    stopping: 0,
    lastActivity: now,
    fastUntil: now + FAST_MS,
    polling: false,
    wake: false,
    background: new Set(),
    uncertainBackground: false,
    shownBackground: new Map(),
    shownBackgroundKey: "",
    seenMessages: new Set(),
    errorMessages: new Set(),
    lastParkCheck: 0,
    lastReply: [],
    toolUses: new Map(),
  };
}

/** What a record's native terminal ending means: a fault, unless the record was stopped or parked. */
function terminalExitHandler(recordOf: () => LiveInteractiveSession | undefined): (code: number | null) => void {
  return (code) => {
    const record = recordOf();
    if (!record || record.stopped || record.parking) return;
    record.terminalExited = true;
    faultSession(record, `Claude's native terminal exited${code !== null ? ` (code ${code})` : ""}. Check the Claude installation and sign-in before starting another turn.`);
  };
}

const terminalRunning = (id: string): Promise<boolean> =>
  invoke("pty_status", { id: `claude-interactive:${id}` }).then(
    () => true,
    () => false,
  );

/** Asks the core about the session without taking any of its events: an error when it runs no interactive Claude for it. */
const probeCore = (sessionId: string) => invoke<PollReply>("claude_interactive_poll", { sessionId, after: Number.MAX_SAFE_INTEGER });

/**
 * A chat whose Claude the core still runs while this window holds no record
 * of it (the window was reloaded): a record over the running terminal that
 * takes the hook events from now on, delivers the transcript lines written
 * since the last poll and answers, stops and sends as a launched one does.
 * Null when the core runs no interactive Claude for the session.
 */
export async function reattachInteractiveSession(
  id: string,
  fields: Pick<LiveInteractiveSession, "binding" | "key" | "settingsLabel" | "onEvent">,
): Promise<LiveInteractiveSession | null> {
  const known = live.get(id);
  if (known) return known;
  let reply: PollReply;
  try {
    reply = await probeCore(id);
  } catch {
    return null;
  }
  // A record whose terminal is gone (the page that started it took it along) is cleared, and a new Claude starts.
  if (!(await terminalRunning(id))) {
    await invoke("claude_interactive_stop", { sessionId: id }).catch(() => undefined);
    return null;
  }
  const raced = live.get(id);
  if (raced) return raced;
  let record: LiveInteractiveSession | undefined;
  const terminal = await createTerminalMirror(id, terminalExitHandler(() => record));
  record = newLiveRecord({ id, ...fields, terminal, pending: undefined });
  record.phase = reply.phase;
  record.sequence = reply.sequence;
  terminal.markStarted();
  live.set(id, record);
  stoppedDiagnostics.delete(id);
  if (fields.binding.nativeId) bindings.set(id, fields.binding);
  statusChanged();
  for (const line of reply.lines) takeTranscriptLine(record, line);
  schedulePoll(record, 0);
  return record;
}

/** The same for a chat as its next turn would launch it: its settings, its native conversation and its events' sink. */
export function reattachInteractiveChat(turn: TurnRequest): Promise<LiveInteractiveSession | null> {
  const wanted = launchSettings(turn);
  const binding: InteractiveBinding = {
    nativeId: turn.nativeResume?.providerSessionId ?? bindings.get(turn.sessionId)?.nativeId ?? "",
    cwd: wanted.cwd,
    accountId: wanted.account === "default" ? undefined : wanted.account,
  };
  return reattachInteractiveSession(turn.sessionId, { binding, key: settingsKey(wanted), settingsLabel: settingsLabel(wanted), onEvent: turn.onEvent });
}

/** Stops the interactive Claude the core runs for a session this window holds no record of; false when it runs none. */
export async function stopUnrecordedInteractiveSession(id: string): Promise<boolean> {
  if (live.has(id)) return false;
  try {
    await probeCore(id);
  } catch {
    return false;
  }
  await stopInteractiveSession(id);
  return true;
}

async function launch(turn: TurnRequest, generation: number, wanted: LaunchSettings, key: string, prompt?: LaunchPrompt): Promise<{ live: LiveInteractiveSession; launched: boolean }> {
  const id = turn.sessionId;
  if (!hasDesktopShellFeatures) throw new Error("Claude Interactive currently requires the local desktop app. Use Structured for remote hosts.");
  const stored = bindings.get(id);
  if (stored && (!sameFolder(stored.cwd, wanted.cwd) || (stored.accountId ?? "default") !== wanted.account)) {
    throw new NativeResumeError("Interactive Claude is bound to a different project or account.");
  }
  const resumeId = turn.nativeResume?.providerSessionId;
  if (stored && resumeId && stored.nativeId !== resumeId) throw new NativeResumeError("Native Claude session identity changed.");
  const nativeId = turn.fork ? newUuid() : resumeId ?? stored?.nativeId ?? newUuid();
  const binary = await resolveClaude();
  checkGeneration(id, generation);
  let record: LiveInteractiveSession | undefined;
  const terminal = await createTerminalMirror(id, terminalExitHandler(() => record));
  record = newLiveRecord({
    id,
    binding: { nativeId, cwd: wanted.cwd, accountId: wanted.account === "default" ? undefined : wanted.account },
    key,
    settingsLabel: settingsLabel(wanted),
    terminal,
    onEvent: turn.onEvent,
    pending: prompt?.pending,
  });
  live.set(id, record);
  stoppedDiagnostics.delete(id);
  statusChanged();
  try {
    if (wanted.rawEffort === "ultracode" || wanted.rawEffort === "ultrathink" || wanted.thinking) {
      throw new Error("Configure Ultracode, Ultrathink or legacy Thinking in the native terminal; GUI interactive launch supports standard effort levels.");
    }
    const input: Obj = {
      sessionId: id,
      nativeId,
      resume: !turn.fork && (!!stored || !!resumeId),
      cwd: wanted.cwd,
      binary,
      model: claudeModelName(wanted.model, wanted.context),
      fast: wanted.fast,
      thinkingDisplay: wanted.thinkingDisplay,
      permissionMode: wanted.permissionMode,
      trustFolder: interactiveFolderTrust(),
    };
    if (turn.fork) input.fork = { sourceProviderSessionId: turn.fork.sourceProviderSessionId };
    if (wanted.account !== "default") input.accountId = wanted.account;
    if (wanted.effort) input.effort = wanted.effort;
    if (prompt) input.prompt = { submissionId: prompt.submissionId, text: prompt.text };
    await invoke("claude_interactive_start", { input });
    checkGeneration(id, generation);
    terminal.markStarted();
    emit(record, { type: "session.started" });
    emit(record, { type: "diagnostic.lifecycle", operation: "transport", identity: nativeId, state: "interactive-pty-cli" });
    schedulePoll(record, 0);
    return { live: record, launched: !!prompt };
  } catch (error) {
    if (live.get(id) === record) await stopInteractiveSession(id, false).catch(() => undefined);
    else raiseGeneration(id);
    throw error;
  }
}

// ---- polling ----------------------------------------------------------------

interface PollReply {
  phase: string;
  terminalOwner: boolean;
  sequence: number;
  events: Obj[];
  lines: string[];
  more: boolean;
}

function schedulePoll(record: LiveInteractiveSession, delay: number): void {
  if (record.timer) clearTimeout(record.timer);
  record.timer = setTimeout(() => {
    record.timer = undefined;
    void pollInteractiveSession(record);
  }, delay);
}

export function nudge(record: LiveInteractiveSession): void {
  const now = Date.now();
  record.lastActivity = now;
  record.fastUntil = now + FAST_MS;
  if (record.stopped) return;
  if (record.polling) record.wake = true;
  else schedulePoll(record, 0);
}

function contentText(content: unknown): string {
  if (typeof content === "string") return content;
  if (!Array.isArray(content)) return "";
  return content.map((c) => (obj(c)?.type === "text" ? str(obj(c)?.text) : "")).filter(Boolean).join("\n");
}

function textParts(content: unknown): string[] {
  if (!Array.isArray(content)) return typeof content === "string" ? [content] : [];
  return content.map((c) => (obj(c)?.type === "text" ? str(obj(c)?.text) : "")).filter(Boolean);
}

export async function pollInteractiveSession(record: LiveInteractiveSession): Promise<void> {
  if (record.stopped || record.polling) return;
  record.polling = true;
  record.wake = false;
  let reply: PollReply | undefined;
  try {
    reply = await invoke<PollReply>("claude_interactive_poll", { sessionId: record.id, after: record.sequence });
    if (record.stopped) return;
    record.phase = reply.phase;
    if (reply.events.length || reply.lines.length) {
      record.lastActivity = Date.now();
      record.fastUntil = Date.now() + FAST_MS;
    }
    for (const event of reply.events) applyHookEvent(record, event);
    for (const line of reply.lines) takeTranscriptLine(record, line);
    record.sequence = reply.sequence;
    if (record.stopping > 0 && !reply.more) {
      record.stopping = reply.lines.length ? 1 : record.stopping + 1;
      const turnSawStop = record.pending ? record.pending.sawStop : !!record.external;
      const replyText = [record.lastReply.join(""), record.lastReply.join("\n")].map((t) => t.trim());
      const matches = record.pending?.compact || !record.stopText || replyText.includes(record.stopText);
      if (record.stopping >= 3 && record.phase === "ready" && turnSawStop && matches) {
        record.stopping = 0;
        finishTurn(record);
      }
    }
  } catch (error) {
    record.polling = false;
    if (!record.stopped) faultSession(record, `Interactive observation stopped: ${errorMessage(error)}. Use the native terminal or stop this session.`);
    return;
  }
  record.polling = false;
  if (record.stopped) return;
  const now = Date.now();
  if (isInteractiveIdle(record.id) && now - record.lastParkCheck > PARK_CHECK_MS && now - record.lastActivity >= interactiveIdleMinutes() * 60_000) {
    record.lastParkCheck = now;
    const parked = await parkInteractiveSession(record.id).catch(() => false);
    if (parked) return;
  }
  if (record.stopped) return;
  const fast = record.wake || reply.more || !!record.pending || !!record.external || record.stopping > 0 || record.approvals.size > 0 || record.background.size > 0 || record.phase !== "ready" || now < record.fastUntil;
  schedulePoll(record, fast ? FAST_POLL_MS : SLOW_POLL_MS);
}

function takeTranscriptLine(record: LiveInteractiveSession, line: string): void {
  let parsed: Obj | undefined;
  try {
    parsed = obj(JSON.parse(line));
  } catch {
    parsed = undefined;
  }
  const message = obj(parsed?.message);
  const uuid = str(parsed?.uuid);
  const side = parsed?.isSidechain === true;
  if (parsed?.type === "user" && record.continuation) {
    const id = taskNotificationId(contentText(message?.content));
    if (id === record.continuation) {
      if (record.pending?.accepted) finishTurn(record);
      record.background.delete(`task:${id}`);
      refreshBackground(record);
      record.continuation = undefined;
      record.transcript = newTranscriptCursor();
    }
  }
  if (parsed?.type === "assistant" && !side) {
    if (parsed.isApiErrorMessage === true && !record.pending && !record.external) {
      if (uuid && !record.errorMessages.has(uuid)) {
        record.errorMessages.add(uuid);
        const messageText = textParts(message?.content).join("\n").trim();
        if (messageText) emit(record, { type: "session.error", message: messageText });
      }
      return;
    }
    if (uuid && !record.seenMessages.has(uuid)) {
      record.seenMessages.add(uuid);
      if (!record.pending && !record.external) {
        record.external = `interactive:${record.binding.nativeId}:${uuid}`;
        emit(record, { type: "externalTurn.started", turnId: record.external, text: "", nativeId: record.binding.nativeId });
      }
    }
    record.lastReply = textParts(message?.content);
  }
  for (const event of translateClaudeTranscriptLine(line, record.transcript)) emit(record, event);
}

// ---- hook reactions --------------------------------------------------------

function label(value: unknown, earlier?: string): string {
  const first = str(value).trim().split("\n")[0]?.slice(0, 120);
  return first || earlier || "Background task";
}

export function refreshBackground(record: LiveInteractiveSession): void {
  for (const key of [...record.shownBackground.keys()]) if (!record.background.has(key)) record.shownBackground.delete(key);
  const labels = [...record.shownBackground.values()];
  const joined = labels.join("\n");
  if (joined === record.shownBackgroundKey) return;
  record.shownBackgroundKey = joined;
  record.onEvent({ type: "background.updated", tasks: labels });
}

function trackBackground(record: LiveInteractiveSession, e: Obj): void {
  const name = str(e.hook_event_name);
  const agent = str(e.agent_id);
  const task = str(e.task_id);
  const add = (key: string, value?: unknown) => {
    record.background.add(key);
    record.shownBackground.set(key, label(value, record.shownBackground.get(key)));
  };
  if (name === "SubagentStart" && agent) add(`agent:${agent}`, e.agent_type ?? e.description);
  else if (name === "SubagentStop" && agent) record.background.delete(`agent:${agent}`);
  else if (name === "TaskCreated" && task) add(`task:${task}`, e.description ?? e.subject);
  else if (name === "TaskCompleted" && task) record.background.delete(`task:${task}`);
  else if (name === "PreToolUse" && obj(e.tool_input)?.run_in_background === true) record.uncertainBackground = true;
  else if (name === "PostToolUse") {
    const id = obj(e.tool_response)?.backgroundTaskId;
    const input = obj(e.tool_input);
    if (typeof id === "string" && id) add(`task:${id}`, input?.description ?? input?.command);
  } else if (name === "Stop" && !agent) {
    if (Array.isArray(e.background_tasks) && Array.isArray(e.session_crons)) {
      for (const key of [...record.background]) if (key.startsWith("task:")) record.background.delete(key);
      record.uncertainBackground = e.session_crons.length > 0;
      for (const raw of e.background_tasks) {
        const t = obj(raw);
        if (!t || typeof t.id !== "string" || typeof t.status !== "string") {
          record.uncertainBackground = true;
          continue;
        }
        if (!["completed", "failed", "killed", "stopped"].includes(t.status)) add(`task:${t.id}`, t.description);
      }
    } else {
      record.uncertainBackground = true;
    }
  }
}

function finishExternal(record: LiveInteractiveSession): void {
  if (!record.external) return;
  const turnId = record.external;
  record.external = undefined;
  record.onEvent({ type: "externalTurn.finished", turnId });
}

function clearPendingTimer(record: LiveInteractiveSession): void {
  if (record.pending?.timer) clearTimeout(record.pending.timer);
  if (record.pending) record.pending.timer = undefined;
}

export function acceptPending(record: LiveInteractiveSession, bridgeId?: unknown): void {
  const pending = record.pending;
  if (!pending || pending.accepted) return;
  pending.accepted = true;
  clearPendingTimer(record);
  pending.onAccepted?.();
  if (bridgeId !== undefined) emit(record, { type: "turn.started", providerTurnId: String(bridgeId) });
}

export function applyHookEvent(record: LiveInteractiveSession, e: Obj): void {
  trackBackground(record, e);
  refreshBackground(record);
  const name = str(e.hook_event_name);
  if (typeof e.agent_id === "string" && e.agent_id && name !== "PermissionRequest") return;
  const bridgeId = e.bridgeId;
  switch (name) {
    case "UserPromptSubmit": {
      const prompt = e.prompt;
      const notified = taskNotificationId(str(prompt));
      if (notified && record.background.has(`task:${notified}`) && str(prompt) !== record.pending?.text) {
        record.continuation = notified;
        return;
      }
      finishExternal(record);
      if (!bindings.has(record.id)) {
        bindings.set(record.id, record.binding);
        emit(record, { type: "session.providerBound", providerSessionId: record.binding.nativeId });
      }
      record.stopping = 0;
      record.transcript = newTranscriptCursor();
      record.stopText = undefined;
      record.lastReply = [];
      const pending = record.pending;
      if (pending && (promptMatchesSubmission(pending.text, prompt) || promptMatchesSubmissionLoosely(pending.text, prompt))) {
        acceptPending(record, bridgeId);
      } else {
        if (pending) failPending(record, new HarnessAttentionError("The CLI accepted different input. Review the terminal before resending."));
        record.external = `interactive:${record.binding.nativeId}:${String(bridgeId)}`;
        record.onEvent({ type: "externalTurn.started", turnId: record.external, text: str(prompt), nativeId: record.binding.nativeId });
      }
      return;
    }
    case "PermissionRequest":
    case "PreToolUse": {
      const tool = str(e.tool_name) || "Claude tool";
      const question = tool === "AskUserQuestion";
      const useKey = `${tool}\n${JSON.stringify(e.tool_input ?? null)}`;
      if (name === "PreToolUse" && str(e.tool_use_id)) {
        record.toolUses.delete(useKey);
        record.toolUses.set(useKey, str(e.tool_use_id));
        if (record.toolUses.size > 50) record.toolUses.delete(record.toolUses.keys().next().value as string);
      }
      if (name === "PreToolUse" && !question) return;
      const callId = str(e.tool_use_id) || record.toolUses.get(useKey) || "";
      if (typeof bridgeId === "number") {
        record.approvals.set(bridgeId, e);
        const input = obj(e.tool_input) ?? {};
        const questions: AgentQuestion[] = question ? parseAgentQuestions(input) : [];
        if (question && questions.length) {
          emit(record, { type: "question.asked", requestId: String(bridgeId), questions, title: "Claude Code question" });
        } else {
          const f = claudeToolFields(tool, input);
          emit(record, { type: "approval.requested", requestId: String(bridgeId), title: claudeApprovalTitle(tool, input), kind: f.kind, ...(callId ? { callId } : {}), ...(f.preview ? { preview: f.preview } : {}) });
        }
      }
      if (name === "PreToolUse") emit(record, { type: "status", text: "Claude has a question. Answer in the native terminal if no form appears." });
      return;
    }
    case "Notification": {
      const message = str(e.message);
      if (e.notification_type === "idle_prompt" || /^claude is waiting for your input[.!]?$/i.test(message.trim())) return;
      emit(record, { type: "status", text: message || "Claude needs attention in the terminal" });
      return;
    }
    case "BridgePermissionResolved": {
      const id = e.request_id;
      if (typeof id !== "number" || !record.approvals.has(id)) return;
      const request = record.approvals.get(id)!;
      record.approvals.delete(id);
      const isQuestion = str(request.tool_name) === "AskUserQuestion";
      emit(record, { type: isQuestion ? "question.resolved" : "approval.resolved", requestId: String(id), decision: "cancelled" });
      return;
    }
    case "PreCompact":
      if (record.pending?.compact) acceptPending(record, bridgeId);
      else emit(record, { type: "status", key: "claude-compaction", text: "Compacting context…" });
      return;
    case "PostCompact":
      if (record.pending?.compact) {
        sawStop(record, e);
        return;
      }
      emit(record, { type: "status", key: "claude-compaction", text: "Compacted context" });
      emit(record, { type: "context.stale" });
      return;
    case "Stop":
      sawStop(record, e);
      return;
    case "StopFailure":
      failTurn(record, `Claude stopped with an error: ${str(e.error) || "review the native terminal"}`);
      return;
    case "SessionEnd":
      if (record.pending) failPending(record, new HarnessAttentionError("Claude ended the interactive session. Review its terminal before retrying."));
      emit(record, { type: "session.ended" });
      finishExternal(record);
      record.background.clear();
      refreshBackground(record);
      return;
  }
}

function sawStop(record: LiveInteractiveSession, e: Obj): void {
  record.stopping = 1;
  if (record.pending) record.pending.sawStop = true;
  const last = str(e.last_assistant_message).trim();
  if (last) record.stopText = last;
}

// ---- turn outcomes ---------------------------------------------------------

function failPending(record: LiveInteractiveSession, error: Error): void {
  const pending = record.pending;
  if (!pending) return;
  clearPendingTimer(record);
  record.pending = undefined;
  pending.reject(error);
}

export function finishTurn(record: LiveInteractiveSession): void {
  const pending = record.pending;
  if (pending && !pending.accepted) {
    faultSession(record, "Claude stopped without confirming this prompt. Review its terminal before resending.");
    return;
  }
  emit(record, { type: "message.completed" });
  emit(record, { type: "reasoning.completed" });
  finishExternal(record);
  if (pending) {
    clearPendingTimer(record);
    record.pending = undefined;
    pending.resolve();
  }
}

function failTurn(record: LiveInteractiveSession, message: string): void {
  if (record.pending && !record.pending.accepted) return;
  record.stopping = 0;
  if (record.pending) failPending(record, new HarnessAttentionError(message));
  else emit(record, { type: "session.error", message });
  finishExternal(record);
}

export function faultSession(record: LiveInteractiveSession, fault?: string): void {
  const message = fault || "Interactive Claude needs attention.";
  record.fault = message;
  record.terminal.owner = true;
  clearPendingTimer(record);
  if (record.pending) failPending(record, record.terminalExited ? new Error(message) : new HarnessAttentionError(message));
  else emit(record, { type: "session.error", message });
  finishExternal(record);
  statusChanged();
}

// ---- approvals -------------------------------------------------------------

export type InteractiveBehavior = "allow" | "deny" | "terminal";

export async function replyInteractiveApproval(sessionId: string, requestId: number, behavior: InteractiveBehavior, answer?: QuestionReply): Promise<void> {
  const record = live.get(sessionId);
  const request = record?.approvals.get(requestId);
  if (record && !request && !answer) return replyUnseenApproval(record, requestId, behavior);
  if (!record || !request) return;
  nudge(record);
  const isQuestion = str(request.tool_name) === "AskUserQuestion";
  const skipped = answer?.kind === "skipped";
  const args: { sessionId: string; requestId: number; behavior: string; updatedInput?: unknown } = { sessionId, requestId, behavior: skipped ? "deny" : behavior };
  if (answer?.kind === "answered") {
    const input = obj(request.tool_input) ?? {};
    const answers: Record<string, string> = {};
    for (const q of parseAgentQuestions(input)) {
      const texts = answerTexts(q, answer);
      if (texts.length) answers[q.prompt] = texts.join(", ");
    }
    args.updatedInput = { questions: input.questions, answers };
  }
  try {
    await invoke("claude_interactive_reply", args);
  } catch (error) {
    emit(record, { type: "status", text: `Approval reply failed: ${errorMessage(error)}. Review the native terminal.` });
    return;
  }
  record.approvals.delete(requestId);
  if (isQuestion) emit(record, { type: "question.resolved", requestId: String(requestId), decision: skipped ? "skipped" : "answered" });
  else emit(record, { type: "approval.resolved", requestId: String(requestId), decision: behavior === "terminal" ? "cancelled" : behavior });
}

/**
 * A permission request asked before this window took the chat back (it was
 * reloaded): its card is in the transcript, its request only in the core,
 * which refuses a reply to a request that is no longer open.
 */
async function replyUnseenApproval(record: LiveInteractiveSession, requestId: number, behavior: InteractiveBehavior): Promise<void> {
  nudge(record);
  try {
    await invoke("claude_interactive_reply", { sessionId: record.id, requestId, behavior });
  } catch (error) {
    emit(record, { type: "status", text: `Approval reply failed: ${errorMessage(error)}. Review the native terminal.` });
    return;
  }
  emit(record, { type: "approval.resolved", requestId: String(requestId), decision: behavior === "terminal" ? "cancelled" : behavior });
}

// ---- native terminal control ------------------------------------------------

export function useNativeTerminal(sessionId: string): void {
  const record = live.get(sessionId);
  if (!record) return;
  record.terminal.owner = true;
  for (const id of [...record.approvals.keys()]) void replyInteractiveApproval(sessionId, id, "terminal");
}

export async function returnToChat(sessionId: string): Promise<void> {
  const record = live.get(sessionId);
  if (!record || record.stopped) throw new Error("Interactive Claude is not running.");
  if (record.pending || record.terminal.writing || (!record.fault && (record.external || record.phase !== "ready"))) {
    throw new Error("Wait for the native conversation to finish before returning to chat.");
  }
  await record.terminal.reclaim();
  record.phase = "ready";
  record.fault = undefined;
  nudge(record);
  statusChanged();
}

// ---- idle, park, stop, forget ----------------------------------------------

export function isInteractiveIdle(sessionId: string): boolean {
  const r = live.get(sessionId);
  return !!r && !r.stopped && !r.fault && !r.pending && !r.external && !r.stopping && r.phase === "ready" && r.approvals.size === 0 && r.background.size === 0 && !r.uncertainBackground && !r.terminal.owner && r.terminal.ready;
}

function dropRecord(record: LiveInteractiveSession): void {
  if (record.timer) clearTimeout(record.timer);
  record.timer = undefined;
  if (live.get(record.id) === record) live.delete(record.id);
  record.terminal.dispose();
  statusChanged();
}

export function parkInteractiveSession(sessionId: string, minutes = interactiveIdleMinutes(), explicitIdleStop = false): Promise<boolean> {
  const running = parks.get(sessionId);
  if (running) return running;
  const run = (async () => {
    const record = live.get(sessionId);
    if (!record || !isInteractiveIdle(sessionId) || Date.now() - record.lastActivity < minutes * 60_000) return false;
    record.parking = true;
    let parked = false;
    try {
      parked = await invoke<boolean>("claude_interactive_park", { sessionId, after: record.sequence, minutes, explicitIdleStop });
    } finally {
      record.parking = parked;
    }
    if (parked) {
      record.stopped = true;
      dropRecord(record);
    }
    return parked;
  })().finally(() => parks.delete(sessionId));
  parks.set(sessionId, run);
  return run;
}

export async function stopInteractiveSession(sessionId: string, keepGeneration = false): Promise<void> {
  if (!keepGeneration) raiseGeneration(sessionId);
  const record = live.get(sessionId);
  if (record) {
    record.background.clear();
    refreshBackground(record);
    record.stopped = true;
    if (record.timer) clearTimeout(record.timer);
    finishExternal(record);
    failPending(record, new Error("Interactive Claude stopped. Review any unconfirmed prompt before resending."));
  }
  try {
    await invoke("claude_interactive_stop", { sessionId });
  } finally {
    if (record) {
      record.phase = "stopped";
      record.terminal.markStopped();
      stoppedDiagnostics.delete(sessionId);
      stoppedDiagnostics.set(sessionId, { status: "stopped", current: diagnosticsOf(record), lastBlocked: record.lastBlocked });
      while (stoppedDiagnostics.size > MAX_DIAGNOSTICS) stoppedDiagnostics.delete(stoppedDiagnostics.keys().next().value as string);
      dropRecord(record);
    }
  }
}

export async function forgetInteractiveSession(sessionId: string): Promise<void> {
  raiseGeneration(sessionId);
  if (live.has(sessionId)) await stopInteractiveSession(sessionId, true);
  bindings.delete(sessionId);
  stoppedDiagnostics.delete(sessionId);
  statusChanged();
}

/** Clears every table (tests). */
export function resetInteractiveClientForTests(): void {
  for (const record of live.values()) {
    if (record.timer) clearTimeout(record.timer);
    record.terminal.dispose();
  }
  live.clear();
  stoppedDiagnostics.clear();
  bindings.clear();
  generations.clear();
  parks.clear();
  interactiveSessions.clear();
}

/** Registers a record built elsewhere (tests drive the reactions on real emulators). */
export function registerLiveForTests(record: LiveInteractiveSession): void {
  live.set(record.id, record);
}
