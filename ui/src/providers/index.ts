// The Providers settings: CLI versions, update notices, the readiness of each
// agent tool and the Providers page, registered with the settings at start.
import { lazyView } from "../lib/lazyView";
import { registerSettingsPage } from "../settings";
import { listenHarnessUpdated } from "./service";
import { setIdleParkingPolicy } from "../harness/client";
import { prefs } from "../lib/preferences";
import { setHelperAccountLookup } from "../aiHelper";
import { providerAccountExists } from "../usage";

export * from "./versions";
export { checkProviders, createReadinessCheck, readiness, subscribeReadiness, type Readiness } from "./readiness";
export { announceHarnessUpdated, HARNESS_UPDATED_EVENT, latestVersion, listenHarnessUpdated, probeCli, type CliProbe } from "./service";

const ProvidersPageView = lazyView(() => import("./views/ProvidersPage").then((m) => m.ProvidersPage), { suspense: false });

let installed = false;

/** Registers the Providers page and re-probes a tool another window updated. */
export function installProviders(): void {
  if (installed) return;
  installed = true;
  registerSettingsPage("providers", { component: ProvidersPageView });
  listenHarnessUpdated();
  setHelperAccountLookup(providerAccountExists);
  // Finished chats keep their agent running up to the chosen number.
  setIdleParkingPolicy({ limit: () => prefs.idleAgentLimit.load(), keep: () => false });
}
export { findToolUpdates, applyToolUpdate, UPDATABLE_TOOLS, type ToolUpdate, type ToolUpdateState } from "./toolUpdates";
export { ToolUpdatesToast } from "./views/ToolUpdatesToast";
export { ReadinessIndicator } from "./views/ReadinessIndicator";
export { openProjectSettings } from "./scopeRequest";
