// The entries opened in panes: constructors, keys and the kind classes the
// tab operations ask.

import { terminalTitleFor } from "../../terminal";
import { newId, type ChangeKind, type PaneFile } from "./types";

function withProject(entry: PaneFile, projectCwd?: string | null): PaneFile {
  if (projectCwd && projectCwd !== entry.cwd) entry.projectCwd = projectCwd;
  return entry;
}

export function fileEntry(
  path: string,
  cwd: string,
  review = false,
  changeKind?: ChangeKind | null,
  projectCwd?: string | null,
): PaneFile {
  const entry: PaneFile = { id: newId(), path, cwd };
  if (review) {
    entry.review = true;
    if (changeKind) entry.changeKind = changeKind;
  }
  return withProject(entry, projectCwd);
}

export function changesEntry(cwd: string, path?: string | null, changeKind?: ChangeKind | null, projectCwd?: string | null): PaneFile {
  const entry: PaneFile = { id: newId(), path: path || cwd, cwd, review: true, changes: true };
  if (changeKind) {
    entry.changeKind = changeKind;
    entry.focusKind = changeKind;
  }
  return withProject(entry, projectCwd);
}

export function diffEntry(path: string, cwd: string, kind: ChangeKind = "unstaged", deleted = false): PaneFile {
  return { id: newId(), path, cwd, review: true, diff: { path, kind, deleted } };
}

export function sessionChangesEntry(cwd: string, sessionId: string, path?: string | null, projectCwd?: string | null): PaneFile {
  return withProject({ id: newId(), path: path || cwd, cwd, review: true, sessionChanges: { sessionId } }, projectCwd);
}

export function commitEntry(
  cwd: string,
  commit: { sha: string; shortSha: string; subject: string },
  projectCwd?: string | null,
): PaneFile {
  return withProject({ id: newId(), path: "commit:" + commit.sha, cwd, commit: { ...commit } }, projectCwd);
}

export function planEntry(sessionId: string, blockId: string, title: string, cwd: string): PaneFile {
  return { id: newId(), path: "plan:" + blockId, cwd, plan: { sessionId, blockId, title } };
}

export function taskEntry(task: { id: string; title: string; projectCwd?: string | null }): PaneFile {
  const entry: PaneFile = { id: newId(), path: "task:" + task.id, cwd: task.projectCwd || "~", task: { taskId: task.id, title: task.title } };
  if (task.projectCwd) entry.projectCwd = task.projectCwd;
  return entry;
}

export function agentEntry(title: string, cwd: string, agent: { sessionId: string; leadId: string; harness: string }): PaneFile {
  return { id: newId(), path: title, cwd, agent: { ...agent } };
}

export function isSpecialEntry(e: PaneFile): boolean {
  return !!(e.plan || e.releaseNotes || e.task || e.commit || e.agent);
}

export function isFileBacked(e: PaneFile): boolean {
  return !e.terminal && !isSpecialEntry(e) && !e.sessionChanges && !e.diff;
}

export function isPlainFile(e: PaneFile): boolean {
  return isFileBacked(e) && !e.review && !e.changes;
}

export function isPreviewable(e: PaneFile): boolean {
  if (e.terminal || e.agent || e.plan || e.releaseNotes || e.task) return false;
  return !isWorkingTreeChanges(e);
}

export function isWorkingTreeChanges(e: PaneFile): boolean {
  return !!e.changes && !e.diff;
}

export function isReviewLike(e: PaneFile): boolean {
  return !!e.review && !isSpecialEntry(e);
}

export function entryKey(e: PaneFile): string {
  if (e.terminal) return "terminal:" + e.id;
  if (e.agent) return "agent:" + e.agent.sessionId;
  if (e.plan) return "plan:" + e.plan.blockId;
  if (e.releaseNotes) return "release-notes:" + e.releaseNotes.version;
  if (e.task) return "task:" + e.task.taskId;
  if (e.commit) return "commit:" + e.cwd + ":" + e.commit.sha;
  if (e.sessionChanges) return "session-changes:" + e.cwd + ":" + e.sessionChanges.sessionId;
  if (isWorkingTreeChanges(e) && e.review) return "changes:" + e.cwd;
  if (e.diff) return "diff:" + e.cwd + ":" + e.diff.kind + ":" + e.diff.path;
  if (e.review) return "review:" + e.path;
  return "file:" + e.path;
}

/** The working copy a tab's first session works in, else an entry's folder. */
export function entryFolder(e: PaneFile): string {
  return e.projectCwd || e.cwd;
}

export function dropReviewEntries(entries: PaneFile[], folder: string): PaneFile[] {
  const kept = entries.filter(
    (e) => !(e.cwd === folder && isReviewLike(e) && !isWorkingTreeChanges(e) && !e.sessionChanges),
  );
  return kept.length === entries.length ? entries : kept;
}

export function sidechatTitle(title: string): string {
  const trimmed = title.trim();
  return "Sidechat — " + (trimmed || "Untitled");
}

export interface RunningTerminalProcess {
  id: string;
  name: string;
  cwd: string;
  label: string;
}

export function runningTerminalProcesses(entries: PaneFile[]): RunningTerminalProcess[] {
  const out: RunningTerminalProcess[] = [];
  for (const e of entries) {
    const name = e.terminal ? (e.foreground ?? "").trim() : "";
    if (name) out.push({ id: e.id, name, cwd: e.cwd, label: terminalTitleFor(e.cwd) });
  }
  return out;
}

export function describeRunningProcesses(list: RunningTerminalProcess[]): string {
  const counts = new Map<string, number>();
  for (const p of list) counts.set(p.name, (counts.get(p.name) ?? 0) + 1);
  return [...counts].map(([name, n]) => (n > 1 ? `${name} ×${n}` : name)).join(" · ");
}

export function uniqueTerminalTitle(entries: PaneFile[], folder: string): string {
  const base = terminalTitleFor(folder);
  const taken = new Set(entries.filter((e) => e.terminal).map((e) => e.path));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base} ${n}`)) return `${base} ${n}`;
}
