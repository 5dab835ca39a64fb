// The choices the composer's toolbar makes for its session: the model with
// its settings, and the access (permission) mode of the next turn. They go
// through the window's session list, so persistence and the views follow.

import { chooseModel, normalizeModelSettings, pushRecentModel, resolveModel, saveLastModelSettings, accessModesFor, type AccessMode } from "../models";
import { currentSessionHost, type Session } from "../workspace";

/** The session takes `modelId` (of its own agent tool), keeping the settings the new model knows. */
export function setSessionModel(sessionId: string, modelId: string, settings?: Record<string, string>): void {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session) return;
  const model = resolveModel(session.harness, modelId);
  const modelSettings = normalizeModelSettings(model, { ...session.modelSettings, ...(settings ?? {}) });
  host.updateSession(sessionId, (s) => ({ ...s, model: model.id, modelSettings }));
  chooseModel(session.harness, model.id);
  pushRecentModel(session.harness, model.id);
  if (settings) saveLastModelSettings(settings);
}

/** The access mode for the next turn; a mode the session's tool does not offer is ignored. */
export function setSessionAccess(sessionId: string, mode: AccessMode): void {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session || !accessModesFor(session.harness).includes(mode) || session.runtimeMode === mode) return;
  host.updateSession(sessionId, (s) => ({ ...s, runtimeMode: mode as Session["runtimeMode"] }));
}
