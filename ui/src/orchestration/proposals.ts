// Assignment proposals: the planning and repair prompts, and the parsing and
// validation of the lead's answer into the tasks of an assignment card.
import { HARNESS_ORDER, type ModelRecord } from "../harness/modelRegistry";
import { pathKey } from "../lib/paths";
import { defaultModelSettings, effortSetting } from "../models";

export interface ModelChoice {
  harness: string;
  model: string;
  name: string;
}
export interface OrchestrationSettings {
  maxWorkers: number;
  choices: ModelChoice[];
}
export interface Assignment {
  id: string;
  title: string;
  prompt: string;
  harness: string;
  model: string;
  modelSettings?: Record<string, string>;
  files: string[];
  dependsOn: string[];
}
export interface ParsedProposal {
  status: "ready" | "invalid";
  title?: string;
  summary?: string;
  tasks?: Assignment[];
  error?: string;
  response?: string;
}

export type ProposalStatus = "planning" | "invalid" | "ready" | "starting" | "approved";

export interface OrchestrationProposal {
  version: 1;
  leadId: string;
  cwd: string;
  checkoutCwd: string;
  request: string;
  author: { harness: string; model: string; name: string };
  settings: OrchestrationSettings;
  status: ProposalStatus;
  title: string;
  summary: string;
  tasks: Assignment[];
  error?: string;
  response?: string;
}

export const MAX_RESPONSE = 200_000;
const NOT_OBJECT = "Expected an assignment object";
const SCHEMA = '{"title":"Short project title","summary":"What you will do and how the work fits together","tasks":[{"id":"task-1","title":"Short task title","prompt":"Self-contained instructions, constraints and checks","harness":"exact harness ID","model":"exact model ID","files":["src/feature"],"dependsOn":[]}]}';

const fail = (message: string): never => {
  throw new Error(message);
};
const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

function required(value: unknown, what: string, limit = 30_000): string {
  if (typeof value !== "string" || !value.trim() || value.trim().length > limit) fail(`Provide ${what}`);
  return (value as string).trim();
}

function texts(value: unknown, what: string, limit: number): string[] {
  if (value === undefined) return [];
  if (!Array.isArray(value) || value.length > limit) fail(`Invalid ${what}`);
  const out: string[] = [];
  for (const entry of value as unknown[]) {
    if (typeof entry === "string" && !entry.trim()) continue;
    const t = required(entry, what, 512);
    if (!out.includes(t)) out.push(t);
  }
  return out;
}

/** The planning turn's text. */
export function planningPrompt(checkoutCwd: string, settings: OrchestrationSettings, request: string): string {
  return [
    "Prepare an orchestration proposal for the user to review in Orvex. Investigate and plan only: do not edit files, start workers, or invoke the Orvex control CLI. No execution is authorized until the user confirms the assignment card.",
    "You are the orchestrator: the user selected you in the composer model picker. Decide the task breakdown and choose each worker's harness and model from the available catalog below. Do not ask the user to assemble a team. They can change your choices in the card before confirming.",
    "Keep planning efficient: inspect only what is needed to understand the request and relevant project conventions. Use the fewest useful tasks, with clear deliverables and acceptance checks. Do not create agents for trivial steps or duplicate investigation. Prefer a fast, economical model for straightforward work and a more capable model when complexity warrants it; do not invent model capabilities or prices. Reuse a suitable harness/model across tasks when that is sufficient. Explain your overall division of work briefly in the summary.",
    'Use only exact harness/model pairs from the catalog. Give each task self-contained instructions and project-relative write scopes; directories own their descendants. Parallelize independent work with disjoint files. Serialize shared-file edits with dependencies and avoid concurrent repository-wide commands. Assign project-wide generation or final combined validation to a task with files ["."]. Workers must not commit, push, switch branches, or write outside the selected checkout. If the user requested Git or cross-checkout finalization, do not create a worker for it: the lead performs only those explicitly authorized final operations after every worker is reviewed, integrated, and the orchestration run is finished. All workers use app-managed isolated checkouts; do not ask them to create or switch worktrees.',
    `The exact checkout root is ${JSON.stringify(checkoutCwd)}. Every files entry must be "." or a path relative to this root. For example, a discovered absolute path beneath this root must be returned without the root prefix. Never use an absolute path or '..'.`,
    "Return your final proposal as one JSON object inside <orvex_proposal>...</orvex_proposal>. The app renders it as an editable card, so do not ask for approval in prose. No Markdown inside the JSON fields. Tasks may reference any task ID; the graph must be acyclic.",
    `Schema: ${SCHEMA}`,
    `Parallel worker limit: ${settings.maxWorkers}`,
    `<available_models>\n${JSON.stringify(settings.choices)}\n</available_models>`,
    `<user_request>\n${request}\n</user_request>`,
  ].join("\n\n");
}

