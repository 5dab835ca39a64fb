// What the window lends an app action for one request: `AppServices`, bound
// to the calling session. The actions never reach into the window; every
// change they make goes through one of these members.

import type { ModelRecord } from "../harness/modelRegistry";
import type { Session } from "../workspace";
import type { TaskRecord, TaskUpsert, TaskPatch } from "../tasks";
import type { NoteRecord, NoteUpsert } from "../notes";
import type { ArtifactCardData, ArtifactRecord, ArtifactUpsert } from "../artifacts";
import type { Habit } from "../orvos";
import type { TurnExcerpt, ExcerptOptions } from "./excerpts";

export type Placement = { besideSessionId: string; direction: "right" | "down" };

/** A new session an action asks for, its options already checked. */
export interface LaunchOptions {
  cwd: string;
  prompt: string;
  sidebarHidden: boolean;
  draft: boolean;
  harness: string;
  model: string;
  modelSettings: Record<string, string>;
  runtimeMode: string;
  reveal: boolean;
  workspaceMode: "current" | "worktree";
  worktreeCwd?: string;
  worktreeBase?: string;
  attachments?: unknown[];
  intent?: string;
}

export interface ListedSession {
  id: string;
  title: string;
  harness: string;
  model: string;
  busy: boolean;
  hasDraft: boolean;
  archived: boolean;
}

export interface OrvoOfCaller {
  id: string;
  projects: string[];
  showStartedSessionsInSidebar?: boolean;
  folder?: { name: string; color: string };
}

export interface SessionManagerService {
  list(filter: { status?: string; projectCwd: string; query?: string }): Promise<unknown[]> | unknown[];
  read(id: string): Promise<Record<string, unknown>>;
  write(todo: { id: string; edit: boolean; title?: string; launch: LaunchOptions; expectedRevision?: unknown }): Promise<unknown>;
  start(id: string): Promise<unknown>;
  delete(id: string): Promise<unknown>;
  remove(id: string, runId: string): Promise<unknown>;
  clear(status: string, projectCwd: string | undefined): Promise<number>;
}

export interface SheetFolder {
  id: string;
  name: string;
  sessionIds: string[];
  collapsed?: boolean;
  colorIndex?: number;
  customColor?: string;
}

export interface AppServices {
  start(launch: LaunchOptions, sessionId: string, placement?: Placement, monitorOrvo?: string): Promise<void>;
  send(sessionId: string, text: string, requestId: string, monitorOrvo?: string): Promise<{ alreadySubmitted: boolean }>;
  draft(sessionId: string, text: string, requestId: string): Promise<{ alreadySaved: boolean; draft: boolean }>;
  stop(sessionId: string): Promise<void>;
  remove(sessionId: string, mode: "archive" | "delete"): Promise<void>;
  sessions(project: string): Promise<ListedSession[]>;
  session(id: string): Promise<Session | null>;
  readConversation(session: Session, options: ExcerptOptions): Promise<TurnExcerpt>;
  isOrvo(id: string): boolean;
  isHabitRun(id: string): boolean;
  isActivityAsk(id: string): boolean;
  whiteboardSheetOf(id: string): string | undefined;
  orvoOf(id: string): OrvoOfCaller | undefined;
  /** The user's home folder, which is never a project. */
  home?: string;
  models?: { list(): unknown; harnessAvailable(id: string): boolean; modelsOf(harness: string): ModelInfo[]; isRemote(cwd: string): boolean };
  /** Asks the user whether a launch may run with Full access; resolves to the answer. */
  allowFullAccess?(project: string): Promise<boolean>;
  activity?: { tzOffsetMin: number; read(input: Record<string, unknown>, tzOffsetMin: number): Promise<unknown> };
  whiteboard?: { draw(request: Record<string, unknown>): Promise<unknown>; read(request: { sheetId?: string }): Promise<unknown>; readFromDisk(sheetId?: string): Promise<unknown> };
  clickup?: { linkedProject(): string | null; run(action: string, input: Record<string, unknown>): Promise<unknown> };
  worktrees?(project: string): Promise<{ path: string; missing?: boolean }[]>;
  createWorktree?(project: string, branch: string, base: string, existing: boolean): Promise<unknown>;
  folders?: { read(project: string): SheetFolder[]; write(project: string, folders: SheetFolder[]): void };
  sessionManager?: SessionManagerService;
  tasks?(): Promise<TaskRecord[]>;
  task?(id: string): Promise<TaskRecord | null>;
  saveTask?(task: TaskUpsert): Promise<TaskRecord>;
  updateTask?(id: string, patch: TaskPatch): Promise<TaskRecord>;
  deleteTask?(id: string): Promise<void>;
  notes?(): Promise<NoteRecord[]>;
  note?(id: string): Promise<NoteRecord | null>;
  saveNote?(note: NoteUpsert): Promise<NoteRecord>;
  artifacts?(): Promise<ArtifactRecord[]>;
  artifact?(id: string): Promise<ArtifactRecord | null>;
  saveArtifact?(artifact: ArtifactUpsert): Promise<ArtifactRecord>;
  postArtifact?(sessionId: string, card: ArtifactCardData): Promise<void>;
  postCard?(sessionId: string, card: Record<string, unknown>): Promise<void>;
  habits?: { load(orvo: string): Promise<Habit[]>; update<T>(orvo: string, change: (habits: Habit[]) => { habits: Habit[]; result: T }): Promise<T>; running(orvo: string, habitId: string): number | undefined };
  agentFiles?(orvo: string): Promise<{ soul: string | null; soulHash: string; memory: string; memoryHash: string; topics: string[] }>;
  readAgentFile?(orvo: string, path: string): Promise<{ text: string | null; hash: string }>;
  writeAgentFile?(orvo: string, path: string, text: string, expectedHash: string | null): Promise<string>;
}

export type ModelInfo = ModelRecord;
