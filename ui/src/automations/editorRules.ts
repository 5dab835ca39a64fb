// The rules of the automation editor that hold whatever draws it: when a
// record may be submitted, what a change of working copy or conversation
// does, and the trigger list's edits (at most 20, the primary trigger's copy
// kept in step, the Advanced switch).

import { defaultModelId, modelsFor } from "../harness/modelRegistry";
import { isProjectFolder } from "../lib/paths";
import { firstUsableHarness, projectStartChoice } from "../models";
import { cronScheduleError } from "./cron";
import { makeAutomationTrigger, simpleScheduleToCron, withPrimaryTrigger, automationTriggers } from "./schedules";
import { MAX_TRIGGERS } from "./triggerOptions";
import type { AutomationTrigger, AutomationUpsert } from "./types";

export const OPERATOR_CONTINUE_NOTE =
  "Continued chats keep any existing Operator access, even with this switch off. Turn Operator off in that chat, or choose Start fresh for a new normal chat.";

/** The least permissive run mode first: where event runs start. */
const MODES_BY_CAUTION = ["supervised", "auto-accept-edits", "auto", "full-access"];

export function canSubmitAutomation(d: AutomationUpsert): boolean {
  if (!d.name.trim() || !d.prompt.trim() || !isProjectFolder(d.cwd) || !d.model) return false;
  return automationTriggers(d).every((t) => t.kind !== "time" || t.scheduleKind !== "custom" || cronScheduleError(t.cron) === null);
}

export function withWorkingCopy(d: AutomationUpsert, mode: string): AutomationUpsert {
  return { ...d, workspaceMode: mode, worktreeCwd: "", reuseSession: mode === "current" ? d.reuseSession : false };
}

export const withTriggers = (d: AutomationUpsert, triggers: readonly AutomationTrigger[]): AutomationUpsert => withPrimaryTrigger(d, triggers);

/**
 * A new trigger at the end. The first event trigger moves the run mode to
 * the least permissive the harness offers, unless the user chose one in this
 * editor: tracker text reaches an agent nobody watches.
 */
export function addTrigger(d: AutomationUpsert, kind: string, event: string, options: { modeChosen: boolean; modes?: readonly string[] }): AutomationUpsert {
  const list = automationTriggers(d);
  if (list.length >= MAX_TRIGGERS) return d;
  const next = withTriggers(d, [...list, makeAutomationTrigger(kind, event)]);
  const firstEvent = kind !== "time" && !list.some((t) => t.kind !== "time");
  return firstEvent && !options.modeChosen ? { ...next, runtimeMode: cautiousMode(options.modes) } : next;
}

export function cautiousMode(offered: readonly string[] = MODES_BY_CAUTION): string {
  return MODES_BY_CAUTION.find((m) => offered.includes(m)) ?? offered[0] ?? "supervised";
}

export const replaceTrigger = (d: AutomationUpsert, t: AutomationTrigger) => withTriggers(d, automationTriggers(d).map((x) => (x.id === t.id ? t : x)));
export const removeTrigger = (d: AutomationUpsert, id: string) => withTriggers(d, automationTriggers(d).filter((x) => x.id !== id));

/** The Advanced switch: on makes the simple schedule a cron text; off goes back to the remembered simple kind. */
export function withAdvanced(t: AutomationTrigger, on: boolean, lastSimple: string): AutomationTrigger {
  if (on) return { ...t, scheduleKind: "custom", event: "custom", cron: simpleScheduleToCron(t) };
  return { ...t, scheduleKind: lastSimple, event: lastSimple };
}

/** One of the five cron fields typed: the others keep their text, an empty one becomes "*". */
export function withCronField(cron: string, index: number, text: string): string {
  const parts = cron.trim().split(/\s+/);
  return Array.from({ length: 5 }, (_, i) => (i === index ? text : parts[i] || "*")).join(" ");
}

/**
 * Project, harness and model of a new automation: the view's project when it
 * is usable, else the first recent one; the selected automation's agent, else
 * the project's starting one, while the project shows it and it can run; the
 * model that goes with that agent.
 */
export function newAutomationDefaults(cwd: string, recents: readonly { path: string }[], selected: { harness: string; model: string } | null): { cwd: string; harness: string; model: string } {
  const project = isProjectFolder(cwd) ? cwd : (recents[0]?.path ?? "~");
  const start = projectStartChoice(project);
  const harness = firstUsableHarness(project, selected?.harness ?? start.harness);
  const model =
    selected && selected.harness === harness && selected.model
      ? selected.model
      : start.harness === harness && start.model
        ? start.model
        : (modelsFor(harness)[0]?.id ?? defaultModelId(harness));
  return { cwd: project, harness, model };
}
