// The model picker's rules that do not depend on its view: the order its
// settings appear in, the speed pill, the recents menu and its trigger, and the
// Antigravity agent list the agent setting offers.

import { harnessLabel } from "../harness/types";
import { agentToolNotFoundMessage } from "./availability";
import { findModel, harnessChecked, type ModelRecord, type ModelSetting } from "../harness/modelRegistry";
import { recentModels } from "./choices";
import { resolveModel } from "./resolve";

const MENU_ORDER = ["fast", "lead", "effort", "sidekick", "reasoning", "reasoningEffort", "serviceTier", "thinking", "variant", "agent", "context"];
const PILL_ORDER = ["effort", "reasoning", "reasoningEffort", "variant", "lead", "sidekick", "fast", "thinking", "serviceTier", "context"];

function ordered(settings: ModelSetting[], order: string[]): ModelSetting[] {
  const rank = (s: ModelSetting) => (order.includes(s.id) ? order.indexOf(s.id) : order.length);
  return [...settings].sort((a, b) => rank(a) - rank(b));
}

/** The settings of the picker menu; OpenCode's agent belongs to its adapter. */
export function menuSettings(model: ModelRecord): ModelSetting[] {
  return ordered((model.settings ?? []).filter((s) => !(model.harness === "opencode" && s.id === "agent")), MENU_ORDER);
}

export const pillSettings = (model: ModelRecord) =>
  ordered((model.settings ?? []).filter((s) => !(model.harness === "opencode" && s.id === "agent")), PILL_ORDER);

const FASTISH = /fast|priority|turbo/i;

/** A speed setting with at most two options reads as a Standard/Fast pill that switches to the other value. */
export function speedPill(setting: ModelSetting, value: string | undefined): { label: "Fast" | "Standard"; next: string; tooltip: string } | null {
  if ((setting.id !== "fast" && setting.id !== "serviceTier") || setting.options.length > 2) return null;
  const current = value ?? setting.value;
  const option = setting.options.find((o) => o.value === current);
  const fast = current === "true" || FASTISH.test(current) || FASTISH.test(option?.label ?? "");
  const other = setting.options.find((o) => o.value !== current)?.value ?? (current === "true" ? "false" : "true");
  const label = fast ? "Fast" : "Standard";
  return { label, next: other, tooltip: `Speed: ${label}. Click to switch.` };
}

export const RECENTS_MAX = 6;

/** The recents menu: stored recents found in the registry under their own harness, plus the current model. */
export function recentMenuEntries(harness: string, modelId: string): ModelRecord[] {
  const out: ModelRecord[] = [];
  for (const r of recentModels()) {
    const model = findModel(r.model);
    if (model && model.harness === r.harness && !out.some((x) => x.id === model.id)) out.push(model);
  }
  const current = resolveModel(harness, modelId);
  if (!out.some((x) => x.id === current.id)) out.push(current);
  return out.slice(0, RECENTS_MAX);
}

export const RECENTS_TRIGGER_GAP_MS = 80;

/**
 * The recents menu's trigger: a second trigger within 80 ms is ignored, and a
 * trigger while the menu is open closes it. Answers what the trigger did.
 */
export function recentsTrigger(now: () => number = () => performance.now()) {
  let last = -Infinity;
  let open = false;
  return {
    trigger(): "opened" | "closed" | "ignored" {
      const t = now();
      if (t - last < RECENTS_TRIGGER_GAP_MS) return "ignored";
      last = t;
      open = !open;
      return open ? "opened" : "closed";
    },
    close(): void {
      open = false;
    },
    get open() {
      return open;
    },
  };
}

export interface AntigravityAgent {
  id: string;
  scope: "project" | "user";
}

const AGENT_ID = /^[A-Za-z0-9][A-Za-z0-9_.-]{0,127}$/;

/** The answer of `antigravity_cli_agents`, checked whole. */
export function parseAntigravityAgents(value: unknown): AntigravityAgent[] {
  const invalid = () => new Error("Antigravity CLI returned an invalid agent list");
  if (!Array.isArray(value)) throw invalid();
  return value.map((raw) => {
    const a = raw as Record<string, unknown> | null;
    const id = a?.id;
    const scope = a?.scope;
    if (typeof id !== "string" || !(id === "default" || AGENT_ID.test(id)) || (scope !== "project" && scope !== "user")) throw invalid();
    return { id, scope };
  });
}

