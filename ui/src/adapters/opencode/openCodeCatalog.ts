// OpenCode's model catalogue, read from the tool itself: "models --verbose"
// prints each model's "provider/model" line followed by its JSON, and
// "agent list" prints each agent with its mode in parentheses.

import { invoke } from "../../bridge/core";
import { execHarness, resolveHarness } from "../../harness/client";
import type { ModelRecord, ModelSetting } from "../../models/registry";

/** Agents OpenCode runs for itself, never offered to pick. */
export const HIDDEN_AGENTS = new Set(["compaction", "summary", "title"]);

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === "object" && !Array.isArray(v);
const HEADER = /^([A-Za-z0-9][\w.@:-]*)\/(\S+)$/;

/** The models of "models --verbose": each header line with the JSON object below it. */
export function parseVerboseModels(text: string): { provider: string; model: string; info: Obj }[] {
  const out: { provider: string; model: string; info: Obj }[] = [];
  const lines = text.split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const head = HEADER.exec(lines[i].trim());
    if (!head || lines[i].startsWith(" ")) continue;
    let body = "";
    let j = i + 1;
    while (j < lines.length && !(HEADER.test(lines[j].trim()) && !lines[j].startsWith(" "))) body += lines[j++] + "\n";
    let info: Obj = {};
    try {
      const parsed = body.trim() ? JSON.parse(body) : {};
      if (isObj(parsed)) info = parsed;
    } catch {
      // a model whose details do not read is still listed by its id
    }
    out.push({ provider: head[1], model: head[2], info });
    i = j - 1;
  }
  return out;
}

/** The pickable agents of "agent list": mode "primary" or "all", not OpenCode's own. */
export function parseAgents(text: string): string[] {
  const out: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const m = /^(\S+) \((\w+)\)\s*$/.exec(line);
    if (m && (m[2] === "primary" || m[2] === "all") && !HIDDEN_AGENTS.has(m[1]) && !out.includes(m[1])) out.push(m[1]);
  }
  return out;
}

const label = (s: string) => s.replace(/[-_]+/g, " ").replace(/\b\w/g, (c) => c.toUpperCase());

export function openCodeCatalog(models: { provider: string; model: string; info: Obj }[], agents: string[]): ModelRecord[] {
  const agentSetting: ModelSetting | null = agents.length
    ? { id: "agent", label: "Agent", kind: "select", value: agents.includes("build") ? "build" : agents[0], options: agents.map((a) => ({ value: a, label: label(a) })) }
    : null;
  const seen = new Set<string>();
  const out: ModelRecord[] = [];
  for (const { provider, model, info } of models) {
    const native = `${provider}/${model}`;
    if (seen.has(native) || info.status === "disabled" || info.disabled === true) continue;
    seen.add(native);
    const variants = isObj(info.variants) ? Object.keys(info.variants) : [];
    const settings: ModelSetting[] = [
      ...(variants.length ? [{ id: "variant", label: "Variant", kind: "select" as const, value: "", options: [{ value: "", label: "Default" }, ...variants.map((v) => ({ value: v, label: label(v) }))] }] : []),
      ...(agentSetting ? [agentSetting] : []),
    ];
    const limit = isObj(info.limit) ? info.limit : {};
    const context = typeof limit.context === "number" && limit.context > 0 ? limit.context : undefined;
    out.push({
      id: `opencode:${native}`,
      harness: "opencode",
      name: typeof info.name === "string" && info.name.trim() ? info.name.trim() : model,
      nativeId: native,
      provider: { id: provider, name: provider === "opencode" ? "OpenCode" : label(provider) },
      ...(context ? { contextWindow: context } : {}),
      ...(settings.length ? { settings } : {}),
    });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name));
}

/** Asks the installed tool for its models and agents, in the home folder. */
export async function probeOpenCodeModels(): Promise<ModelRecord[]> {
  const command = await resolveHarness("opencode");
  const home = await invoke<string>("home_dir").catch(() => undefined);
  const [models, agents] = await Promise.all([
    execHarness(command, ["models", "--verbose"], home, "opencode"),
    execHarness(command, ["agent", "list"], home, "opencode").catch(() => ({ stdout: "" })),
  ]);
  return openCodeCatalog(parseVerboseModels(String(models.stdout ?? "")), parseAgents(String(agents.stdout ?? "")));
}
