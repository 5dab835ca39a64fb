// The Triggers section of the automation editor: the trigger rows with their
// schedule or event fields, and the two-level menu that adds a trigger (the
// trackers' kinds only while connected).

import { useEffect, useRef, useState } from "react";
import { gitBranches } from "../../git";
import { isProjectFolder } from "../../lib/paths";
import { PillSelect } from "./PillSelect";
import { AzureDevops, ChevronRight, Clock, Github, Gitlab, Jira, Linear, Plus, Search, X } from "../../lib/icons";
import { cronFieldTable, cronScheduleError, describeCronSchedule, weekdayNames } from "../cron";
import { addTrigger, removeTrigger, replaceTrigger, withAdvanced, withCronField } from "../editorRules";
import { automationTriggers, formatNextRun, nextScheduleRunAt } from "../schedules";
import { filterTriggerKinds, MAX_TRIGGERS, timeOfDayOptions, triggerEventOption, triggerEventOptions, triggerKindLabel } from "../triggerOptions";
import type { AutomationTrigger, AutomationUpsert } from "../types";

export interface TrackerConnections {
  github: boolean;
  linear: boolean;
  jira: boolean;
  gitlab: boolean;
  azuredevops: boolean;
}

const CRON_HELP =
  "Five fields, in order: minute, hour, day of month, month, weekday. Use * for any, 1,3 for a list, 1-5 for a range, or */15 for steps. Sunday is 0 or 7. When both day fields are restricted, either can match. A day field starting with * requires both to match. Runs use this computer's local timezone.";
const CRON_EXAMPLES = [
  ["0 21 * * *", "Every day at 9pm"],
  ["0 21 * * 1-5", "Weekdays at 9pm"],
  ["*/15 * * * *", "Every 15 minutes"],
  ["0 */2 * * *", "Every two hours, at minute 00"],
  ["0 21 2 * *", "2nd of each month at 9pm"],
].map(([value, label]) => ({ value, label }));
const DAYS = weekdayNames.map((label, i) => ({ value: String(i), label }));
const MINUTES = [0, 15, 30, 45].map((m) => ({ value: String(m), label: `:${String(m).padStart(2, "0")}` }));
const LEAD: Record<string, string> = { hourly: "Every hour at", daily: "Every day at", weekdays: "Every weekday at", weekly: "Every week on" };

const KIND_ICONS: Record<string, typeof Clock> = { time: Clock, github: Github, linear: Linear, jira: Jira, gitlab: Gitlab, azuredevops: AzureDevops };

/** A clock for a schedule, the tracker's logo for an event. */
export function TriggerKindIcon({ kind }: { kind: string }) {
  const Icon = KIND_ICONS[kind];
  if (Icon) return <Icon size={14} aria-hidden data-kind={kind} />;
  return <span className="automation-kind-badge" data-kind={kind} data-letter={triggerKindLabel(kind).slice(0, 1)} aria-hidden />;
}

const available = (kind: string, c: TrackerConnections) => kind === "time" || !!c[kind as keyof TrackerConnections];

function nextRunText(t: AutomationTrigger): string | null {
  try {
    return formatNextRun(nextScheduleRunAt(t));
  } catch {
    return null;
  }
}

