// The "MCP" settings section: the servers every agent tool configures for a
// project, switched, signed in, removed and added; registered with the
// settings at start.
import { lazyView } from "../lib/lazyView";
import { registerSettingsPage } from "../settings";

export { canSwitch, createMcpSection, filterCounts, offersSignIn, rowKey, shownRows, type McpSection, type McpSectionState } from "./state";

const McpSectionView = lazyView(() => import("./views/McpConnectionsSection").then((m) => m.McpConnectionsSection), { suspense: false });

let installed = false;

/** Registers the MCP section's page. */
export function installMcpSettings(): void {
  if (installed) return;
  installed = true;
  registerSettingsPage("mcp", { component: McpSectionView });
}
