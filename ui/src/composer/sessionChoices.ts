// The choices the composer's toolbar makes for its session: the model with
// its settings, and the access (permission) mode of the next turn. They go
// through the window's session list, so persistence and the views follow.

import { chooseModel, normalizeModelSettings, pushRecentModel, resolveModel, saveLastModelSettings, accessModesFor, type AccessMode } from "../models";
import { currentSessionHost, isBlankSession, type Session } from "../workspace";

/**
 * The session takes `modelId`, keeping the settings the new model knows. A
 * model of another agent tool moves a session without messages to that tool.
 */
export function setSessionModel(sessionId: string, modelId: string, settings?: Record<string, string>, harness?: string): void {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session) return;
  const tool = harness && harness !== session.harness && isBlankSession(session) ? harness : session.harness;
  const model = resolveModel(tool, modelId);
  const modelSettings = normalizeModelSettings(model, { ...session.modelSettings, ...(settings ?? {}) });
  host.updateSession(sessionId, (s) => ({ ...s, harness: tool, model: model.id, modelSettings }));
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
