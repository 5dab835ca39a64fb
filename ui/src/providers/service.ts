// What the Providers page and the update toast ask of the program: a CLI
// probe with a path override, the latest published version of a tool, the
// tool update, and the "harness-updated" notice every other window hears.

import { invoke } from "../bridge/core";
import { useSyncExternalStore } from "react";
import { checkHarnessVersion, harnessAdapter, refreshHarnessCatalogs, updateHarness } from "../harness/client";
import { revealPath } from "../files";
import { errorMessage } from "../harness/errors";
import { cliVersionProblem } from "./versions";

export interface CliProbe {
  path?: string;
  version?: string;
  error?: string;
}

/** Resolves the tool (with the given path, or auto-detected) and reads its version; a version the harness refuses is the error. */
export async function probeCli(harness: string, path?: string): Promise<CliProbe> {
  try {
    const probe = path === undefined ? await checkHarnessVersion(harness) : await checkHarnessVersion(harness, path);
    const problem = probe.error ?? cliVersionProblem(harness, probe.version);
    return problem ? { path: probe.path, version: probe.version, error: problem } : probe;
  } catch (error) {
    return { error: errorMessage(error) };
  }
}

/** Shows the resolved CLI file in the file manager; the error text when that failed. */
export async function openCliLocation(path: string): Promise<string | null> {
  try {
    await revealPath(path);
    return null;
  } catch (error) {
    return `Could not open the CLI location: ${errorMessage(error)}`;
  }
}

type CatalogState = { state: "idle" | "loading" | "ready" | "error"; error?: string };
interface DiscoveringAdapter {
  catalogState: CatalogState;
  subscribeCatalog(listener: () => void): () => void;
}

const IDLE: CatalogState = { state: "idle" };
const noSubscription = () => () => {};

function discovering(harness: string): DiscoveringAdapter | null {
  const a = harnessAdapter(harness) as Partial<DiscoveringAdapter> | undefined;
  return a && typeof a.subscribeCatalog === "function" && a.catalogState ? (a as DiscoveringAdapter) : null;
}

/** The model discovery of a tool whose adapter reads the CLI's own model list, followed as it changes. */
export function useCatalogState(harness: string): CatalogState {
  const adapter = discovering(harness);
  return useSyncExternalStore(adapter ? (l) => adapter.subscribeCatalog(l) : noSubscription, () => adapter?.catalogState ?? IDLE);
}

/** The Antigravity CLI's description on the Providers page, by its model discovery. */
export function antigravityDescription(catalog: CatalogState): string {
  if (catalog.state === "error") return `CLI model discovery failed: ${catalog.error ?? "unknown error"}. Sign in with agy in a terminal, then Recheck. The configured CLI model remains available.`;
  if (catalog.state === "loading") return "Reading Antigravity CLI models…";
  return "Official agy CLI: text streaming and native resume. Sign in with agy in a terminal. CLI policy denies requests needing approval; Full access is explicit. Use /usage in chat for quotas.";
}

/** The latest published version of a tool, through the program (the page reaches no foreign origin itself). */
export async function latestVersion(harness: string): Promise<string | undefined> {
  try {
    const v = await invoke<string>("harness_latest_version", { provider: harness });
    return typeof v === "string" && v.trim() ? v.trim() : undefined;
  } catch {
    return undefined;
  }
}

/** True for the first window of the program run that asks; the tool update toast shows only there. */
export const claimUpdateCheck = () => invoke<boolean>("harness_update_check_claim", {}).catch(() => false);

export const runToolUpdate = (harness: string) => updateHarness(harness);

// ---- "harness-updated" ---------------------------------------------------------------------

export const HARNESS_UPDATED_EVENT = "harness-updated";
const HARNESS_UPDATED_KEY = "orvex.harnessUpdated";
const windowId = Math.random().toString(36).slice(2);

/** Tells every other window that a tool was updated (they share this page's storage). */
export function announceHarnessUpdated(harness: string): void {
  try {
    localStorage.setItem(HARNESS_UPDATED_KEY, JSON.stringify({ harness, source: windowId, at: Date.now() }));
  } catch {
    // without storage the other windows re-probe on their next check
  }
}

/** Other windows' updates raise "harness-updated" here and force a catalogue probe of that tool. */
export function listenHarnessUpdated(target: Window = window): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key !== HARNESS_UPDATED_KEY || !e.newValue) return;
    let detail: { harness?: unknown; source?: unknown };
    try {
      detail = JSON.parse(e.newValue) as typeof detail;
    } catch {
      return;
    }
    if (typeof detail.harness !== "string" || detail.source === windowId) return;
    target.dispatchEvent(new CustomEvent(HARNESS_UPDATED_EVENT, { detail: { harness: detail.harness, source: detail.source } }));
    void refreshHarnessCatalogs([detail.harness], { force: true });
  };
  target.addEventListener("storage", onStorage);
  return () => target.removeEventListener("storage", onStorage);
}
