// Codex's model catalogue: a short-lived "codex app-server" in the home folder
// answers "model/list" page by page; the rows become catalogue entries with
// their reasoning and service-tier settings, the default model first.

import { invoke } from "../../bridge/core";
import { newUuid, startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { JsonRpcLineClient } from "../lineClient";
import { obj, str, type Obj } from "../../harness/pick";
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";

const STEP_MS = 20_000;
const PROBE_MS = 30_000;
const EFFORT_LABELS: Record<string, string> = {
  none: "None", minimal: "Minimal", low: "Low", medium: "Medium", high: "High", xhigh: "Extra High", max: "Max", ultra: "Ultra",
};

/** "gpt-5.5-codex" → "GPT-5.5-Codex": "gpt" in capitals, each letter after a dash capitalised. */
export function codexModelName(id: string): string {
  return id.replace(/gpt/gi, "GPT").replace(/-([a-z])/g, (_m, c: string) => `-${c.toUpperCase()}`);
}

const textList = (v: unknown): string[] =>
  (Array.isArray(v) ? v : []).map((x) => (typeof x === "string" ? x : str(obj(x)?.reasoningEffort) || str(obj(x)?.effort) || str(obj(x)?.id))).filter(Boolean);

/** One "model/list" row as a catalogue entry; rows without a model id give nothing. */
export function codexCatalogEntry(row: Obj): ModelRecord | undefined {
  const id = str(row.model) || str(row.slug) || str(row.id);
  if (!id) return undefined;
  const name = (str(row.displayName) || str(row.name) || codexModelName(id)) + (row.hidden === true ? " (legacy)" : "");
  const settings: ModelSetting[] = [];
  const efforts = textList(row.supportedReasoningEfforts);
  if (efforts.length) {
    const value = str(row.defaultReasoningEffort);
    settings.push({
      id: "reasoningEffort",
      label: "Reasoning",
      kind: "select",
      value: efforts.includes(value) ? value : efforts[0],
      options: efforts.map((e) => ({ value: e, label: EFFORT_LABELS[e] ?? e })),
    });
  }
  const tiers = textList(row.serviceTiers ?? row.additionalSpeedTiers).filter((t) => t !== "default");
  if (tiers.length) {
    const value = str(row.defaultServiceTier) || "default";
    settings.push({
      id: "serviceTier",
      label: "Service Tier",
      kind: "select",
      value,
      options: [{ value: "default", label: "Standard" }, ...tiers.map((t) => ({ value: t, label: t === "fast" ? "Fast" : t }))],
    });
  }
  return { id: `codex:${id}`, harness: "codex", name, nativeId: id, ...(settings.length ? { settings } : {}) };
}

/** The pages' rows as one list: de-duplicated by model, the default model first. */
export function codexCatalog(rows: Obj[]): ModelRecord[] {
  const seen = new Set<string>();
  const entries: { entry: ModelRecord; isDefault: boolean }[] = [];
  for (const row of rows) {
    const entry = codexCatalogEntry(row);
    if (!entry || seen.has(entry.nativeId!)) continue;
    seen.add(entry.nativeId!);
    entries.push({ entry, isDefault: row.isDefault === true });
  }
  const first = entries.findIndex((e) => e.isDefault);
  if (first > 0) entries.unshift(...entries.splice(first, 1));
  return entries.map((e) => e.entry);
}

/** Asks a private app-server for its models; the child is stopped in every case. */
export async function probeCodexModels(): Promise<ModelRecord[]> {
  const sessionId = `orvex-codex-probe-${newUuid()}`;
  let exitCode: number | null = null;
  const client = new JsonRpcLineClient(
    sessionId,
    { onRequest: (id, method) => void client.respondError(id, { code: -32601, message: `Unsupported method: ${method}` }).catch(() => undefined) },
    { includeJsonrpc: false, label: "codex-probe" },
  );
  let proc: ToolProcess | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let finished = false;
  const work = async () => {
    const home = await invoke<string>("home_dir");
    proc = await startToolProcess({
      sessionId,
      provider: "codex",
      args: ["app-server"],
      cwd: home,
      onLine: (line) => client.pushLine(line),
      onExit: (code) => {
        exitCode = code;
        client.close(new Error(`Codex probe exited (code ${exitCode})`));
      },
    });
    // A probe that timed out while the child started stops it here.
    if (finished) await stopToolProcess(proc);
    await client.request("initialize", { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } }, STEP_MS);
    await client.notify("initialized");
    const account = obj(await client.request("account/read", {}, STEP_MS)) ?? {};
    if (!account.account && account.requiresOpenaiAuth) throw new Error("Codex CLI is not authenticated. Run `codex login` and try again.");
    const rows: Obj[] = [];
    let cursor: string | undefined;
    do {
      const page = obj(await client.request("model/list", cursor ? { cursor } : {}, STEP_MS)) ?? {};
      for (const row of Array.isArray(page.data) ? page.data : Array.isArray(page.models) ? page.models : []) if (obj(row)) rows.push(row as Obj);
      cursor = str(page.nextCursor) || undefined;
    } while (cursor);
    return codexCatalog(rows);
  };
  try {
    return await Promise.race([
      work(),
      new Promise<never>((_r, reject) => (timer = setTimeout(() => reject(new Error("Codex model discovery timed out")), PROBE_MS))),
    ]);
  } finally {
    finished = true;
    clearTimeout(timer);
    client.close(new Error("Codex probe stopped"));
    await stopToolProcess(proc);
  }
}
