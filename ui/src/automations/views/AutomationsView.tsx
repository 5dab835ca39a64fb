// The Automations view: the list of every project's automations with a
// filter and an enable switch per card, and beside it (or, in Zen mode's slim
// form, below it) the editor of the selected or new automation, or the
// template picker.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ZenItemBar, ZenSplit } from "../../zen";
import { HarnessMark } from "../../chat";
import { LOGOS_EVENT, ProjectIcon, projectDecor, readDecorMaps, type DecorMaps, type ProjectDecor } from "../../projects";
import { AlertCircle, ArrowLeft, CheckCircle, File, Gauge, GitPullRequest, Inbox, Lock, PanelLeft, Plus, Search, StickyNote, Terminal, Zap } from "../../lib/icons";
import { isProjectFolder } from "../../lib/paths";
import { confirmDialog } from "../../lib/dialog";
import { findModel } from "../../harness/modelRegistry";
import {
  automationDraftFromTemplate,
  automationToUpsert,
  cachedAutomations,
  deleteAutomation,
  listAutomationRuns,
  listAutomations,
  newAutomationDraft,
  runAutomationNow,
  saveAutomation,
  setAutomationEnabled,
  subscribeAutomations,
} from "../client";
import { automationTemplateCategories, templatesInCategory, type AutomationTemplate, type AutomationTemplateCategory } from "../templates";
import { automationTriggerSummary } from "../triggerOptions";
import { automationTriggers } from "../schedules";
import { newAutomationDefaults } from "../editorRules";
import type { Automation, AutomationRun, AutomationUpsert } from "../types";
import { AutomationEditor } from "./AutomationEditor";
import { TriggerKindIcon } from "./TriggerEditor";
import "../automations.css";

export interface AutomationsViewProps {
  tabbed?: boolean;
  besideRail?: boolean;
  cwd: string;
  recents: readonly { path: string }[];
  slim?: boolean;
  onClose?: () => void;
  onToggleSidebar?: () => void;
  onLaunch(automation: Automation, run: AutomationRun): Promise<void>;
  onOpenSession(id: string): Promise<void> | void;
}

const ICONS = { search: Search, alert: AlertCircle, file: File, check: CheckCircle, lock: Lock, pr: GitPullRequest, inbox: Inbox, gauge: Gauge, terminal: Terminal, note: StickyNote };
const message = (e: unknown) => (e instanceof Error ? e.message : String(e));
const folderName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

// The list pane's width, kept from one opening of the view to the next.
let listWidth = 280;

/** Matches name, prompt, the project's display label (the folder name without one) and folder. */
export function matchesFilter(a: Pick<Automation, "name" | "prompt" | "cwd">, filter: string, label: string = folderName(a.cwd)): boolean {
  const q = filter.trim().toLocaleLowerCase();
  if (!q) return true;
  return [a.name, a.prompt, label, a.cwd].join("\n").toLocaleLowerCase().includes(q);
}

/** The projects' labels, colours and mascots read once, their logos kept current as the shell finds them. */
function useDecorMaps(): DecorMaps {
  const [maps, setMaps] = useState(readDecorMaps);
  useEffect(() => {
    const on = () => setMaps(readDecorMaps());
    window.addEventListener(LOGOS_EVENT, on);
    return () => window.removeEventListener(LOGOS_EVENT, on);
  }, []);
  return maps;
}