export const ANTIGRAVITY_AGENT_SETTING = "antigravityAgent";
export const AGENT_OPEN_DESCRIPTION = "Choose the Antigravity CLI agent before sending the first message.";
export const AGENT_FIXED_DESCRIPTION = "Agent is fixed for this conversation. Start a new chat to choose another agent.";

export interface AgentSetting {
  id: typeof ANTIGRAVITY_AGENT_SETTING;
  label: "Agent";
  value: string;
  options: { value: string; label: string }[];
  description: string;
  /** Why the folder's agents could not be read; the setting then lists none of them. */
  error?: string;
}

/**
 * The Antigravity agent setting of a chat: "Default agent", the folder's
 * agents, and the chosen one marked unavailable when the folder no longer
 * lists it. Once the conversation started only the chosen option remains.
 */
export function antigravityAgentSetting(list: { agents: readonly AntigravityAgent[] } | { error: string } | null, chosen: string | undefined, started: boolean): AgentSetting {
  const value = chosen || "default";
  const agents = list && "agents" in list ? list.agents.filter((a) => a.id !== "default") : [];
  const options = [{ value: "default", label: "Default agent" }, ...agents.map((a) => ({ value: a.id, label: `${a.id} · ${a.scope === "project" ? "Project" : "Global"}` }))];
  if (!options.some((o) => o.value === value)) options.push({ value, label: `${value} · Unavailable` });
  return {
    id: ANTIGRAVITY_AGENT_SETTING,
    label: "Agent",
    value,
    options: started ? options.filter((o) => o.value === value) : options,
    description: started ? AGENT_FIXED_DESCRIPTION : AGENT_OPEN_DESCRIPTION,
    ...(list && "error" in list ? { error: list.error } : {}),
  };
}

// ---- the model list ----------------------------------------------------------------------

/** What a harness's rows say when it cannot be used: still being checked, or how to install it. */
export function unavailableText(harness: string, checked = harnessChecked(harness)): string {
  return checked ? agentToolNotFoundMessage(harness) : "Checking availability…";
}

/** The button's model name: Claude's names without their leading "Claude ". */
export const pickerModelName = (model: ModelRecord) => (model.harness === "claude" ? model.name.replace(/^Claude /, "") : model.name);

/** The models whose name, harness, provider name or provider id holds the search text (any case). */
export function searchModels(models: ModelRecord[], query: string): ModelRecord[] {
  const q = query.trim().toLowerCase();
  if (!q) return models;
  return models.filter((m) => `${m.name} ${harnessLabel(m.harness)} ${m.provider?.name ?? ""} ${m.provider?.id ?? ""}`.toLowerCase().includes(q));
}

export interface ModelGroup {
  name: string;
  models: ModelRecord[];
}

const isFree = (m: ModelRecord) => m.harness === "opencode" && /\bfree\b/i.test(`${m.name} ${m.nativeId ?? ""}`);

/**
 * The list's groups: by provider when any model names one (a model without one
 * under its harness's name), OpenCode's free models first as "Free", the rest
 * in order of first appearance; one unnamed group otherwise.
 */
export function groupModels(models: ModelRecord[]): ModelGroup[] {
  if (!models.some((m) => m.provider)) return [{ name: "", models }];
  const groups: ModelGroup[] = [];
  const free = models.filter(isFree);
  if (free.length) groups.push({ name: "Free", models: free });
  for (const m of models) {
    if (free.includes(m)) continue;
    const name = m.provider?.name ?? harnessLabel(m.harness);
    const group = groups.find((g) => g.name === name && g.name !== "Free");
    if (group) group.models.push(m);
    else groups.push({ name, models: [m] });
  }
  return groups;
}

/** The setting's label: "effort" and "reasoning" read "Effort". */
export const settingLabel = (setting: ModelSetting) => (setting.id === "effort" || setting.id === "reasoning" ? "Effort" : setting.label);
