// The quick composer's rules: which projects it offers, when it may send,
// and the launch it sends for a prompt, a mode command and the chosen agent.

import { splitModeCommand } from "../composer";
import { harnessLabel } from "../harness/types";
import { isProjectFolder, pathKey, projectName } from "../lib/paths";
import { isArchivedProject, pinnedProjects, railOrder, recentProjects } from "../projects";
import { listWorktrees } from "../worktrees";
import type { QuickAttachment } from "./delivery";

export const PROJECT_KEY = "orvex.quickComposerProject";
export const NO_PROJECT = "Open a project in Orvex first";
export const ATTACHMENTS_UNSUPPORTED = "Choose a provider that supports attachments, or remove the attached files.";
export const WORKTREE_GONE = "This worktree is no longer available. Select another working copy.";

export const acceptsAttachments = (harness: string) => harness !== "fx";

const usable = (path: string) => !!path.trim() && isProjectFolder(path) && !/\.app(\/|$)/.test(path) && !/^[A-Za-z]:$/.test(path);

/** Recent projects, then pinned ones, then the rail's order; no archived or unusable folders; each once. */
export function quickProjectList(): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const path of [...recentProjects().map((e) => e.path), ...pinnedProjects(), ...railOrder()]) {
    const key = pathKey(path);
    if (seen.has(key) || !usable(path) || isArchivedProject(path)) continue;
    seen.add(key);
    out.push(path);
  }
  return out;
}

export function defaultProject(list: readonly string[], stored: string | null = localStorage.getItem(PROJECT_KEY)): string | null {
  const found = stored ? list.find((p) => pathKey(p) === pathKey(stored)) : undefined;
  return found ?? list[0] ?? null;
}

export function promptPlaceholder(project: string | null, harness: string): string {
  return project ? `Start a ${harnessLabel(harness)} session in ${projectName(project)}…` : NO_PROJECT;
}

/** The composer's workspace choice; opaque to the core except `cwd`. */
export interface WorkspaceChoice {
  cwd: string;
  mode: "current" | "worktree";
  base?: string;
  tree?: { path: string; isMain?: boolean; missing?: boolean };
}

/** The launch fields of a workspace choice; an existing worktree must still be there. */
export async function resolveQuickWorkspace(choice: WorkspaceChoice): Promise<{ workspaceMode?: "worktree"; worktreeBase?: string; worktreeCwd?: string }> {
  if (choice.mode === "worktree") return { workspaceMode: "worktree", worktreeBase: choice.base || "HEAD" };
  if (choice.tree && choice.cwd) {
    const { worktrees } = await listWorktrees(choice.cwd);
    const found = worktrees.find((w) => !w.missing && pathKey(w.path) === pathKey(choice.tree!.path));
    if (!found) throw new Error(WORKTREE_GONE);
    return pathKey(found.path) === pathKey(choice.cwd) ? {} : { worktreeCwd: found.path };
  }
  return {};
}

export type SubmitAction = "draft" | "start" | "open";

export interface ComposerChoice {
  text: string;
  project: string | null;
  harness: string;
  model: string | null;
  modelSettings: Record<string, string>;
  runtimeMode: string;
  remoteControl?: boolean;
  attachments: readonly QuickAttachment[];
  busy?: boolean;
  loadingAttachments?: boolean;
  gitPickerOpen?: boolean;
}

/** Why nothing would be sent, or null when the composer may send. */
export function sendBlocked(c: ComposerChoice): string | null {
  const { prompt } = splitModeCommand(c.text.trim());
  if (!prompt.trim() && !c.attachments.length) return "empty";
  if (!c.project) return "no project";
  if (c.busy || c.loadingAttachments || c.gitPickerOpen) return "busy";
  if (!c.model) return "no model";
  if (c.attachments.length && !acceptsAttachments(c.harness)) return ATTACHMENTS_UNSUPPORTED;
  return null;
}

/** The launch the core gets for an action, or null when nothing is sent. */
export function buildQuickLaunch(c: ComposerChoice, action: SubmitAction, workspace: Awaited<ReturnType<typeof resolveQuickWorkspace>> = {}) {
  if (sendBlocked(c)) return null;
  const { prompt, mode } = splitModeCommand(c.text.trim());
  const kind: SubmitAction = mode === "draft" ? "draft" : action;
  const intent = mode === "plan" ? "plan" : mode === "orchestrator" ? "orchestrate" : undefined;
  return {
    prompt,
    ...(kind === "draft" ? { draft: true } : {}),
    ...(intent ? { intent } : {}),
    cwd: c.project!,
    harness: c.harness,
    model: c.model,
    modelSettings: c.modelSettings,
    runtimeMode: c.runtimeMode,
    ...(c.harness === "claude" && c.remoteControl !== undefined ? { remoteControl: c.remoteControl } : {}),
    ...(c.attachments.length ? { attachments: c.attachments.map(({ id, name, mimeType, kind: k, size, path }) => ({ id, name, mimeType, kind: k, size, path })) } : {}),
    ...workspace,
    reveal: kind === "open",
  };
}

/** The prompt field's text for a launch being edited: its intent as the mode command in front. */
export function launchPromptText(launch: { prompt: string; intent?: string }): string {
  if (!launch.intent) return launch.prompt;
  const command = launch.intent === "orchestrate" ? "orchestrator" : launch.intent;
  return `/${command} ${launch.prompt}`;
}

/** The projects an edited launch offers: its own first, then the composer's list. */
export function embeddedProjectList(cwd: string | undefined, list: readonly string[] = quickProjectList()): string[] {
  if (!cwd) return [...list];
  return [cwd, ...list.filter((p) => pathKey(p) !== pathKey(cwd))];
}
