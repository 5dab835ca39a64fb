// New sessions and sessions moved between projects: which harness, model and
// settings they start with. Also the access modes each harness offers.

import { projectChoiceFrom, preferredModel } from "./choices";
import { initialModelSettings, resolveModel } from "./resolve";

export interface SessionSeed {
  id: string;
  harness: string;
  model: string;
  modelSettings: Record<string, string>;
  runtimeMode: string;
  title: string;
  cwd: string;
  blocks: unknown[];
  providerSessionId?: string;
  providerAccountId?: string;
  context?: { used: number; [k: string]: unknown };
  [key: string]: unknown;
}

const uuid = () =>
  typeof crypto !== "undefined" && crypto.randomUUID ? crypto.randomUUID() : Math.random().toString(36).slice(2);

/** The default title of a harness's session is its identifier. */
export const defaultSessionTitle = (harness: string) => harness;

export function newSession(
  harness = "claude",
  cwd = "~",
  model?: string,
  mode = "supervised",
  settings?: Record<string, string>,
): SessionSeed {
  const resolved = resolveModel(harness, model ?? preferredModel(harness));
  return {
    id: uuid(),
    harness,
    model: resolved.id,
    modelSettings: initialModelSettings(resolved, settings),
    runtimeMode: mode,
    title: defaultSessionTitle(harness),
    cwd,
    blocks: [],
  };
}

export function newSessionForProject(from: SessionSeed | undefined, project: string): SessionSeed {
  const c = projectChoiceFrom(project, from);
  const same = !!from && c.harness === from.harness && resolveModel(c.harness, c.model).id === from.model;
  return newSession(c.harness, project, c.model, from?.runtimeMode ?? "supervised", same ? from!.modelSettings : undefined);
}

export function moveSessionToProject(session: SessionSeed, project: string): SessionSeed {
  const c = projectChoiceFrom(project, session);
  const model = resolveModel(c.harness, c.model ?? (c.harness === session.harness ? session.model : undefined));
  const same = c.harness === session.harness && model.id === session.model;
  const next: SessionSeed = {
    ...session,
    cwd: project,
    harness: c.harness,
    model: model.id,
    modelSettings: same ? session.modelSettings : initialModelSettings(model),
    title: defaultSessionTitle(c.harness),
  };
  if (c.harness !== session.harness) {
    delete next.providerSessionId;
    delete next.providerAccountId;
  }
  if (project !== session.cwd) delete next.providerAccountId;
  if (model.id !== session.model && session.context) next.context = { used: session.context.used };
  return next;
}

export function newSessionLike(session: SessionSeed, cwd: string): SessionSeed {
  return newSession(session.harness, cwd, session.model, session.runtimeMode, session.modelSettings);
}

// ---- access modes ------------------------------------------------------------------

export const ACCESS_MODES = ["supervised", "auto-accept-edits", "auto", "full-access"] as const;
export type AccessMode = (typeof ACCESS_MODES)[number];

const LABELS: Record<AccessMode, [string, string]> = {
  supervised: ["Supervised", "Ask before commands and file changes."],
  "auto-accept-edits": ["Auto-accept edits", "Auto-approve edits, ask before other actions."],
  auto: ["Auto", "An AI reviewer can approve or deny actions."],
  "full-access": ["Full access", "Allow commands, edits, and supported MCP confirmations in non-plan turns without prompts."],
};

export function accessModesFor(harness: string): AccessMode[] {
  return harness === "antigravity-cli" || harness === "command-code" ? ["supervised", "full-access"] : [...ACCESS_MODES];
}

function modeText(mode: string, harness: string): [string, string] {
  if (harness === "command-code") {
    return mode === "full-access"
      ? ["Full access", "Command Code edits files and runs commands without asking."]
      : ["Read only", "Command Code can read and search, but can't edit files or run commands. It has no approval prompts."];
  }
  if (harness === "antigravity-cli" && mode !== "full-access") {
    return ["CLI policy", "Use agy's saved permissions. Requests needing confirmation are denied; workspace edits may be allowed."];
  }
  return LABELS[mode as AccessMode] ?? LABELS.supervised;
}

export const accessModeLabel = (mode: string, harness: string) => modeText(mode, harness)[0];
export const accessModeDescription = (mode: string, harness: string) => modeText(mode, harness)[1];

/** Every harness but fx takes attachments in the composer. */
export const acceptsAttachments = (harness: string) => harness !== "fx";
