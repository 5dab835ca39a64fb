// Sessions of other agent tools brought into the program: the settings page
// "Migration" and the conversion of one scanned session.
import { lazyView } from "../lib/lazyView";
import { registerSettingsPage } from "../settings";

export * from "./conversion";
export { dateShown, effectiveMode, loadParams, loadSelection, modeText, sessionKey, type BulkMode, type Mode, type Selection } from "./choices";
export { importSelected, type ImportResult } from "./flow";

const MigrationPageView = lazyView(() => import("./views/MigrationPage").then((m) => m.MigrationPage), { suspense: false });

let installed = false;

/** Registers the settings page "Migration". */
export function installMigration(): void {
  if (installed) return;
  installed = true;
  registerSettingsPage("migration", { component: MigrationPageView });
}
