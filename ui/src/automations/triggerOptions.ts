// The kinds and events a trigger can have, with their labels, and the short
// texts that name an automation's triggers on its card and a run's trigger in
// the run history.

import { automationTriggers, describeSchedule } from "./schedules";
import type { AutomationRun, AutomationTrigger, AutomationUpsert } from "./types";

export const MAX_TRIGGERS = 20;

export interface TriggerKindOption {
  kind: string;
  label: string;
}

export const triggerKindOptions: readonly TriggerKindOption[] = [
  { kind: "time", label: "Scheduled" },
  { kind: "github", label: "GitHub" },
  { kind: "linear", label: "Linear" },
  { kind: "jira", label: "Jira" },
  { kind: "gitlab", label: "GitLab" },
  { kind: "azuredevops", label: "Azure DevOps" },
];

export const triggerEventOptions: Readonly<Record<string, readonly { value: string; label: string }[]>> = {
  time: [
    { value: "hourly", label: "Hourly" },
    { value: "daily", label: "Daily" },
    { value: "weekdays", label: "Weekdays" },
    { value: "weekly", label: "Weekly" },
    { value: "custom", label: "Advanced custom" },
  ],
  github: [
    { value: "draft_opened", label: "Draft opened" },
    { value: "pull_request_opened", label: "Pull request opened" },
    { value: "issue_opened", label: "Issue opened" },
  ],
  linear: [{ value: "issue_created", label: "Issue created" }],
  jira: [{ value: "issue_created", label: "Issue appeared" }],
  gitlab: [
    { value: "merge_request_opened", label: "Merge request opened" },
    { value: "issue_opened", label: "Issue opened" },
  ],
  azuredevops: [
    { value: "pull_request_appeared", label: "Pull request appeared" },
    { value: "work_item_appeared", label: "Work item appeared" },
  ],
};

export const triggerKindLabel = (kind: string): string => triggerKindOptions.find((o) => o.kind === kind)?.label ?? kind;

export const triggerEventOption = (kind: string, event: string) => (Object.prototype.hasOwnProperty.call(triggerEventOptions, kind) ? triggerEventOptions[kind] : []).find((o) => o.value === event);

const eventText = (kind: string, event: string) => triggerEventOption(kind, event)?.label ?? triggerKindLabel(kind);

/** The kinds whose label holds the search text (both lower-cased). */
export function filterTriggerKinds(search: string): TriggerKindOption[] {
  const q = search.toLocaleLowerCase();
  return triggerKindOptions.filter((o) => o.label.toLocaleLowerCase().includes(q));
}

export function triggerText(t: AutomationTrigger): string {
  return t.kind === "time" ? describeSchedule(t) : eventText(t.kind, t.event);
}

/** The card's line: the first trigger's text, and "+N" for the others. */
export function automationTriggerSummary(a: Parameters<typeof automationTriggers>[0]): string {
  const list = automationTriggers(a);
  if (list.length === 0) return "No trigger";
  return list.length > 1 ? `${triggerText(list[0])} +${list.length - 1}` : triggerText(list[0]);
}

/** What the run history names a run's trigger by, from the record's current triggers; and the kind of its icon. */
export function runTriggerLabel(run: Pick<AutomationRun, "trigger" | "eventKind" | "event">, record: AutomationUpsert): { kind: string; text: string } {
  if (run.trigger === "manual") return { kind: "time", text: "Test run" };
  if (run.trigger === "event") {
    const kind = run.eventKind || record.triggerKind;
    return { kind, text: eventText(kind, run.event || record.triggerEvent) };
  }
  const list = automationTriggers(record);
  const time = list.find((t) => t.kind === "time");
  if (time) return { kind: "time", text: `Scheduled · ${describeSchedule(time)}` };
  if (list[0]) return { kind: list[0].kind, text: eventText(list[0].kind, list[0].event) };
  return { kind: "time", text: "Scheduled" };
}

export const RUN_STATUS_TEXT: Record<string, string> = { succeeded: "Succeeded", failed: "Failed", skipped: "Skipped", cancelled: "Cancelled", running: "Running" };
export const runStatusText = (status: string): string => RUN_STATUS_TEXT[status] ?? "Pending";

/** The 48 half-hour times, with a current value that is not one of them first. */
export function timeOfDayOptions(current: string): string[] {
  const all = Array.from({ length: 48 }, (_, i) => `${String(Math.floor(i / 2)).padStart(2, "0")}:${i % 2 ? "30" : "00"}`);
  return current && !all.includes(current) ? [current, ...all] : all;
}