function ScheduleFields({ trigger, onChange }: { trigger: AutomationTrigger; onChange(t: AutomationTrigger): void }) {
  const lastSimple = useRef(trigger.scheduleKind === "custom" ? "daily" : trigger.scheduleKind);
  if (trigger.scheduleKind !== "custom") lastSimple.current = trigger.scheduleKind;
  const advanced = (
    <label className="automation-advanced-switch">
      Advanced
      <input type="checkbox" role="switch" aria-label="Advanced custom schedule" checked={trigger.scheduleKind === "custom"} onChange={(e) => onChange(withAdvanced(trigger, e.target.checked, lastSimple.current))} />
    </label>
  );
  if (trigger.scheduleKind === "custom") {
    const error = cronScheduleError(trigger.cron);
    const parts = trigger.cron.trim().split(/\s+/);
    return (
      <div className="automation-cron">
        <div className="automation-cron-title">
          <span>Custom schedule</span>
          {advanced}
        </div>
        <label>
          Cron expression
          <input className="automation-mono" maxLength={256} spellCheck={false} autoComplete="off" aria-invalid={!!error} value={trigger.cron} onChange={(e) => onChange({ ...trigger, cron: e.target.value })} />
        </label>
        <div className="automation-cron-fields">
          {cronFieldTable.map((row, i) => (
            <label key={row.label}>
              {`${row.label} (${row.min}–${row.max})`}
              <input aria-label={`Cron ${row.label.toLowerCase()}`} value={parts[i] ?? ""} onChange={(e) => onChange({ ...trigger, cron: withCronField(trigger.cron, i, e.target.value) })} />
            </label>
          ))}
        </div>
        <p className="automation-setting-hint">{CRON_HELP}</p>
        <PillSelect label="Custom schedule examples" value="" placeholder="Choose an example" options={CRON_EXAMPLES} onChange={(cron) => cron && onChange({ ...trigger, cron })} />
        {error ? (
          <p role="alert" className="automation-error-text">
            {error}
          </p>
        ) : (
          <p aria-live="polite">
            {describeCronSchedule(trigger.cron)}
            <br />
            <span className="automation-muted">{nextRunText(trigger)}</span>
          </p>
        )}
      </div>
    );
  }
  const kind = trigger.scheduleKind;
  const times = timeOfDayOptions(trigger.time);
  return (
    <span className="automation-sentence">
      <span>{LEAD[kind] ?? LEAD.weekly}</span>
      {(kind === "weekly" || !LEAD[kind]) && (
        <>
          <PillSelect label="Day" value={String(trigger.dayOfWeek)} options={DAYS} onChange={(v) => onChange({ ...trigger, dayOfWeek: Number(v) })} />
          <span>at</span>
        </>
      )}
      {kind === "hourly" ? (
        <PillSelect label="Minute" value={String(trigger.minute)} options={MINUTES} onChange={(v) => onChange({ ...trigger, minute: Number(v) })} />
      ) : (
        <PillSelect label="Time" value={trigger.time} options={times.map((t) => ({ value: t, label: t }))} onChange={(time) => onChange({ ...trigger, time })} />
      )}
      <span className="automation-muted">{nextRunText(trigger)}</span>
      {advanced}
    </span>
  );
}

/**
 * The project's branch names, asked when the row opens and whenever the
 * project changes; a failure or a reply for another project leaves the list
 * empty.
 */
function useProjectBranches(cwd: string): string[] {
  const [names, setNames] = useState<string[]>([]);
  useEffect(() => {
    setNames([]);
    if (!isProjectFolder(cwd)) return;
    let live = true;
    gitBranches(cwd).then(
      (r) => live && setNames([...new Set((r?.branches ?? []).map((b) => b.name).filter(Boolean))]),
      () => live && setNames([]),
    );
    return () => {
      live = false;
    };
  }, [cwd]);
  return names;
}

function BranchPill({ trigger, cwd, onChange }: { trigger: AutomationTrigger; cwd: string; onChange(t: AutomationTrigger): void }) {
  const usable = isProjectFolder(cwd);
  const names = useProjectBranches(cwd);
  const list = trigger.branch && !names.includes(trigger.branch) ? [trigger.branch, ...names] : names;
  return (
    <PillSelect
      label="Branch"
      value={trigger.branch}
      placeholder="Select a branch"
      emptyLabel={usable ? "No branches found" : "Choose a project first"}
      disabled={!usable}
      options={list.map((name) => ({ value: name, label: name }))}
      onChange={(branch) => onChange({ ...trigger, branch })}
    />
  );
}

function EventFields({ trigger, cwd, onChange }: { trigger: AutomationTrigger; cwd: string; onChange(t: AutomationTrigger): void }) {
  const actor = (
    <>
      <span>by</span>
      <PillSelect
        label="Actor"
        value={trigger.actor || "anyone"}
        options={[...(trigger.actor && trigger.actor !== "anyone" ? [{ value: trigger.actor, label: trigger.actor }] : []), { value: "anyone", label: "Anyone" }]}
        onChange={(actor) => onChange({ ...trigger, actor })}
      />
    </>
  );
  if (trigger.event === "push_to_branch")
    return (
      <span className="automation-sentence">
        <span>Push</span>
        <span>on</span>
        <BranchPill trigger={trigger} cwd={cwd} onChange={onChange} />
        {actor}
      </span>
    );
  return (
    <span className="automation-sentence">
      <span>{triggerEventOption(trigger.kind, trigger.event)?.label ?? trigger.event}</span>
      {actor}
    </span>
  );
}

