// What a session's chat does with the text and files its transcript hands
// over: notes and tasks made from answers or selected text, files opened in
// the program, drafts for the Session Manager, background tasks stopped.

import type { Session } from "../workspace";
import { currentRootActions } from "../workspace";
import { isProjectFolder, isWindowsAbsolutePath, joinPath, pathOnSessionMachine } from "../lib/paths";
import { createNote, type NoteRecord } from "../notes";
import { createTask, type TaskRecord } from "../tasks";

type ChatSource = Pick<Session, "id" | "cwd"> & { worktreeCwd?: string; projectCwd?: string };

/** The folder the agent works in: its worktree while it has one, else its folder. */
const workingFolder = (s: ChatSource & { worktreeRemoved?: boolean }) => (s.worktreeCwd && !s.worktreeRemoved ? s.worktreeCwd : s.cwd);

/** A note of `text`, filed under the chat it came from. */
export function saveChatNote(session: ChatSource, text: string): Promise<NoteRecord> {
  const body = text.trim();
  if (!body) return Promise.reject(new Error("There is no text to save."));
  return createNote({ body, sourceSessionId: session.id, sourceCwd: isProjectFolder(session.cwd) ? session.cwd : undefined });
}

/** A todo task of `text`, in the chat's project when that is a real folder, linked to the answer it came from. */
export function addChatTask(session: ChatSource, text: string, blockId?: string): Promise<TaskRecord> {
  const body = text.trim();
  if (!body) return Promise.reject(new Error("There is no text to add."));
  const project = session.projectCwd || session.cwd;
  return createTask({
    body,
    status: "todo",
    projectCwd: isProjectFolder(project) ? project : null,
    sourceSessionId: session.id,
    sourceBlockId: blockId ?? null,
  });
}

const isAbsolute = (path: string) => path.startsWith("/") || path.startsWith("~") || isWindowsAbsolutePath(path);

/** Opens a file a transcript names in the program's editor, a relative path read in the chat's working folder. */
export function openChatFile(session: ChatSource, path: string, line?: number, column?: number): void {
  const projects = currentRootActions()?.projects;
  if (!projects || !path) return;
  // A host path of a session on another machine opens on that machine.
  const resolved = isAbsolute(path) ? pathOnSessionMachine(workingFolder(session), path) : joinPath(workingFolder(session), path);
  projects.openFile(resolved, line ? { line, column } : null);
}

/** The message that asks the agent to stop one of its background tasks. */
export const stopBackgroundTaskText = (name: string) => `Stop the background task "${name}".`;

/** A launch the Session Manager keeps as a draft: the text as its prompt, in the chat's folder and agent. */
export interface SessionManagerDraft {
  prompt: string;
  cwd: string;
  harness: string;
  model?: string;
  modelSettings?: Record<string, string>;
  runtimeMode?: string;
  workspaceMode: "current";
  worktreeCwd?: string;
  reveal: false;
}

type DraftComposer = (draft: SessionManagerDraft) => Promise<void> | void;
let draftComposer: DraftComposer | null = null;

/** The Session Manager takes drafts through this; without it the chat offers no "Add Draft to Sessions". */
export function registerSessionManagerComposer(composer: DraftComposer | null): void {
  draftComposer = composer;
}

export const sessionManagerComposer = (): DraftComposer | null => draftComposer;

export function sessionManagerDraft(session: Session, text: string): SessionManagerDraft {
  const draft: SessionManagerDraft = { prompt: text, cwd: session.cwd, harness: session.harness, workspaceMode: "current", reveal: false };
  if (session.model) draft.model = session.model;
  if (session.modelSettings) draft.modelSettings = session.modelSettings as Record<string, string>;
  if (session.runtimeMode) draft.runtimeMode = session.runtimeMode;
  if (session.worktreeCwd) draft.worktreeCwd = session.worktreeCwd;
  return draft;
}
