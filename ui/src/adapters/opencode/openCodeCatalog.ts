// OpenCode's model catalogue, read from the tool itself: "models --verbose"
// prints each model's "provider/model" line followed by its JSON, and
// "agent list" prints each agent with its mode in parentheses; the second
// generation's background service answers the same from its model, provider
// and agent lists.

import { invoke } from "../../bridge/core";
import { execHarness, resolveHarness } from "../../harness/client";
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";
import { OpenCodeClient, openCodeBackgroundService, openCodeVersion } from "./openCodeClient";
import { isObj, type Obj } from "../../harness/pick";

/** Agents OpenCode runs for itself, never offered to pick. */
export const HIDDEN_AGENTS = new Set(["compaction", "summary", "title"]);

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

const PROVIDER_NAMES: Record<string, string> = {
  anthropic: "Anthropic",
  deepseek: "DeepSeek",
  "github-copilot": "GitHub Copilot",
  "google-antigravity": "Antigravity",
  "google-gemini-cli": "Gemini CLI",
  "lm-studio": "LM Studio",
  ollama: "Ollama",
  openai: "OpenAI",
  "openai-codex": "OpenAI Codex",
  opencode: "OpenCode",
  "opencode-go": "OpenCode Go",
  openrouter: "OpenRouter",
  xai: "xAI",
};

/** A provider's display name: the known ones as they write themselves, others word by word. */
export function openCodeProviderName(id: string): string {
  if (Object.hasOwn(PROVIDER_NAMES, id)) return PROVIDER_NAMES[id];
  return id
    .split(/[-_/]/)
    .filter(Boolean)
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(" ");
}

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
      provider: { id: provider, name: openCodeProviderName(provider) },
      ...(context ? { contextWindow: context } : {}),
      ...(settings.length ? { settings } : {}),
    });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name));
}

// The list a v2 answer holds: itself, or the first list among its members.
function listIn(value: unknown, keys: string[]): unknown[] {
  if (Array.isArray(value)) return value;
  if (!isObj(value)) return [];
  for (const k of keys) if (Array.isArray(value[k])) return value[k] as unknown[];
  return [];
}

/** The v2 service's models, providers and agents as the entries of the command-line listing. */
export function openCodeV2Catalog(models: unknown, providers: unknown, agents: unknown): ModelRecord[] {
  const providerNames = new Map<string, string>();
  for (const p of listIn(providers, ["all", "providers"])) {
    if (isObj(p) && typeof p.id === "string" && typeof p.name === "string" && p.name.trim()) providerNames.set(p.id, p.name.trim());
  }
  const rows: { provider: string; model: string; info: Obj }[] = [];
  for (const m of listIn(models, ["all", "models"])) {
    if (!isObj(m)) continue;
    const provider = typeof m.providerID === "string" ? m.providerID : "";
    const raw = typeof m.id === "string" ? m.id : typeof m.modelID === "string" ? m.modelID : "";
    const model = provider && raw.startsWith(`${provider}/`) ? raw.slice(provider.length + 1) : raw;
    if (provider && model) rows.push({ provider, model, info: m });
  }
  const pickable: string[] = [];
  for (const a of listIn(agents, ["all", "agents"])) {
    if (!isObj(a) || typeof a.name !== "string") continue;
    if ((a.mode === "primary" || a.mode === "all") && !HIDDEN_AGENTS.has(a.name) && !pickable.includes(a.name)) pickable.push(a.name);
  }
  return openCodeCatalog(rows, pickable).map((e) => {
    const name = e.provider && providerNames.get(e.provider.id);
    return name ? { ...e, provider: { id: e.provider!.id, name } } : e;
  });
}

/** Asks the installed tool for its models and agents, in the home folder:
 * the command-line listings of v1, the background service of v2. */
export async function probeOpenCodeModels(): Promise<ModelRecord[]> {
  const command = await resolveHarness("opencode");
  const home = await invoke<string>("home_dir").catch(() => "");
  if ((await openCodeVersion(command, home)) === "v2") {
    const service = await openCodeBackgroundService(command, home);
    const client = new OpenCodeClient(service.url, home, "v2", service.password);
    const [models, providers, agents] = await Promise.all([client.listModels(), client.listProviders().catch(() => []), client.listAgents().catch(() => [])]);
    return openCodeV2Catalog(models, providers, agents);
  }
  const [models, agents] = await Promise.all([
    execHarness(command, ["models", "--verbose"], home, "opencode"),
    execHarness(command, ["agent", "list"], home, "opencode").catch(() => ({ stdout: "" })),
  ]);
  return openCodeCatalog(parseVerboseModels(String(models.stdout ?? "")), parseAgents(String(agents.stdout ?? "")));
}