export function TriggerSection({
  draft,
  connections,
  modeChosen,
  modes,
  onChange,
  onTriggers,
}: {
  draft: AutomationUpsert;
  connections: TrackerConnections;
  modeChosen: boolean;
  modes?: readonly string[];
  onChange(next: AutomationUpsert): void;
  onTriggers(list: AutomationTrigger[]): void;
}) {
  const triggers = automationTriggers(draft);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [sub, setSub] = useState<string | null>(null);
  const kinds = filterTriggerKinds(search);
  const shownSub = sub && kinds.some((k) => k.kind === sub) ? sub : null;
  const close = () => {
    setOpen(false);
    setSub(null);
  };
  const add = (kind: string, event: string) => {
    close();
    if (triggers.length >= MAX_TRIGGERS || !available(kind, connections)) return;
    onChange(addTrigger(draft, kind, event, { modeChosen, modes }));
  };
  return (
    <section>
      <h3>Triggers</h3>
      <div className="automation-box">
        {triggers.map((t) => (
          <div key={t.id} className="automation-trigger-row">
            <TriggerKindIcon kind={t.kind} />
            {t.kind === "time" ? <ScheduleFields trigger={t} onChange={(n) => onChange(replaceTrigger(draft, n))} /> : <EventFields trigger={t} cwd={draft.cwd} onChange={(n) => onChange(replaceTrigger(draft, n))} />}
            <button type="button" className="automation-remove" aria-label="Remove trigger" onClick={() => onTriggers(removeTrigger(draft, t.id).triggers ?? [])}>
              <X size={12} />
            </button>
          </div>
        ))}
        {triggers.length > 0 && <hr />}
        <div className="automation-add-wrap">
          <button
            type="button"
            className="automation-add"
            disabled={triggers.length >= MAX_TRIGGERS}
            aria-expanded={open}
            onClick={() => {
              setSearch("");
              setSub(null);
              setOpen(!open);
            }}
          >
            <Plus size={14} /> Add Trigger
          </button>
          {open && (
            <div className="automation-popover" role="menu" aria-label="Choose automation trigger" onKeyDown={(e) => e.key === "Escape" && (e.preventDefault(), shownSub ? setSub(null) : close())}>
              <label className="automation-search">
                <Search size={13} aria-hidden />
                <input autoFocus placeholder="Search triggers" aria-label="Search triggers" value={search} onChange={(e) => setSearch(e.target.value)} />
              </label>
              {kinds.length === 0 && <div className="automation-muted">No matching triggers</div>}
              {kinds.map((k) => {
                const on = available(k.kind, connections);
                return (
                  <div key={k.kind} className="automation-kind-item">
                    <button
                      type="button"
                      role="menuitem"
                      aria-disabled={!on || undefined}
                      title={on ? undefined : `Connect ${k.label} in Settings`}
                      onMouseEnter={() => setSub(on ? k.kind : null)}
                      onFocus={() => setSub(on ? k.kind : null)}
                      onClick={() => on && setSub(k.kind)}
                    >
                      <TriggerKindIcon kind={k.kind} /> {k.label}
                      {on ? <ChevronRight size={12} aria-hidden /> : <span className="automation-muted">Not connected</span>}
                    </button>
                    {shownSub === k.kind && (
                      <div className="automation-popover automation-submenu" role="menu" aria-label={`${k.label} events`}>
                        {triggerEventOptions[k.kind].map((ev) => (
                          <button type="button" role="menuitem" key={ev.value} onClick={() => add(k.kind, ev.value)}>
                            {ev.label}
                          </button>
                        ))}
                      </div>
                    )}
                  </div>
                );
              })}
            </div>
          )}
        </div>
      </div>
    </section>
  );
}