/** The one repair turn's text after an unusable answer. */
export function repairPrompt(checkoutCwd: string, settings: OrchestrationSettings, request: string, error: string | undefined, response: string): string {
  return [
    planningPrompt(checkoutCwd, settings, request),
    "Correct the previous proposal using the validation error below. Reuse your investigation and task breakdown; do not inspect the project again or run tools. Return only the corrected <orvex_proposal> JSON. Include an exact harness and model on every task. Do not execute any assignments.",
    `Validation error: ${error || "The previous proposal was invalid"}`,
    `<previous_response>\n${response.slice(-60_000)}\n</previous_response>`,
  ].join("\n\n");
}

/** The JSON text of an answer: in the tag, else in a code block, else the whole answer. */
export function proposalJson(answer: string): string {
  const tag = /<orvex_proposal>([\s\S]*?)<\/orvex_proposal>/.exec(answer);
  if (tag) return tag[1].trim();
  const block = /```(?:json)?\s*([\s\S]*?)```/.exec(answer);
  if (block) return block[1].trim();
  return answer.trim();
}

export function validateSettings(value: { maxWorkers: unknown; choices: unknown }): OrchestrationSettings {
  const { maxWorkers, choices } = value;
  if (typeof maxWorkers !== "number" || !Number.isInteger(maxWorkers) || maxWorkers < 1 || maxWorkers > 4) fail("Choose 1 to 4 parallel workers");
  if (!Array.isArray(choices) || !choices.length || choices.length > 4096) fail("No worker models are available, or the model catalog is too large. Check your connected harnesses.");
  const out: ModelChoice[] = [];
  for (const c of choices as unknown[]) {
    if (!isObject(c)) fail(NOT_OBJECT);
    const choice = c as Record<string, unknown>;
    const harness = required(choice.harness, "a harness", 32);
    if (!HARNESS_ORDER.includes(harness)) fail("Unknown worker harness");
    const model = required(choice.model, "a model", 256);
    const name = required(choice.name, "a model name", 256);
    if (!out.some((o) => o.harness === harness && o.model === model)) out.push({ harness, model, name });
  }
  return { maxWorkers: maxWorkers as number, choices: out };
}

/** A file scope relative to the checkout root ("." for all of it). */
export function checkScope(scope: string, assignment: string, root: string): string {
  const slashes = scope.replace(/\\/g, "/");
  if (slashes.split("/").includes("..")) fail(`Assignment "${assignment}" has invalid file scope "${scope}". Use project-relative paths without '..', or '.' for the whole project`);
  const lead = /^(\/\/|[A-Za-z]:\/|\/)/.exec(slashes)?.[0] ?? "";
  if (!lead && /^[A-Za-z]:/.test(slashes)) fail(`Assignment "${assignment}" has invalid file scope "${scope}". Use project-relative paths, or '.' for the whole project`);
  const rest = slashes.slice(lead.length).split("/").filter((p) => p && p !== ".").join("/");
  if (!lead) return rest || ".";
  const absolute = lead + rest;
  const rootKey = pathKey(root);
  const key = pathKey(absolute);
  if (!root || !(key === rootKey || key.startsWith(rootKey.endsWith("/") ? rootKey : `${rootKey}/`))) {
    fail(`Assignment "${assignment}" uses file scope "${scope}" outside the selected checkout${root ? ` "${root}"` : ""}. Orchestration currently supports one checkout per run`);
  }
  return key === rootKey ? "." : absolute.slice(pathKey(root).length).replace(/^\/+/, "");
}

