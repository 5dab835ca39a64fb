// The chat's "claude" adapter: each call goes to the interactive client when
// the turn chooses the interactive execution (or an interactive session is
// live), else to the structured Claude adapter.
import { invoke } from "../bridge/core";
import type { ApprovalDecision, HarnessAdapter, QuestionReply, SteerRequest, TextPromptRequest, TurnRequest } from "../harness/types";
import { hasDesktopShellFeatures } from "../lib/platform";
import {
  bindInteractive,
  forgetInteractiveSession,
  interactiveBinding,
  isInteractiveLive,
  isMarkedInteractive,
  markInteractive,
  replyInteractiveApproval,
  stopInteractiveSession,
  stopUnrecordedInteractiveSession,
} from "./client";
import { sendInteractiveTurn } from "./delivery";

const isInteractive = (settings: Record<string, string | undefined> | undefined): boolean => settings?.claudeExecution === "interactive";

/** Stores the binding whenever a turn's stream reports the conversation it is bound to. */
function withBindingCapture(turn: TurnRequest): TurnRequest {
  const onEvent = turn.onEvent;
  return {
    ...turn,
    onEvent: (event) => {
      if (event.type === "session.providerBound" && typeof event.providerSessionId === "string") {
        bindInteractive(turn.sessionId, { nativeId: event.providerSessionId, cwd: turn.cwd, accountId: turn.providerAccountId || undefined });
      }
      onEvent(event);
    },
  };
}

export function interactiveClaudeRouter(structured: HarnessAdapter): HarnessAdapter {
  const router: Record<string, unknown> = {};
  const source = structured as unknown as Record<string, unknown>;
  for (let o: object | null = structured; o && o !== Object.prototype; o = Object.getPrototypeOf(o)) {
    for (const name of Object.getOwnPropertyNames(o)) {
      const value = source[name];
      if (name !== "constructor" && typeof value === "function" && !(name in router)) router[name] = (value as (...a: unknown[]) => unknown).bind(structured);
    }
  }
  const routed: HarnessAdapter = {
    ...(router as Partial<HarnessAdapter>),
    id: "claude",
    live: true,
    canSteer: structured.canSteer,
    commands: structured.commands,

    async sendTurn(turn: TurnRequest): Promise<void> {
      const id = turn.sessionId;
      if (isInteractive(turn.modelSettings)) {
        if (!hasDesktopShellFeatures) throw new Error("Claude Interactive requires the local desktop app.");
        markInteractive(id, true);
        if (!isInteractiveLive(id)) {
          await invoke("harness_stop_confirmed", { sessionId: id });
          await structured.stopSession?.(id);
        }
        return sendInteractiveTurn(withBindingCapture(turn));
      }
      if (isInteractiveLive(id)) {
        const binding = interactiveBinding(id);
        await stopInteractiveSession(id);
        if (binding) structured.bindSession?.(id, binding.nativeId, binding.cwd, binding.accountId);
      }
      markInteractive(id, false);
      return structured.sendTurn(withBindingCapture(turn));
    },
    async compactContext(turn: TurnRequest): Promise<void> {
      if (isInteractive(turn.modelSettings) || isInteractiveLive(turn.sessionId)) return sendInteractiveTurn(withBindingCapture({ ...turn, text: "/compact", attachments: [] }));
      return structured.compactContext?.(turn);
    },
    async inspectContext(session: unknown, signal: unknown): Promise<unknown> {
      if (typeof session === "string" && isInteractiveLive(session)) return null;
      return structured.inspectContext?.(session, signal);
    },
    async steerTurn(steer: SteerRequest): Promise<void> {
      if (isInteractive(steer.modelSettings) || isInteractiveLive(steer.sessionId)) {
        throw new Error("Interactive Claude accepts one composer turn at a time. Queue it or use the native terminal.");
      }
      return structured.steerTurn?.(steer);
    },
    // A window reloaded while Claude ran interactively holds no record of it: the core's is stopped too.
    async cancelTurn(session: string): Promise<void> {
      if (isMarkedInteractive(session) || isInteractiveLive(session)) return stopInteractiveSession(session);
      await structured.cancelTurn?.(session);
      if (hasDesktopShellFeatures) await stopUnrecordedInteractiveSession(session);
    },
    async stopSession(session: string): Promise<void> {
      if (isMarkedInteractive(session) || isInteractiveLive(session)) return stopInteractiveSession(session);
      await structured.stopSession?.(session);
      if (hasDesktopShellFeatures) await stopUnrecordedInteractiveSession(session);
    },
    respondApproval(session: string, requestId: string, decision: ApprovalDecision, scope) {
      if (isInteractiveLive(session)) void replyInteractiveApproval(session, Number(requestId), decision);
      else structured.respondApproval?.(session, requestId, decision, scope);
    },
    respondQuestion(session: string, requestId: string, reply: QuestionReply) {
      if (isInteractiveLive(session)) void replyInteractiveApproval(session, Number(requestId), "allow", reply);
      else structured.respondQuestion?.(session, requestId, reply);
    },
    canIdlePark(session: string): boolean {
      if (isInteractiveLive(session)) return false;
      return structured.canIdlePark?.(session) ?? true;
    },
    async forgetSession(session: string): Promise<void> {
      markInteractive(session, false);
      await forgetInteractiveSession(session);
      await structured.forgetSession?.(session);
    },
    bindSession(session: string, providerSessionId: string, cwd: string, accountId?: string): void {
      structured.bindSession?.(session, providerSessionId, cwd, accountId);
      bindInteractive(session, { nativeId: providerSessionId, cwd, accountId: accountId && accountId !== "default" ? accountId : undefined });
    },
    async setRemoteControl(request): Promise<void> {
      if (isMarkedInteractive(request.sessionId) || isInteractiveLive(request.sessionId)) {
        throw new Error("Use /remote-control in Claude's native terminal, or switch to Structured.");
      }
      return structured.setRemoteControl?.(request);
    },
    async runTextPrompt(request: TextPromptRequest): Promise<unknown> {
      if (isInteractive(request.modelSettings as Record<string, string | undefined> | undefined)) {
        throw new Error("Side questions start a separate structured request. Switch this helper to Structured explicitly.");
      }
      return structured.runTextPrompt?.(request);
    },
  };
  return routed;
}
