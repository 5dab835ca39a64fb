// The front end's road to the automation commands of the core: drafts, the
// upsert form of a stored definition, listing (with the legacy harness's
// migration), saving, enabling, deleting, runs, claims of due occurrences,
// start-up recovery, the last listing's cache and the change signals.

import { invoke, listen } from "../bridge/core";
import type { JsonRecord } from "../bridge/commands.generated";
import { readOperatorMessage } from "../turns";
import { dueOccurrences, automationTriggers, makeAutomationTrigger, nextTriggersRunAt, withPrimaryTrigger } from "./schedules";
import { defaultCronText } from "./cron";
import type { Automation, AutomationRun, AutomationTrigger, AutomationUpsert, ClaimedAutomationRun } from "./types";

export const AUTOMATIONS_CHANGED_EVENT = "orvex:automations-changed";
export const AUTOMATIONS_LOCAL_CHANGED_EVENT = "orvex:automations-local-changed";
const LEGACY_HARNESS = "antigravity";
const MIGRATED_HARNESS = "antigravity-cli";

let cache: Automation[] | null = null;

export const cachedAutomations = (): Automation[] | null => cache;

export function announceAutomationsChanged(): void {
  cache = null;
  window.dispatchEvent(new Event(AUTOMATIONS_LOCAL_CHANGED_EVENT));
}

export function subscribeAutomations(callback: () => void): () => void {
  let ended = false;
  const local = () => callback();
  window.addEventListener(AUTOMATIONS_LOCAL_CHANGED_EVENT, local);
  let unlisten: (() => void) | null = null;
  try {
    unlisten = listen(AUTOMATIONS_CHANGED_EVENT, () => {
      if (ended) return;
      cache = null;
      callback();
    });
  } catch {
    // no core events in this page: the window's own signal still arrives
  }
  return () => {
    ended = true;
    unlisten?.();
    window.removeEventListener(AUTOMATIONS_LOCAL_CHANGED_EVENT, local);
  };
}

export function newAutomationDraft(cwd: string, harness: string, model: string): AutomationUpsert {
  return {
    name: "",
    prompt: "",
    harness,
    model,
    modelSettings: {},
    cwd,
    workspaceMode: "worktree",
    worktreeCwd: "",
    sessionFolderId: "",
    reuseSession: false,
    operatorMode: false,
    runtimeMode: "auto",
    triggerKind: "time",
    triggerEvent: "",
    scheduleKind: "weekdays",
    minute: 0,
    time: "09:00",
    dayOfWeek: 1,
    cron: defaultCronText,
    triggers: [],
    missedRunGraceMinutes: 720,
    enabled: true,
  };
}

/** The trigger of a template: a kind, an event and the schedule fields it sets. */
export interface TemplateTrigger {
  kind: string;
  event: string;
  scheduleKind?: string;
  time?: string;
  dayOfWeek?: number;
  minute?: number;
}

export function automationDraftFromTemplate(cwd: string, harness: string, model: string, template: { name: string; prompt: string; trigger: TemplateTrigger }): AutomationUpsert {
  const { kind, event, scheduleKind, time, dayOfWeek, minute } = template.trigger;
  const trigger = makeAutomationTrigger(kind, event, { scheduleKind, time, dayOfWeek, minute });
  // An event run acts on text from outside the project: it starts in the most careful mode.
  const runtimeMode = kind === "time" ? "auto" : "supervised";
  return withPrimaryTrigger({ ...newAutomationDraft(cwd, harness, model), name: template.name, prompt: template.prompt, runtimeMode }, [trigger]);
}

export function automationToUpsert(a: Automation): AutomationUpsert {
  return {
    id: a.id,
    name: a.name,
    prompt: a.prompt,
    harness: a.harness,
    model: a.model,
    modelSettings: a.modelSettings ?? {},
    cwd: a.cwd,
    workspaceMode: a.workspaceMode,
    worktreeCwd: a.worktreeCwd ?? "",
    sessionFolderId: a.sessionFolderId ?? "",
    reuseSession: a.reuseSession,
    operatorMode: a.operatorMode ?? false,
    runtimeMode: a.runtimeMode,
    triggerKind: a.triggerKind,
    triggerEvent: a.triggerEvent,
    triggers: automationTriggers(a),
    scheduleKind: a.scheduleKind,
    minute: a.minute,
    time: a.time,
    dayOfWeek: a.dayOfWeek,
    cron: a.cron ?? defaultCronText,
    missedRunGraceMinutes: a.missedRunGraceMinutes,
    enabled: a.enabled,
  };
}