export function validateAssignments(value: unknown, settings: OrchestrationSettings, root: string): Assignment[] {
  if (!Array.isArray(value) || value.length < 1 || value.length > 40) fail("Provide 1 to 40 assignments");
  const tasks = (value as unknown[]).map((entry, index) => {
    if (!isObject(entry)) fail(NOT_OBJECT);
    const a = entry as Record<string, unknown>;
    const name = typeof a.id === "string" ? `assignment ${index + 1} (${a.id})` : `assignment ${index + 1}`;
    const model = required(a.model, `a model for ${name}`, 256);
    let harness = typeof a.harness === "string" ? a.harness.trim() : "";
    if (!harness) {
      const offering = [...new Set(settings.choices.filter((c) => c.model === model).map((c) => c.harness))];
      if (offering.length === 1) harness = offering[0];
    }
    harness = required(harness, `a harness for ${name}; use an exact harness/model pair from the available catalog`, 32);
    if (!settings.choices.some((c) => c.harness === harness && c.model === model)) fail(`The harness/model pair for ${name} is outside the available catalog: ${harness} / ${model}`);
    const id = required(a.id, "an assignment ID", 64);
    if (!/^[A-Za-z0-9_-]+$/.test(id)) fail("Assignment IDs must contain letters, numbers, underscores or hyphens");
    const files = [...new Set(texts(a.files, "file scopes", 64).map((f) => checkScope(f, id, root)))];
    if (!files.length) fail(`Assignment "${id}" has no file scopes. Use project-relative paths, or '.' for the whole project`);
    const task: Assignment = { id, title: required(a.title, "a task title", 160), prompt: required(a.prompt, "task instructions"), harness, model, files, dependsOn: texts(a.dependsOn, "dependencies", 40) };
    if (a.modelSettings !== undefined) {
      if (!isObject(a.modelSettings)) fail(NOT_OBJECT);
      const entries = Object.entries(a.modelSettings as Record<string, unknown>);
      if (entries.length > 32) fail("Invalid model settings");
      task.modelSettings = Object.fromEntries(entries.map(([k, v]) => [required(k, "model settings", 128), required(v, "model settings", 256)]));
    }
    return task;
  });
  const ids = tasks.map((t) => t.id);
  if (new Set(ids).size !== ids.length) fail("Assignment IDs must be unique");
  if (tasks.some((t) => t.dependsOn.some((d) => !ids.includes(d)))) fail("A dependency references an unknown assignment");
  const state = new Map<string, "visiting" | "done">();
  const visit = (id: string): void => {
    if (state.get(id) === "done") return;
    if (state.get(id) === "visiting") fail("Assignments have a dependency cycle");
    state.set(id, "visiting");
    for (const d of tasks.find((t) => t.id === id)!.dependsOn) visit(d);
    state.set(id, "done");
  };
  ids.forEach(visit);
  return tasks;
}

/** The card's content from the lead's answer, or why the answer cannot be used. */
export function parseProposal(answer: string, settings: OrchestrationSettings, root: string): ParsedProposal {
  try {
    let value: unknown;
    try {
      value = JSON.parse(proposalJson(answer));
    } catch (e) {
      throw new Error(e instanceof Error ? e.message : String(e));
    }
    if (!isObject(value)) fail(NOT_OBJECT);
    const v = value as Record<string, unknown>;
    return { status: "ready", title: required(v.title, "a proposal title", 160), summary: required(v.summary, "a proposal summary", 2000), tasks: validateAssignments(v.tasks, settings, root) };
  } catch (e) {
    return { status: "invalid", error: `Could not prepare the assignment card: ${e instanceof Error ? e.message : String(e)}`, response: answer.slice(-MAX_RESPONSE) };
  }
}

/** Validates a ready proposal again before its run starts. */
export function recheckProposal(p: OrchestrationProposal): { settings: OrchestrationSettings; tasks: Assignment[] } {
  if (p.status !== "ready") throw new Error("Review a completed proposal before starting");
  const settings = validateSettings(p.settings);
  return { settings, tasks: validateAssignments(p.tasks, settings, p.checkoutCwd) };
}

/**
 * A task's model settings once the card's picker chose `model` for it: the
 * model's defaults, then the task's own settings when it keeps its harness and
 * model, then the chosen effort. Empty values are left out (a stored
 * assignment holds only non-empty settings); nothing at all reads as none.
 */
export function pickedModelSettings(task: Pick<Assignment, "harness" | "model" | "modelSettings">, model: ModelRecord | undefined, pick: { harness: string; model: string }, effort?: string): Record<string, string> | undefined {
  const same = task.harness === pick.harness && task.model === pick.model;
  const merged: Record<string, string> = { ...(model ? defaultModelSettings(model) : {}), ...(same ? task.modelSettings : {}) };
  const setting = effortSetting(model);
  if (effort !== undefined && setting?.options.some((o) => o.value === effort)) merged[setting.id] = effort;
  const kept = Object.entries(merged).filter(([k, v]) => k !== "" && typeof v === "string" && v !== "");
  return kept.length ? Object.fromEntries(kept) : undefined;
}
