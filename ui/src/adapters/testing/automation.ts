// What the page offers WebDriver automation: end-to-end tests run a chat
// turn through the registered adapters, the harness channels of the real
// core and the agent tool itself, and read back the harness events and the
// transcript blocks the reducer made of them. Loaded only into a page that
// automation controls.
import { applyHarnessEvent, finishTurn, startTurn, type ChatState, type TranscriptBlock } from "../../transcript/reducer";
import {
  checkHarnessVersion,
  dispatchApproval,
  dispatchCancel,
  dispatchCommitMessage,
  dispatchHelperPrompt,
  dispatchTextPrompt,
  refreshHarnessCatalogs,
  dispatchQuestionReply,
  dispatchStop,
  dispatchTurn,
  requireHarnessAdapter,
} from "../../harness/client";
import type { AgentQuestion } from "../../harness/questions";
import { errorMessage } from "../../harness/errors";
import { defaultModelId, modelsFor, type ModelRecord } from "../../harness/modelRegistry";
import type { ApprovalDecision, HarnessEvent, TurnRequest } from "../../harness/types";

export interface AutomationTurn {
  harness: string;
  sessionId: string;
  cwd: string;
  text: string;
  model?: string;
  runtimeMode?: string;
  modelSettings?: Record<string, string>;
  // "client" goes through dispatchTurn (turn authorisation included);
  // "adapter" calls the adapter's sendTurn directly.
  route?: "client" | "adapter";
  // Asks the turn's authorisation for app access (route "client").
  appAccess?: boolean;
  // Answers each approval request as it comes; "cancel" cancels the turn
  // instead.
  approve?: ApprovalDecision | "cancel";
  // Answers each question with the first option of each of its parts.
  answerFirstOptions?: boolean;
  // The tool's own conversation this turn continues.
  nativeResume?: { providerSessionId: string };
  providerAccountId?: string;
}

export interface AutomationTurnResult {
  events: HarnessEvent[];
  blocks: TranscriptBlock[];
  error?: string;
}

export interface HarnessAutomation {
  runTurn(turn: AutomationTurn): Promise<AutomationTurnResult>;
  // Everything the chat received so far, turns of the tool's own included.
  transcript(sessionId: string): AutomationTurnResult;
  stop(harness: string, sessionId: string): Promise<void>;
  checkVersion(provider: string): Promise<{ path: string; version?: string; error?: string }>;
  // One isolated text prompt, helper prompt or commit message through the client's dispatch.
  textRun(call: AutomationTextRun): Promise<{ text?: unknown; error?: string; events: HarnessEvent[] }>;
  // Probes a tool's model catalogue and answers the ids it registered.
  catalog(harness: string): Promise<string[]>;
  // The catalogue's records as registered, and its default model id.
  models(harness: string): ModelRecord[];
  defaultModel(harness: string): string;
}

export interface AutomationTextRun {
  harness: string;
  kind: "text" | "helper" | "commit";
  request: Record<string, unknown>;
}

function runAutomationText(call: AutomationTextRun): Promise<{ text?: unknown; error?: string; events: HarnessEvent[] }> {
  const events: HarnessEvent[] = [];
  const onEvent = (event: HarnessEvent) => void events.push(event);
  const run =
    call.kind === "text"
      ? dispatchTextPrompt({ harness: call.harness, text: String(call.request.text ?? ""), ...call.request, onEvent })
      : call.kind === "helper"
        ? dispatchHelperPrompt(call.harness, call.request)
        : dispatchCommitMessage(call.harness, call.request);
  return run.then(
    (text) => ({ text, events }),
    (error: unknown) => ({ error: errorMessage(error) || "text run failed", events }),
  );
}

interface Chat {
  events: HarnessEvent[];
  state: ChatState;
}

const chats = new Map<string, Chat>();

// The chat record automation keeps for a session, when it has one.
export function automationChat(sessionId: string): (ChatState & Record<string, unknown>) | undefined {
  return chats.get(sessionId)?.state as (ChatState & Record<string, unknown>) | undefined;
}

// Makes a chat record the one automation keeps for its session.
export function setAutomationChat(state: ChatState): void {
  const chat = chats.get(state.id);
  if (chat) chat.state = { ...chat.state, ...state };
  else chats.set(state.id, { events: [], state });
}

function transcriptOf(sessionId: string): AutomationTurnResult {
  const chat = chats.get(sessionId);
  return { events: chat ? [...chat.events] : [], blocks: chat ? chat.state.blocks : [] };
}

export function runAutomationTurn(turn: AutomationTurn): Promise<AutomationTurnResult> {
  const chat = chats.get(turn.sessionId) ?? { events: [], state: { id: turn.sessionId, harness: turn.harness, cwd: turn.cwd, blocks: [] } };
  chats.set(turn.sessionId, chat);
  chat.state = startTurn(chat.state, turn.text);
  const events: HarnessEvent[] = [];
  const onEvent = (event: HarnessEvent) => {
    events.push(event);
    chat.events.push(event);
    chat.state = applyHarnessEvent(chat.state, event);
    if (event.type === "question.asked" && turn.answerFirstOptions) {
      const answers: Record<string, string[]> = {};
      for (const q of (event.questions as AgentQuestion[] | undefined) ?? []) if (q.options[0]) answers[q.id] = [q.options[0].id];
      queueMicrotask(() => dispatchQuestionReply(turn.harness, turn.sessionId, String(event.requestId), { kind: "answered", answers }));
    }
    const decision = turn.approve;
    if (event.type === "approval.requested" && decision) {
      queueMicrotask(() => {
        if (decision === "cancel") void dispatchCancel(turn.harness, turn.sessionId);
        else dispatchApproval(turn.harness, turn.sessionId, String(event.requestId), decision);
      });
    }
  };
  const request: TurnRequest = {
    sessionId: turn.sessionId,
    harness: turn.harness,
    cwd: turn.cwd,
    text: turn.text,
    model: turn.model,
    runtimeMode: turn.runtimeMode ?? "supervised",
    modelSettings: turn.modelSettings,
    humanAuthored: true,
    appAccess: turn.appAccess,
    ...(turn.nativeResume ? { nativeResume: turn.nativeResume } : {}),
    ...(turn.providerAccountId ? { providerAccountId: turn.providerAccountId } : {}),
    onEvent,
  };
  const run = turn.route === "client" ? dispatchTurn({ ...request, harness: turn.harness }) : requireHarnessAdapter(turn.harness).sendTurn(request);
  return run
    .then(
      () => undefined,
      (error: unknown) => errorMessage(error) || "turn failed",
    )
    .then((error) => {
      chat.state = finishTurn(chat.state);
      return { events, blocks: chat.state.blocks, ...(error ? { error } : {}) };
    });
}

export function exposeHarnessToAutomation(target: Window = window): void {
  const api: HarnessAutomation = {
    runTurn: runAutomationTurn,
    transcript: transcriptOf,
    stop: (harness, sessionId) => dispatchStop(harness, sessionId),
    checkVersion: (provider) => checkHarnessVersion(provider),
    textRun: runAutomationText,
    catalog: (harness) => refreshHarnessCatalogs([harness], { force: true }).then(() => modelsFor(harness).map((m) => m.id)),
    models: (harness) => modelsFor(harness),
    defaultModel: (harness) => defaultModelId(harness),
  };
  (target as unknown as { __ORVEX_HARNESS_AUTOMATION__?: HarnessAutomation }).__ORVEX_HARNESS_AUTOMATION__ = api;
}
