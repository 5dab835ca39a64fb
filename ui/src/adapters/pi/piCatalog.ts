// Pi's and omp's model catalogue: a session-less RPC child answers
// "get_available_models"; Pi is asked again every 500 ms until the list has
// held for a second (and at least 5 s passed), omp once. A time-out keeps the
// models found so far.

import { invoke } from "../../bridge/core";
import { newUuid, startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { obj, str, type Obj } from "../../harness/pick";
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";
import { PiRpc, type PiDescriptor } from "./piRpc";
import { sleep } from "../../lib/sleep";

const LIMIT_MS = 45_000;
const THINKING: ModelSetting = {
  id: "thinking",
  label: "Thinking",
  kind: "select",
  value: "medium",
  options: ["off", "minimal", "low", "medium", "high", "xhigh", "max"].map((v) => ({ value: v, label: v === "xhigh" ? "Extra High" : v[0].toUpperCase() + v.slice(1) })),
};
const FAST: ModelSetting = { id: "fast", label: "Fast", kind: "toggle", value: "false", options: [{ value: "false", label: "Off" }, { value: "true", label: "On" }], description: "Use priority processing when the current model supports it" };

const COPILOT_DROPPED = /^(exec-agent-|copilot-search-|gpt-3\.5-turbo|gpt-4o-mini)|^(trajectory-compaction|gpt-4|gpt-4-0613|gpt-4-o-preview)$|^gpt-4(o|\.1)-\d{4}-/;

/** The listed models as catalogue entries, sorted by name; Copilot's internal and outdated ids dropped. */
export function piCatalog(harness: "pi" | "omp", models: unknown[]): ModelRecord[] {
  const out: ModelRecord[] = [];
  for (const m of models.map(obj).filter((x): x is Obj => !!x)) {
    const id = str(m.id);
    const provider = str(m.provider);
    if (!id || !provider || (provider === "github-copilot" && COPILOT_DROPPED.test(id))) continue;
    const native = `${provider}/${id}`;
    if (out.some((e) => e.nativeId === native)) continue;
    const settings = [...(m.reasoning === true ? [THINKING] : []), ...(harness === "omp" ? [FAST] : [])];
    out.push({
      id: `${harness}:${native}`,
      harness,
      name: str(m.name) || id,
      nativeId: native,
      provider: { id: provider, name: provider },
      ...(typeof m.contextWindow === "number" ? { contextWindow: m.contextWindow } : {}),
      ...(settings.length ? { settings } : {}),
    });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name));
}

export interface PiProbeClock {
  now(): number;
  sleep(ms: number): Promise<void>;
}
const realClock: PiProbeClock = { now: () => Date.now(), sleep };

export async function probePiModels(tool: PiDescriptor, clock: PiProbeClock = realClock): Promise<ModelRecord[]> {
  const sessionId = `orvex-${tool.id}-probe-${newUuid()}`;
  const rpc = new PiRpc(sessionId, tool.label, () => undefined);
  let proc: ToolProcess | undefined;
  let found: unknown[] = [];
  const started = clock.now();
  try {
    const home = await invoke<string>("home_dir");
    proc = await startToolProcess({ sessionId, provider: tool.id, args: ["--mode", "rpc", "--no-session"], cwd: home, onLine: (l) => rpc.pushLine(l), onExit: () => rpc.close() });
    let last = "";
    let heldSince = clock.now();
    for (;;) {
      const left = LIMIT_MS - (clock.now() - started);
      if (left <= 0) throw new Error(`${tool.label} model discovery timed out`);
      const data = await rpc.send("get_available_models", {}, { timeoutMs: left });
      found = Array.isArray(data.models) ? data.models : [];
      if (tool.id === "omp") break;
      const text = JSON.stringify(found);
      if (text !== last) {
        last = text;
        heldSince = clock.now();
      }
      if (clock.now() - started >= 5_000 && clock.now() - heldSince >= 1_000) break;
      await clock.sleep(500);
    }
  } catch (error) {
    // A time-out after some models were found keeps them.
    if (!found.length || !/timed out/.test((error as Error).message ?? "")) throw error;
  } finally {
    rpc.close();
    await stopToolProcess(proc);
  }
  return piCatalog(tool.id, found);
}