export function TemplatePicker({ onBlank, onPick }: { onBlank(): void; onPick(t: AutomationTemplate): void }) {
  const [category, setCategory] = useState<AutomationTemplateCategory>("popular");
  return (
    <div className="automation-templates">
      <h2>New automation</h2>
      <p className="automation-muted">Pick an example or start from scratch.</p>
      <div className="automation-chips" role="group" aria-label="Template categories">
        {automationTemplateCategories.map((c) => (
          <button type="button" key={c.id} aria-pressed={c.id === category} onClick={() => setCategory(c.id)}>
            {c.label}
          </button>
        ))}
      </div>
      <div className="automation-template-grid">
        <button type="button" className="automation-template automation-template-blank" onClick={onBlank}>
          <Plus size={16} />
          <strong>Start from scratch</strong>
          <span>Write your own instructions and choose a trigger.</span>
        </button>
        {templatesInCategory(category).map((t) => {
          const Icon = ICONS[t.icon];
          return (
            <button type="button" key={t.id} className="automation-template" onClick={() => onPick(t)}>
              <span className="automation-template-icon">
                <Icon size={16} />
              </span>
              <strong>{t.name}</strong>
              <span>{t.description}</span>
              <span className="automation-template-foot">
                <TriggerKindIcon kind={t.trigger.kind} /> {t.triggerLabel}
              </span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

const relative = new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });
function ago(t: number): string {
  const minutes = Math.round((t - Date.now()) / 60_000);
  if (Math.abs(minutes) < 60) return relative.format(minutes, "minute");
  const hours = Math.round(minutes / 60);
  if (Math.abs(hours) < 24) return relative.format(hours, "hour");
  return relative.format(Math.round(hours / 24), "day");
}

function AutomationCard({ a, decor, selected, onOpen, onToggle }: { a: Automation; decor: ProjectDecor; selected: boolean; onOpen(): void; onToggle(on: boolean): void }) {
  const first = automationTriggers(a)[0];
  const model = findModel(a.model)?.name ?? a.model;
  return (
    <div className="automation-card" data-selected={selected || undefined}>
      <button type="button" className="automation-card-main" aria-label={`Open ${a.name}`} aria-current={selected || undefined} onClick={onOpen}>
        <span className="automation-card-trigger">
          <TriggerKindIcon kind={first?.kind ?? a.triggerKind} /> {automationTriggerSummary(a)}
        </span>
        <strong className="automation-card-name">{a.name}</strong>
        <span className="automation-card-meta">
          <span className="automation-card-project">
            <ProjectIcon decor={decor} size={14} />
            <span className="automation-card-label">
              {decor.label}
              {a.lastRunAt ? ` · ${ago(a.lastRunAt)}` : ""}
            </span>
          </span>
          <span className="automation-card-model" title={model}>
            <HarnessMark harness={a.harness} />
            <span className="automation-card-label">{model}</span>
          </span>
        </span>
      </button>
      <input type="checkbox" role="switch" className="automation-card-switch" aria-label={a.enabled ? `Pause ${a.name}` : `Enable ${a.name}`} checked={a.enabled} onChange={(e) => onToggle(e.target.checked)} />
    </div>
  );
}

export function AutomationsView(props: AutomationsViewProps) {
  const slim = !!props.slim;
  const cached = cachedAutomations();
  const [automations, setAutomations] = useState<Automation[]>(cached ?? []);
  const [loading, setLoading] = useState(cached === null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [runs, setRuns] = useState<AutomationRun[]>([]);
  const [filter, setFilter] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [edited, setEdited] = useState<AutomationUpsert | null>(null);
  const [creating, setCreating] = useState(!slim);
  const [saving, setSaving] = useState(false);
  const [runningId, setRunningId] = useState<string | null>(null);
  const [width, setWidth] = useState(listWidth);
  const mounted = useRef(true);
  const runningRef = useRef(false);
  const savingRef = useRef(false);
  const selectedRef = useRef<string | null>(null);
  selectedRef.current = selectedId;

  const reload = useCallback(async () => {
    try {
      const list = await listAutomations();
      if (!mounted.current) return;
      setAutomations(list);
      setSelectedId((id) => (id && list.some((a) => a.id === id) ? id : slim ? null : (list[0]?.id ?? null)));
      setError(null);
    } catch (e) {
      if (mounted.current) setError(message(e));
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, [slim]);

  useEffect(() => {
    mounted.current = true;
    const off = subscribeAutomations(() => void reload());
    void reload();
    return () => {
      mounted.current = false;
      off();
    };
  }, [reload]);

  useEffect(() => {
    if (!selectedId) {
      setRuns([]);
      return;
    }
    let live = true;
    listAutomationRuns(selectedId).then(
      (list) => live && setRuns(list),
      () => live && setRuns([]),
    );
    return () => {
      live = false;
    };
  }, [selectedId, automations]);

  const selected = automations.find((a) => a.id === selectedId) ?? null;
  const record: AutomationUpsert | null = creating ? null : (edited ?? (selected ? automationToUpsert(selected) : null));
  const maps = useDecorMaps();
  const decorOf = useCallback((cwd: string) => projectDecor(cwd, folderName(cwd), maps), [maps]);
  const shown = useMemo(() => automations.filter((a) => matchesFilter(a, filter, decorOf(a.cwd).label)), [automations, filter, decorOf]);

  const newDefaults = () => newAutomationDefaults(props.cwd, props.recents, selected);
  const startDraft = (d: AutomationUpsert) => {
    setCreating(false);
    setEdited(d);
  };
  const save = async () => {
    if (!record || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    try {
      const saved = await saveAutomation(record);
      setCreating(false);
      setEdited(null);
      setSelectedId(saved.id);
      await reload();
    } catch (e) {
      setError(message(e));
    } finally {
      savingRef.current = false;
      if (mounted.current) setSaving(false);
    }
  };
  const runNow = async () => {
    if (!selected || runningRef.current) return;
    runningRef.current = true;
    setRunningId(selected.id);
    try {
      const run = await runAutomationNow(selected.id);
      await props.onLaunch(selected, run);
    } catch (e) {
      setError(message(e));
    } finally {
      runningRef.current = false;
      if (mounted.current) setRunningId(null);
    }
  };
  const remove = async () => {
    if (!selected || !(await confirmDialog(`Delete “${selected.name}” and its run history?`, "Delete"))) return;
    try {
      await deleteAutomation(selected.id);
      setSelectedId(null);
      setEdited(null);
      await reload();
    } catch (e) {
      setError(message(e));
    }
  };
  const toggle = (a: Automation, on: boolean) => void setAutomationEnabled(a, on).then(reload, (e: unknown) => setError(message(e)));

  const editorKey = record?.id ?? "new";
  const main = (
    <div className="automation-main">
      {error && (
        <div className="automation-banner" role="alert">
          <AlertCircle size={14} /> {error}
        </div>
      )}
      {loading && !record ? (
        <div className="automation-spin" aria-label="Loading" />
      ) : record ? (
        <AutomationEditor
          key={editorKey}
          draft={record}
          recents={props.recents}
          runs={record.id ? runs : []}
          saving={saving}
          running={!!record.id && runningId === record.id}
          dirty={edited !== null}
          onChange={setEdited}
          onClose={() => {
            setEdited(null);
            if (!record.id) setCreating(true);
          }}
          onSubmit={() => void save()}
          onRun={selected && record.id ? () => void runNow() : undefined}
          onDelete={selected && record.id ? () => void remove() : undefined}
          onOpenSession={(id) => void Promise.resolve(props.onOpenSession(id)).catch((e: unknown) => setError(message(e)))}
        />
      ) : (
        <TemplatePicker
          onBlank={() => {
            const d = newDefaults();
            startDraft(newAutomationDraft(d.cwd, d.harness, d.model));
          }}
          onPick={(t) => {
            const d = newDefaults();
            startDraft(automationDraftFromTemplate(d.cwd, d.harness, d.model, t));
          }}
        />
      )}
    </div>
  );

  const list = (
    <div className="automation-list" style={slim ? undefined : { width }}>
      <div className="automation-list-head">
        <label className="automation-search">
          <Search size={13} aria-hidden />
          <input placeholder="Filter automations" aria-label="Filter automations" spellCheck={false} autoComplete="off" value={filter} onChange={(e) => setFilter(e.target.value)} />
        </label>
        <button
          type="button"
          className="automation-icon-button"
          title="New automation"
          aria-label="New automation"
          onClick={() => {
            setCreating(true);
            setEdited(null);
          }}
        >
          <Plus size={14} />
        </button>
      </div>
      <div className="automation-cards">
        {loading ? (
          <div className="automation-spin" aria-label="Loading" />
        ) : shown.length > 0 ? (
          shown.map((a) => (
            <AutomationCard
              key={a.id}
              a={a}
              decor={decorOf(a.cwd)}
              selected={!creating && a.id === selectedId && !(edited && !edited.id)}
              onOpen={() => {
                setCreating(false);
                setEdited(null);
                setSelectedId(a.id);
              }}
              onToggle={(on) => toggle(a, on)}
            />
          ))
        ) : (
          <div className="automation-muted automation-empty">{filter.trim() ? "No matching automations" : "No automations yet"}</div>
        )}
      </div>
      {!slim && (
        <div
          role="separator"
          aria-orientation="vertical"
          aria-label="Resize automations list"
          className="automation-resize"
          onDoubleClick={() => setWidth((listWidth = 280))}
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            const startX = e.clientX;
            const start = width;
            let next = start;
            const move = (ev: PointerEvent) => {
              next = Math.max(240, Math.min(420, Math.round(window.innerWidth / 2), start + ev.clientX - startX));
              requestAnimationFrame(() => setWidth(next));
            };
            const up = () => {
              listWidth = next;
              window.removeEventListener("pointermove", move);
              window.removeEventListener("pointerup", up);
            };
            window.addEventListener("pointermove", move);
            window.addEventListener("pointerup", up);
          }}
        />
      )}
    </div>
  );

  if (slim) {
    const lower = creating || record !== null;
    return (
      <section className="automations-view automations-slim" aria-label="Automations">
        <ZenSplit
          name="tool"
          vertical
          label="Resize automation"
          first={list}
          second={
            lower ? (
              <div className="automation-lower">
                <ZenItemBar
                  label={creating || !record?.id ? "New automation" : "Automation"}
                  onClose={() => {
                    setCreating(false);
                    setEdited(null);
                    setSelectedId(null);
                  }}
                />
                {main}
              </div>
            ) : null
          }
        />
      </section>
    );
  }
  return (
    <section className="automations-view" aria-label="Automations">
      {!props.tabbed && (
        <header className="automations-header" data-drag-region>
          {!props.besideRail && props.onClose && (
            <button type="button" className="automation-icon-button" title="Back (Ctrl+[)" aria-label="Back" onClick={props.onClose}>
              <ArrowLeft size={14} aria-hidden />
            </button>
          )}
          {!props.besideRail && props.onToggleSidebar && (
            <button type="button" className="automation-icon-button" title="Toggle Sidebar (Ctrl+B)" aria-label="Toggle Sidebar" onClick={props.onToggleSidebar}>
              <PanelLeft size={14} aria-hidden />
            </button>
          )}
          <Zap size={15} />
          <h1>Automations</h1>
        </header>
      )}
      <div className="automations-body">
        {list}
        {main}
      </div>
    </section>
  );
}
