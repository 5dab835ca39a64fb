// What the page offers WebDriver automation of the workspace: a look at the
// live state and a way to make a chat run without an agent behind it, so the
// quit and close questions can be driven end to end. Loaded only into a page
// that automation controls.
import { samePath } from "../../lib/paths";
import type { TerminalDock } from "../../terminal";
import type { WorkspaceActions } from "../actions";
import type { WindowActions } from "../windowActions";
import { sessionHostOf, type WorkspaceStore } from "../../workspace";
import { notifyTurnFinished } from "../../turns";
import { heldQuickLaunchAcks, holdQuickLaunchAcks } from "../quickLaunchHost";

export interface WorkspaceAutomation {
  state(): {
    activeTabId: string;
    projectCwd: string;
    focusedId: string;
    sessions: { id: string; busy: boolean; lastText: string; cwd: string; title: string; providerSessionId?: string; providerAccountId?: string; runtimeMode: string; automationId?: string; worktreeCwd?: string }[];
    tabs: { id: string; layout: unknown }[];
    docks: { projectPath: string; open: boolean; terminals: number }[];
  };
  /** The current project's terminal dock as the workspace holds it, null when it has none. */
  dock(): TerminalDock | null;
  /** The window's tab, session and project actions. */
  root: WindowActions | null;
  /** The transcript blocks the window holds for a session. */
  blocks(sessionId: string): unknown[] | null;
  /** The session turns busy with a user message, as a running chat is. */
  startChat(sessionId: string, text: string): boolean;
  /** The session stops at a usage limit, as an agent that reported one leaves it. */
  limitChat(sessionId: string, limit: { resetsAt?: number }): boolean;
  /** The session's turn settles with this reply, as the turn driver ends one (the finished notification included). */
  finishChat(sessionId: string, reply: string): boolean;
  /** Splits the focused pane with a new session, as the split shortcut does. */
  split(dir: "right" | "down"): void;
  /** From now on this page never acknowledges a quick launch it accepted; the ids it held back. */
  holdQuickAcks(): void;
  heldQuickAcks(): readonly string[];
}

export function exposeWorkspaceToAutomation(store: WorkspaceStore, actions: WorkspaceActions, root: WindowActions | null = null): void {
  const automation: WorkspaceAutomation = {
    root,
    state() {
      const s = store.get();
      return {
        activeTabId: s.activeTabId,
        projectCwd: s.projectCwd,
        focusedId: s.tabs.find((t) => t.id === s.activeTabId)?.focusedId ?? "",
        sessions: s.sessions.map((x) => ({ id: x.id, busy: !!x.busy, lastText: x.blocks[x.blocks.length - 1]?.text ?? "", cwd: x.cwd, title: x.title, providerSessionId: x.providerSessionId, providerAccountId: x.providerAccountId, runtimeMode: x.runtimeMode, harness: x.harness, automationId: x.automationId as string | undefined, worktreeCwd: x.worktreeCwd })),
        tabs: s.tabs.map((t) => ({ id: t.id, layout: t.layout })),
        docks: s.docks.map((d) => ({ projectPath: d.projectPath, open: d.open, terminals: d.pane.files.length })),
      };
    },
    dock: () => {
      const s = store.get();
      return s.docks.find((d) => samePath(d.projectPath, s.projectCwd)) ?? null;
    },
    blocks: (sessionId) => store.get().sessions.find((x) => x.id === sessionId)?.blocks ?? null,
    startChat(sessionId, text) {
      const s = store.get().sessions.find((x) => x.id === sessionId);
      if (!s) return false;
      const block = { id: crypto.randomUUID(), role: "user" as const, text };
      store.set({ sessions: store.get().sessions.map((x) => (x === s ? { ...x, busy: true, blocks: [...x.blocks, block] } : x)) });
      return true;
    },
    limitChat(sessionId, limit) {
      const s = store.get().sessions.find((x) => x.id === sessionId);
      if (!s) return false;
      store.set({ sessions: store.get().sessions.map((x) => (x === s ? { ...x, busy: false, usageLimit: { ...limit } } : x)) });
      return true;
    },
    finishChat(sessionId, reply) {
      const s = store.get().sessions.find((x) => x.id === sessionId);
      if (!s) return false;
      const done = { ...s, busy: false, blocks: [...s.blocks, { id: crypto.randomUUID(), role: "assistant" as const, text: reply }] };
      store.set({ sessions: store.get().sessions.map((x) => (x === s ? done : x)) });
      notifyTurnFinished(done, sessionHostOf(store).isVisible(sessionId));
      return true;
    },
    split: (dir) => actions.splitFocused(dir),
    holdQuickAcks: holdQuickLaunchAcks,
    heldQuickAcks: heldQuickLaunchAcks,
  };
  (window as unknown as { __orvexWorkspace?: WorkspaceAutomation }).__orvexWorkspace = automation;
}
