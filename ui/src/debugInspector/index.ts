// The Debug Inspector settings page: the capture buffer's events and the
// bounded local transcript evidence of one native session, read-only.

import { registerSettingsPage } from "../settings";
import { DebugInspectorPage } from "./views/DebugInspectorPage";

export * from "./state";
export { DebugInspectorPage, UsageTable, reportText } from "./views/DebugInspectorPage";

export function installDebugInspector(): void {
  registerSettingsPage("debug-inspector", { component: DebugInspectorPage });
}
