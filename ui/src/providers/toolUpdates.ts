// The main window's tool updates: once per program run, the agent tools
// whose published version is newer than the installed one, and updating them
// one by one with the result each update left.

import { refreshHarnessCatalogs } from "../harness/client";
import { errorMessage } from "../harness/errors";
import { probeAgentTools, shownInPicker } from "../models";
import { harnessAvailable } from "../harness/modelRegistry";
import { announceHarnessUpdated, claimUpdateCheck, latestVersion, probeCli, runToolUpdate } from "./service";
import { compareTriples, versionTriple } from "../lib/versionTriple";
import { updateOutcome } from "./versions";

export const UPDATABLE_TOOLS = ["claude", "codex", "opencode", "pi"];

export interface ToolUpdate {
  harness: string;
  installed: string;
  latest: string;
}

export type ToolUpdateState = { state: "idle" } | { state: "updating" } | { state: "updated"; version: string } | { state: "failed"; error: string };

const triple = (text: string | undefined) => {
  const t = versionTriple(text);
  return t ? t.join(".") : undefined;
};

/** The tools an update would move forward; empty unless this window is the first to ask this run. */
export async function findToolUpdates(): Promise<ToolUpdate[]> {
  if (!(await claimUpdateCheck())) return [];
  await probeAgentTools().catch(() => undefined);
  const found = await Promise.all(
    UPDATABLE_TOOLS.filter((h) => harnessAvailable(h) && shownInPicker(h)).map(async (harness) => {
      const [probe, published] = await Promise.all([probeCli(harness), latestVersion(harness)]);
      const installed = triple(probe.version);
      const latest = triple(published);
      if (!installed || !latest || compareTriples(versionTriple(latest)!, versionTriple(installed)!) <= 0) return null;
      return { harness, installed, latest };
    }),
  );
  return found.filter((u): u is ToolUpdate => !!u);
}

/** Updates one tool and reads its version again; at least the latest re-probes its models and tells the other windows. */
export async function applyToolUpdate(update: ToolUpdate): Promise<ToolUpdateState> {
  try {
    await runToolUpdate(update.harness);
    const after = await probeCli(update.harness);
    const outcome = updateOutcome(after.version, update.installed, update.latest);
    if (outcome.state === "updated") {
      await refreshHarnessCatalogs([update.harness], { force: true });
      announceHarnessUpdated(update.harness);
    }
    return outcome;
  } catch (error) {
    return { state: "failed", error: errorMessage(error) };
  }
}
