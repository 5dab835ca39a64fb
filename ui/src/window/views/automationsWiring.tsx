// The Automations view in the window: over the workspace (or in its tab of
// the inset layout) and as Zen mode's tool. Run now hands the new run to this
// window's executor; opening a run's session shows it.

import { AutomationsSurface, AutomationsTool, currentAutomationExecutor, type Automation, type AutomationRun } from "../../automations";
import { isProjectFolder } from "../../lib/paths";
import { readProjectLists } from "../../projects";
import { useViews, useWorkspace } from "../../workspace";
import type { WindowActions } from "../windowActions";

function launcher(focus: boolean) {
  return async (a: Automation, run: AutomationRun) => {
    const exec = currentAutomationExecutor();
    if (!exec) throw new Error("The workspace is not ready yet.");
    await exec.executeAutomationRun(a, run, { focus });
  };
}

const recents = () => readProjectLists(null).all.map((p) => ({ path: p.path }));

export function WorkspaceAutomations({ root, inset, onClose, onToggleSidebar }: { root: WindowActions; inset: boolean; onClose(): void; onToggleSidebar(): void }) {
  const cwd = useWorkspace(root.store, (s) => s.projectCwd);
  const kept = useViews(root.views, (v) => inset && v.tabbed.includes("automations"));
  return (
    <AutomationsSurface
      kept={kept}
      tabbed={inset}
      cwd={isProjectFolder(cwd) ? cwd : ""}
      recents={recents()}
      onClose={onClose}
      onToggleSidebar={onToggleSidebar}
      onLaunch={launcher(true)}
      onOpenSession={async (id) => {
        root.views.closeSurfaces();
        await root.sessions.openSession(id);
      }}
    />
  );
}

export function automationsTool(root: WindowActions) {
  const cwd = root.store.get().projectCwd;
  return <AutomationsTool cwd={isProjectFolder(cwd) ? cwd : ""} recents={recents()} onLaunch={launcher(false)} onOpenSession={(id) => root.sessions.openSession(id)} />;
}
