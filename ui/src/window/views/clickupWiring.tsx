// The ClickUp page in the window: the known projects, the current project,
// the orvos, and the hand-over of a task with its files to a new session in
// the linked project or to an orvo.

import { useEffect, useMemo, useState } from "react";
import { attachmentsFromPaths } from "../../attachments";
import { ClickupSurface, type ClickupOrvo } from "../../clickup";
import { samePath } from "../../lib/paths";
import { loadOrvoRoster, ORVOS_CHANGED_EVENT } from "../../orvos";
import { readProjectLists } from "../../projects";
import { windowTurnDriver } from "../../turns";
import { newSession, useWorkspace } from "../../workspace";
import type { WindowActions } from "../windowActions";

const rosterOrvos = (): ClickupOrvo[] =>
  loadOrvoRoster().map((o) => ({ id: o.id, name: o.name || "Orvo", sessionId: o.sessionId ?? null, projects: o.projects }));

export function WorkspaceClickup({ root, kept, onClose }: { root: WindowActions; kept: boolean; onClose(): void }) {
  const cwd = useWorkspace(root.store, (s) => s.projectCwd);
  const sessions = useWorkspace(root.store, (s) => s.sessions);
  const projects = useMemo(() => readProjectLists(null).all.map((p) => p.path), []);
  const [orvos, setOrvos] = useState(rosterOrvos);
  useEffect(() => {
    const changed = () => setOrvos(rosterOrvos());
    window.addEventListener(ORVOS_CHANGED_EVENT, changed);
    return () => window.removeEventListener(ORVOS_CHANGED_EVENT, changed);
  }, []);
  return (
    <ClickupSurface
      kept={kept}
      projects={projects}
      currentProject={cwd && cwd !== "~" ? cwd : null}
      orvos={orvos}
      samePath={samePath}
      onClose={onClose}
      onStartSession={async (project, prompt, files) => {
        const session = newSession({ cwd: project });
        root.sessions.showNewSession(session);
        windowTurnDriver()?.submitTurn(session.id, prompt, await attachmentsFromPaths(files));
      }}
      chatsOf={(project) => sessions.filter((s) => samePath(s.cwd, project)).map((s) => ({ id: s.id, title: s.title || "" }))}
      onContinueChat={async (chatId, prompt, files) => {
        await root.sessions.openSessionInProject(chatId);
        windowTurnDriver()?.submitTurn(chatId, prompt, await attachmentsFromPaths(files));
      }}
      onGiveToOrvo={async (orvoId, prompt, files) => {
        const orvo = loadOrvoRoster().find((o) => o.id === orvoId);
        if (!orvo?.sessionId) return;
        windowTurnDriver()?.submitTurn(orvo.sessionId, prompt, await attachmentsFromPaths(files));
      }}
    />
  );
}
