// A session launch as the Session Manager's drafts keep it: the prompt, the
// project, the agent and its settings. The check cleans a launch from any
// caller (the draft dialog, a window event, an agent's request) or refuses it.

import { isHarnessId, type Attachment } from "../harness/types";
import { isProjectFolder, REMOTE_PATH_PREFIX } from "../lib/paths";
import { RUNTIME_MODES, type RuntimeMode } from "../workspace";

export interface LaunchAttachment {
  id: string;
  name: string;
  mimeType: string;
  kind: "image" | "audio" | "file";
  size: number;
  path: string;
}

export interface QuickLaunch {
  prompt: string;
  cwd: string;
  harness: string;
  model?: string;
  modelSettings?: Record<string, string>;
  runtimeMode?: RuntimeMode;
  attachments?: LaunchAttachment[];
  workspaceMode?: "current" | "worktree";
  worktreeBase?: string;
  worktreeCwd?: string;
  intent?: string;
  remoteControl?: boolean;
  draft?: boolean;
  reveal?: boolean;
}

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

function readAttachment(v: unknown): LaunchAttachment | null {
  if (!isRecord(v)) return null;
  const { id, name, mimeType, kind, size, path } = v;
  if (typeof id !== "string" || typeof name !== "string" || typeof mimeType !== "string" || typeof path !== "string") return null;
  if (kind !== "image" && kind !== "audio" && kind !== "file") return null;
  if (typeof size !== "number" || !Number.isInteger(size) || size < 0) return null;
  return { id, name, mimeType, kind, size, path };
}

/** Harnesses that take no attachments with a prompt. */
const NO_ATTACHMENTS = new Set<string>();

/** The cleaned launch, or null when it cannot start a session. */
export function checkQuickLaunch(value: unknown): QuickLaunch | null {
  if (!isRecord(value)) return null;
  const prompt = text(value.prompt);
  if (prompt === undefined) return null;
  let attachments: LaunchAttachment[] = [];
  if (value.attachments !== undefined) {
    if (!Array.isArray(value.attachments)) return null;
    const read = value.attachments.map(readAttachment);
    if (read.some((a) => !a)) return null;
    attachments = read as LaunchAttachment[];
  }
  if (!prompt.trim() && !attachments.length) return null;
  const cwd = text(value.cwd);
  const harness = text(value.harness);
  if (!cwd || !harness || !isHarnessId(harness)) return null;
  if (attachments.length && NO_ATTACHMENTS.has(harness)) return null;
  const mode = value.workspaceMode;
  if (mode !== undefined && mode !== "current" && mode !== "worktree") return null;
  const base = value.worktreeBase;
  const folder = value.worktreeCwd;
  if (base !== undefined && (typeof base !== "string" || !base.trim())) return null;
  if (folder !== undefined && (typeof folder !== "string" || !folder.trim())) return null;
  if (mode === "worktree" ? folder !== undefined : base !== undefined) return null;
  const launch: QuickLaunch = { prompt, cwd, harness };
  if (typeof value.model === "string" && value.model) launch.model = value.model;
  if (isRecord(value.modelSettings)) launch.modelSettings = Object.fromEntries(Object.entries(value.modelSettings).filter((e): e is [string, string] => typeof e[1] === "string"));
  if ((RUNTIME_MODES as readonly unknown[]).includes(value.runtimeMode)) launch.runtimeMode = value.runtimeMode as RuntimeMode;
  if (attachments.length) launch.attachments = attachments;
  if (mode) launch.workspaceMode = mode;
  if (typeof base === "string") launch.worktreeBase = base;
  if (typeof folder === "string") launch.worktreeCwd = folder;
  if (typeof value.intent === "string" && value.intent) launch.intent = value.intent;
  if (typeof value.remoteControl === "boolean") launch.remoteControl = value.remoteControl;
  if (value.draft === true) launch.draft = true;
  launch.reveal = value.reveal === true;
  return launch;
}

/** A transcript attachment as a launch attachment. */
export function launchAttachment(a: Attachment): LaunchAttachment {
  const kind = a.kind === "image" || a.kind === "audio" ? a.kind : "file";
  return { id: a.id ?? "", name: a.name ?? "", mimeType: a.mimeType ?? "", kind, size: a.size ?? 0, path: a.path ?? "" };
}

/** A folder a Todo can run in: a local project folder given as an absolute path. */
export function isTodoProjectFolder(cwd: string): boolean {
  const folder = cwd.trim();
  if (!isProjectFolder(folder) || folder.startsWith(REMOTE_PATH_PREFIX)) return false;
  return /^[A-Za-z]:[\\/]/.test(folder) || folder.startsWith("/") || folder.startsWith("\\\\");
}
