// The choices the composer's toolbar makes for its session: the model with
// its settings, and the access (permission) mode of the next turn. They go
// through the window's session list, so persistence and the views follow.

import { chooseModel, normalizeModelSettings, pushRecentModel, resolveModel, saveLastModelSettings, accessModesFor, type AccessMode } from "../models";
import { currentSessionHost, isBlankSession, type Session } from "../workspace";
import { dispatchForget } from "../harness/client";
import { applyHarnessChange, classifyHarnessChange } from "../turns";

/**
 * The session takes `modelId`, keeping the settings the new model knows. A
 * model of another agent tool moves a session without messages to that tool;
 * a session that talked already arms the switch, so that its next message
 * carries the conversation to the new tool.
 */
export function setSessionModel(sessionId: string, modelId: string, settings?: Record<string, string>, harness?: string): void {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session) return;
  const tool = harness && harness !== session.harness && (isBlankSession(session) || !session.busy) ? harness : session.harness;
  const model = resolveModel(tool, modelId);
  const modelSettings = normalizeModelSettings(model, tool === session.harness ? { ...session.modelSettings, ...(settings ?? {}) } : (settings ?? {}));
  const change = classifyHarnessChange(session, tool);
  host.updateSession(sessionId, (s) => applyHarnessChange(s, tool, model.id, modelSettings));
  if (change.kind === "empty") void dispatchForget(change.forget, sessionId).catch(() => undefined);
  chooseModel(tool, model.id);
  pushRecentModel(tool, model.id);
  if (settings) saveLastModelSettings(settings);
}

/** The access mode for the next turn; a mode the session's tool does not offer is ignored. */
export function setSessionAccess(sessionId: string, mode: AccessMode): void {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session || !accessModesFor(session.harness).includes(mode) || session.runtimeMode === mode) return;
  host.updateSession(sessionId, (s) => ({ ...s, runtimeMode: mode as Session["runtimeMode"] }));
}
