// What a session waits for (a question or an approval), the sessions that
// need the user, the folder a session or orchestration run works in, and the
// upgrade of stored orchestration runs to the current record.

import { pathKey, toSlashes, trimTrailingSlashes } from "../lib/paths";
import type { TranscriptBlock } from "../transcript/reducer";
import { leafIds, type WorkspaceTab } from "../workspace";
import type { Session } from "../workspace";

export interface AttentionItem {
  sessionId: string;
  requestId: string;
  label: string;
  kind: "question" | "approval";
  sessionScopeHint?: string;
  serverScope?: { serverName: string; hint?: string };
  block?: TranscriptBlock;
}

/** A tool label with the session's folder taken off the paths it names. */
function relativeLabel(label: string, folder: string): string {
  const root = trimTrailingSlashes(toSlashes(folder));
  return root && root !== "/" ? label.split(`${root}/`).join("") : label;
}

/** What the session waits for: its open question first, else its latest undecided approval. */
export function attentionItem(s: Session): AttentionItem | undefined {
  const q = s.pendingQuestion;
  if (q) {
    const first = Array.isArray(q.questions) ? (q.questions[0] as { prompt?: unknown; question?: unknown } | undefined) : undefined;
    const prompt = typeof first?.prompt === "string" ? first.prompt : typeof first?.question === "string" ? first.question : "";
    return { sessionId: s.id, requestId: q.requestId, kind: "question", label: q.title || prompt || "Question" };
  }
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const b = s.blocks[i];
    const a = b.approval;
    if (!a || a.decided) continue;
    const tool = (typeof b.tool?.title === "string" && b.tool.title) || b.text || "Tool";
    const item: AttentionItem = { sessionId: s.id, requestId: a.requestId, kind: "approval", label: relativeLabel(tool, s.worktreeCwd || s.cwd), block: b };
    if (a.sessionScopeHint) item.sessionScopeHint = a.sessionScopeHint;
    if (a.serverScope) item.serverScope = a.serverScope;
    return item;
  }
  return undefined;
}

/**
 * Every session's attention item with its session, leaving out inbox asks,
 * orchestration workers and, while the window has the focus, the focused
 * pane of the active tab.
 */
export function sessionsNeedingUser(sessions: readonly Session[], activeTabId: string, tabs: readonly WorkspaceTab[], windowFocused: boolean): (AttentionItem & { session: Session })[] {
  const active = tabs.find((t) => t.id === activeTabId);
  const inView = windowFocused && active && leafIds(active.layout).includes(active.focusedId) ? active.focusedId : undefined;
  const out: (AttentionItem & { session: Session })[] = [];
  for (const s of sessions) {
    if (s.inboxAsk || s.orchestrationLeadId || s.id === inView) continue;
    const item = attentionItem(s);
    if (item) out.push({ ...item, session: s });
  }
  return out;
}

// ---- checkouts --------------------------------------------------------------------

export interface CheckoutDescriptor {
  id: string;
  projectCwd: string;
  checkoutCwd: string;
  kind: "main" | "worktree";
  branch?: string;
}

const normal = (path: string) => trimTrailingSlashes(toSlashes(path));

export function checkoutDescriptor(projectCwd: string, checkoutCwd: string, branch?: string): CheckoutDescriptor {
  const project = normal(projectCwd);
  const checkout = normal(checkoutCwd || projectCwd);
  const out: CheckoutDescriptor = { id: `checkout:${checkout}`, projectCwd: project, checkoutCwd: checkout, kind: pathKey(project) === pathKey(checkout) ? "main" : "worktree" };
  if (branch) out.branch = branch;
  return out;
}

function readDescriptor(value: unknown): CheckoutDescriptor | undefined {
  const v = value as Partial<CheckoutDescriptor> | undefined;
  if (!v || typeof v !== "object" || typeof v.projectCwd !== "string" || !v.projectCwd || typeof v.checkoutCwd !== "string" || !v.checkoutCwd) return undefined;
  return checkoutDescriptor(v.projectCwd, v.checkoutCwd, typeof v.branch === "string" && v.branch ? v.branch : undefined);
}

/** The session's stored workspace, else the descriptor of its folder for both folders. */
export function sessionCheckout(s: Session): CheckoutDescriptor {
  return readDescriptor(s.workspace) ?? (s.worktreeCwd ? checkoutDescriptor(s.cwd, s.worktreeCwd, s.branch) : checkoutDescriptor(s.cwd, s.cwd));
}

export const sessionProjectCwd = (s: Session): string => sessionCheckout(s).projectCwd;
export const sessionCheckoutCwd = (s: Session): string => sessionCheckout(s).checkoutCwd;

// ---- orchestration runs -----------------------------------------------------------

export interface OrchestrationTask {
  id: string;
  title: string;
  status: string;
  error?: string;
  lastDispatchId?: string;
  workspacePolicy?: string;
  delivered?: boolean;
  [key: string]: unknown;
}

export interface OrchestrationRun {
  version?: number;
  cwd: string;
  workspace?: unknown;
  status: string;
  error?: string;
  tasks: OrchestrationTask[];
  /** Absent in some older documents; read as none. */
  dispatches?: { id: string; state: string; [key: string]: unknown }[];
  [key: string]: unknown;
}

const WRITE_OUTSIDE = " reported a write outside its assignment:";

/** The run in version 2: its checkout, the marks of a paused run's failed tasks, task policies and dispatch states. */
export function upgradeOrchestrationRun(run: OrchestrationRun): OrchestrationRun & { version: 2; workspace: CheckoutDescriptor; dispatches: NonNullable<OrchestrationRun["dispatches"]> } {
  const v1 = (run.version ?? 1) === 1;
  const workspace = readDescriptor(run.workspace) ?? checkoutDescriptor(run.cwd, run.cwd);
  const pausedError = run.status === "paused" && run.error ? run.error : undefined;
  const offending = pausedError ? run.tasks.find((t) => pausedError.startsWith(`${t.title}${WRITE_OUTSIDE}`)) : undefined;
  const tasks = run.tasks.map((t) => {
    let next = t;
    if (pausedError && t.status === "failed" && t.error === pausedError) {
      next = t === offending ? { ...t, status: "blocked", delivered: false } : { ...t, status: "interrupted", delivered: true };
    }
    return next.workspacePolicy ? next : { ...next, workspacePolicy: v1 ? "shared" : "isolated-child" };
  });
  const lastOf = new Map(tasks.filter((t) => (t.status === "blocked" || t.status === "interrupted") && t.lastDispatchId).map((t) => [t.lastDispatchId!, t.status]));
  const dispatches = (run.dispatches ?? []).map((d) => (lastOf.has(d.id) ? { ...d, state: lastOf.get(d.id)! } : d));
  return { ...run, version: 2, workspace, cwd: workspace.projectCwd, tasks, dispatches };
}
