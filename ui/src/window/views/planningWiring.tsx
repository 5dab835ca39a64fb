// The window's planning views: the Task Manager and Notes over the
// workspace, task tabs opened beside the conversation, a task's source
// conversation opened at its block, and a note added to the chat as the
// focused conversation's note card.

import { useEffect, useMemo } from "react";
import { requestReveal } from "../../chat";
import { ADD_NOTE_TO_CHAT_EVENT, type AddNoteToChat } from "../../notes";
import { NotesSurface, NotesTool } from "../../noteViews";
import { readProjectLists } from "../../projects";
import { configureTaskTabs, registerTaskTabOpener, TasksSurface, TasksTool } from "../../taskViews";
import { currentSessionHost, useViews, useWorkspace } from "../../workspace";
import type { WindowActions } from "../windowActions";
import { openWorkOnTask } from "./sessionBoardWiring";

const recentPaths = () => readProjectLists(null).all.map((p) => p.path);

/** Opens a conversation and shows the block a task was captured from. */
async function openSource(root: WindowActions, sessionId: string, blockId?: string): Promise<void> {
  const s = await root.sessions.loadSession(sessionId);
  if (!s) throw new Error("The source session is no longer available");
  root.views.closeSurfaces();
  await root.sessions.openSession(sessionId);
  if (blockId) requestReveal(sessionId, blockId, "");
}

/** The focused conversation of the active tab, if any. */
function focusedSessionId(root: WindowActions): string | null {
  const s = root.store.get();
  const tab = s.tabs.find((t) => t.id === s.activeTabId);
  return tab && s.sessions.some((x) => x.id === tab.focusedId) ? tab.focusedId : null;
}

/** Task tabs and "Add to chat" while the window lives. */
export function usePlanningWiring(root: WindowActions): void {
  useEffect(() => {
    registerTaskTabOpener((task) => root.projects.openTask(task));
    configureTaskTabs(recentPaths, (sessionId, blockId) => openSource(root, sessionId, blockId));
    const onAddNote = (e: Event) => {
      const note = (e as CustomEvent<AddNoteToChat>).detail;
      const id = focusedSessionId(root);
      if (!note || !id) return;
      currentSessionHost()?.updateSession(id, (s) => ({ ...s, noteCard: { id: note.id, slug: note.slug, title: note.title, body: note.body, ...(note.sourceCwd ? { sourceCwd: note.sourceCwd } : {}) } }));
    };
    window.addEventListener(ADD_NOTE_TO_CHAT_EVENT, onAddNote);
    return () => {
      window.removeEventListener(ADD_NOTE_TO_CHAT_EVENT, onAddNote);
      registerTaskTabOpener(null);
    };
  }, [root]);
}

/** The Task Manager and Notes over the workspace while shown. */
export function WorkspacePlanning({ root, tabbed, onCloseTasks, onCloseNotes }: { root: WindowActions; tabbed: boolean; onCloseTasks(): void; onCloseNotes(): void }) {
  const cwd = useWorkspace(root.store, (s) => s.projectCwd);
  const recents = useMemo(recentPaths, []);
  const notesKept = useViews(root.views, (v) => tabbed && v.tabbed.includes("notes"));
  return (
    <>
      <TasksSurface
        cwd={cwd}
        recents={recents}
        onClose={onCloseTasks}
        onOpenBeside={(task) => {
          onCloseTasks();
          root.projects.openTask(task);
        }}
        onOpenSource={(sessionId, blockId) => openSource(root, sessionId, blockId)}
        onWorkOn={(task) => void openWorkOnTask(task)}
      />
      <NotesSurface kept={notesKept} tabbed={tabbed} cwd={cwd} recents={recents} onClose={onCloseNotes} />
    </>
  );
}

/** Zen's "Tasks" and "Notes": the slim forms. */
export function planningTool(root: WindowActions, tool: "tasks" | "notes", close: () => void) {
  const cwd = root.store.get().projectCwd;
  const recents = recentPaths();
  if (tool === "notes") return <NotesTool cwd={cwd} recents={recents} onClose={close} tabbed />;
  return <TasksTool cwd={cwd} recents={recents} onClose={close} onOpenSource={(sessionId, blockId) => openSource(root, sessionId, blockId)} onWorkOn={(task) => void openWorkOnTask(task)} />;
}
