// The shapes of a workspace window: tabs, their split trees, the panes and
// the entries opened in them. Sessions appear here only by the few fields the
// workspace needs of them.

export type SplitDir = "right" | "down";
export type Edge = "left" | "right" | "top" | "bottom";
export type Place = "before" | "after";
export type Direction = "left" | "right" | "up" | "down";
export type ChangeKind = "staged" | "unstaged";
export type PaneKind = "editor" | "terminal";

export interface LayoutLeaf {
  type: "leaf";
  id: string;
}

export interface LayoutSplit {
  type: "split";
  id: string;
  dir: SplitDir;
  children: LayoutNode[];
  sizes: number[];
}

export type LayoutNode = LayoutLeaf | LayoutSplit;

export interface PaneFile {
  id: string;
  path: string;
  cwd: string;
  projectCwd?: string;
  preview?: boolean;
  review?: boolean;
  changes?: boolean;
  changeKind?: ChangeKind;
  focusKind?: ChangeKind;
  diff?: { path: string; kind: ChangeKind; deleted?: boolean };
  sessionChanges?: { sessionId: string };
  commit?: { sha: string; shortSha: string; subject: string };
  plan?: { sessionId: string; blockId: string; title: string };
  task?: { taskId: string; title: string };
  releaseNotes?: { version: string };
  agent?: { sessionId: string; leadId: string; harness: string };
  remoteFile?: { machineId: string; projectId: string; relativePath: string };
  terminal?: boolean;
  foreground?: string;
}

export interface EditorPane {
  id: string;
  files: PaneFile[];
  activeFileId: string;
}

export type TerminalPane = EditorPane;

export interface WorkspaceTab {
  kind: "session";
  id: string;
  layout: LayoutNode;
  focusedId: string;
  editorPanes: EditorPane[];
  terminalPanes?: TerminalPane[];
  diffOpen?: boolean;
  diffFocused?: boolean;
  groupId?: string;
}

/** What the workspace reads of a session. */
export interface WorkspaceSession {
  id: string;
  cwd: string;
  worktreeCwd?: string;
  worktreeRemoved?: boolean;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface LeafRect {
  id: string;
  rect: Rect;
  axis: "x" | "y";
}

export interface Sash {
  splitId: string;
  index: number;
  dir: SplitDir;
  group: Rect;
  sizes: number[];
}

let makeId: () => string = () =>
  typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, (c) => {
        const r = (Math.random() * 16) | 0;
        return (c === "x" ? r : (r & 0x3) | 0x8).toString(16);
      });

/** A fresh version-4 UUID for tabs, panes, entries and splits. */
export function newId(): string {
  return makeId();
}

/** Tests fix the ids the model makes. */
export function setIdMakerForTests(next: () => string): void {
  makeId = next;
}