/** What a run sends its agent: behind "/operator " in operator mode, unless it starts with an app command already. */
export function operatorPrompt(automation: Pick<Automation, "operatorMode">, prompt: string): string {
  return automation.operatorMode && !readOperatorMessage(prompt) ? `/operator ${prompt}` : prompt;
}

export function migrateLegacyAutomation(a: Automation): Automation {
  if (a.harness !== LEGACY_HARNESS) return a;
  const rest = (a.model ?? "").replace(/^antigravity:/, "");
  return { ...a, harness: MIGRATED_HARNESS, model: `${MIGRATED_HARNESS}:${rest || "default"}` };
}

const asJson = (a: object) => a as unknown as JsonRecord;

export async function listAutomations(): Promise<Automation[]> {
  const stored = await invoke<Automation[]>("automations_list", {});
  const list = stored.map(migrateLegacyAutomation);
  await Promise.all(list.filter((a, i) => a !== stored[i]).map((a) => invoke("automations_upsert", { automation: asJson(a) }).catch(() => undefined)));
  cache = list;
  return list;
}

export async function saveAutomation(draft: AutomationUpsert, now: number = Date.now()): Promise<Automation> {
  const triggers: AutomationTrigger[] = draft.triggers ?? automationTriggers(draft);
  const shaped = withPrimaryTrigger(draft, triggers);
  const record = { ...shaped, id: shaped.id || crypto.randomUUID(), nextRunAt: nextTriggersRunAt(triggers, now) };
  const saved = await invoke<Automation>("automations_upsert", { automation: asJson(record) });
  announceAutomationsChanged();
  return saved;
}

export const setAutomationEnabled = (a: Automation, enabled: boolean): Promise<Automation> => saveAutomation({ ...automationToUpsert(a), enabled });

export async function deleteAutomation(id: string): Promise<void> {
  await invoke("automations_delete", { id });
  announceAutomationsChanged();
}

export const listAutomationRuns = (automationId: string): Promise<AutomationRun[]> => invoke<AutomationRun[]>("automation_runs_list", { automationId });

export const recoverAutomationRuns = (startedBefore: number, now: number = Date.now()): Promise<ClaimedAutomationRun[]> =>
  invoke<ClaimedAutomationRun[]>("automation_runs_recover", { startedBefore, now });

export async function runAutomationNow(automationId: string, now: number = Date.now()): Promise<AutomationRun> {
  const run = await invoke<AutomationRun>("automation_run_now", { automationId, now });
  announceAutomationsChanged();
  return run;
}

export async function updateAutomationRun(runId: string, status: string, options: { sessionId?: string; error?: string } = {}, now: number = Date.now()): Promise<AutomationRun> {
  const run = await invoke<AutomationRun>("automation_run_update", { runId, status, sessionId: options.sessionId ?? null, error: options.error ?? null, now });
  announceAutomationsChanged();
  return run;
}

const isDue = (a: Automation, now: number) => a.enabled && a.nextRunAt <= now && automationTriggers(a).some((t) => t.kind === "time");

/**
 * Claims every due occurrence of the enabled automations, oldest first, one
 * after another (each claim moves the stored next run the next one expects).
 * A refused or failed claim, or a schedule this page cannot read, ends only
 * that automation's walk. Only "pending" runs come back.
 */
export async function claimDueAutomationRuns(now: number = Date.now()): Promise<ClaimedAutomationRun[]> {
  const due = (await listAutomations()).filter((a) => isDue(a, now));
  const claimed: ClaimedAutomationRun[] = [];
  for (const automation of due) {
    let occurrences;
    try {
      occurrences = dueOccurrences(automationTriggers(automation), automation.nextRunAt, now);
    } catch (e) {
      console.warn("[orvex] automation schedule", automation.id, e);
      continue;
    }
    for (const o of occurrences) {
      let got: ClaimedAutomationRun | null;
      try {
        got = await invoke<ClaimedAutomationRun | null>("automations_claim_due", { automationId: automation.id, expectedNextRunAt: o.scheduledFor, nextRunAt: o.nextRunAt, now });
      } catch {
        got = null;
      }
      if (!got) break;
      if (got.run.status === "pending") claimed.push(got);
    }
  }
  if (due.length > 0) announceAutomationsChanged();
  return claimed;
}
