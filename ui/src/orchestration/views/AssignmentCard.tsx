// The assignment card in the lead's conversation: the proposal's tasks, the
// edits allowed before confirming, and the run started from it.
import { useEffect, useMemo, useRef, useState } from "react";
import type { OrchestrationCardProps } from "../../chat";
import { modelsFor, type ModelRecord } from "../../harness/modelRegistry";
import { ChevronDown, ChevronRight, CircleHelp, LoaderCircle } from "../../lib/icons";
import { effortLabel, effortSetting } from "../../models";
import { pickedModelSettings, type Assignment, type ModelChoice, type OrchestrationProposal } from "../proposals";
import { taskCount } from "../summary";
import { useOrchestrationViews, type OrchestrationViews } from "./context";

const SHOWN = 3;
const PARALLEL_TIP = [
  "How many workers run at once",
  "The rest of the tasks wait their turn, and a task that depends on another waits for it either way. Every worker edits this same project folder, so a lower number means fewer changes landing in it at the same time.",
];

export function AssignmentCard({ sessionId, block }: OrchestrationCardProps) {
  const views = useOrchestrationViews();
  const p = block.orchestration as unknown as OrchestrationProposal | undefined;
  useEffect(() => {
    if (views) void views.orchestrator.hydrate(sessionId).catch(() => undefined);
  }, [views, sessionId]);
  const [more, setMore] = useState(false);
  if (!p || !views) return null;
  const { orchestrator, planner } = views;
  const run = orchestrator.run(sessionId);
  const startedHere = run?.proposalId === block.id;
  const confirming = planner.busy(sessionId);
  const editable = planner.editable(sessionId, block.id);
  const planning = p.status === "planning";
  const starting = p.status === "starting" || confirming;
  const error = planner.error(block.id) ?? p.error;
  const shown = more ? p.tasks : p.tasks.slice(0, SHOWN);
  const hidden = p.tasks.length - SHOWN;
  const status = startedHere && run ? run.status : p.status === "approved" ? "Approved" : p.status === "ready" ? "Awaiting confirmation" : "";
  const entries = () =>
    (run?.tasks ?? []).filter((t) => views.session(t.sessionId)).map((t) => ({ sessionId: t.sessionId, leadId: sessionId, title: t.title, harness: t.harness }));
  return (
    <div className="my-2 rounded-lg border border-edge px-3 py-2 text-[13px]" data-assignment-card={block.id} data-proposal-status={p.status}>
      <div className="flex items-start gap-2">
        {(planning || starting) && <LoaderCircle size={13} className="mt-0.5 shrink-0 animate-spin opacity-70" aria-hidden />}
        <div className="min-w-0 flex-1">
          <div className="truncate font-medium" data-card-title>
            {planning ? "Planning assignments…" : p.title}
          </div>
          <div className="flex items-center gap-1 text-[12px] opacity-70" data-card-author>
            <span className="session-harness-mark" aria-hidden>
              {p.author.harness.slice(0, 1).toUpperCase()}
            </span>
            <span>
              Lead · {p.author.name}
              {p.tasks.length > 0 && ` · ${taskCount(p.tasks.length)}`}
            </span>
          </div>
        </div>
        {p.status === "invalid" && !startedHere && (
          <button type="button" className="rounded-md border border-edge px-2 py-0.5 text-[12px]" disabled={!!views.session(sessionId)?.busy} onClick={() => planner.retry(sessionId, block.id)}>
            Try again
          </button>
        )}
        {(p.status === "ready" || p.status === "starting") && !startedHere && (
          <button type="button" className="rounded-md bg-accent px-2 py-0.5 text-[12px] text-white disabled:opacity-40" disabled={!editable} data-confirm-start onClick={() => void planner.confirm(sessionId, block.id)}>
            {starting ? "Starting…" : "Confirm & start"}
          </button>
        )}
        {startedHere && (
          <button type="button" className="rounded-md border border-edge px-2 py-0.5 text-[12px]" data-view-agents onClick={() => views.openAgents(sessionId, entries())}>
            View agents
          </button>
        )}
      </div>
      {planning && (
        <p className="mt-1 text-[12px] opacity-70">
          {p.settings.choices.length ? "Your lead is choosing tasks and worker models. Review the assignments here before starting." : "Checking available harnesses and models…"}
        </p>
      )}
      {!planning && p.summary && <p className="mt-1 whitespace-pre-wrap text-[12px] opacity-80">{p.summary}</p>}
      {shown.length > 0 && (
        <ul className="mt-2 flex flex-col gap-1" data-card-tasks>
          {shown.map((t) => (
            <TaskRow key={t.id} task={t} all={p.tasks} choices={p.settings.choices} editable={editable} views={views} onChange={(next) => planner.update(sessionId, block.id, { tasks: p.tasks.map((x) => (x.id === t.id ? next : x)) })} />
          ))}
        </ul>
      )}
      {hidden > 0 && (
        <button type="button" className="mt-1 text-[12px] opacity-70 hover:opacity-100" data-card-more onClick={() => setMore(!more)}>
          {more ? "Show fewer tasks" : `Show ${hidden} more ${hidden === 1 ? "task" : "tasks"}`}
        </button>
      )}
      {error && (
        <div role="alert" className="mt-2 rounded border border-red-500/40 px-2 py-1 text-[12px] text-red-400">
          {error}
        </div>
      )}
      {!planning && (
        <div className="mt-2 flex items-center gap-2 border-t border-edge pt-2 text-[12px]" data-card-footer>
          {editable ? (
            <span className="flex items-center gap-1" role="radiogroup" aria-label="Parallel workers">
              <span className="opacity-70">Parallel workers</span>
              {[1, 2, 3, 4].map((n) => (
                <button key={n} type="button" role="radio" aria-checked={p.settings.maxWorkers === n} className={"rounded px-1.5 " + (p.settings.maxWorkers === n ? "bg-[var(--color-selection-subtle)]" : "opacity-60")} onClick={() => planner.update(sessionId, block.id, { maxWorkers: n })}>
                  {n}
                </button>
              ))}
            </span>
          ) : (
            <span className="opacity-70">{p.settings.maxWorkers} parallel</span>
          )}
          <span title={PARALLEL_TIP.join("\n")} aria-label={PARALLEL_TIP[0]}>
            <CircleHelp size={12} className="opacity-60" aria-hidden />
          </span>
          <span className="ml-auto opacity-70" data-card-status>
            {status}
            {status && " · Shared project folder"}
          </span>
        </div>
      )}
    </div>
  );
}

function TaskRow(p: { task: Assignment; all: Assignment[]; choices: ModelChoice[]; editable: boolean; views: OrchestrationViews; onChange: (next: Assignment) => void }) {
  const { task } = p;
  const [open, setOpen] = useState(false);
  const name = p.choices.find((c) => c.harness === task.harness && c.model === task.model)?.name || p.views.modelName(task.harness, task.model);
  const record = catalogueModel(task.harness, task.model);
  const effort = record ? effortLabel(record, task.modelSettings) : (task.modelSettings?.effort ?? task.modelSettings?.reasoningEffort);
  const after = task.dependsOn.map((d) => p.all.find((t) => t.id === d)?.title || d).join(", ");
  return (
    <li className="rounded border border-edge/60 px-2 py-1" data-card-task={task.id}>
      <div className="flex items-center gap-1">
        <button type="button" className="flex min-w-0 flex-1 items-center gap-1 text-left" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? <ChevronDown size={12} aria-hidden /> : <ChevronRight size={12} aria-hidden />}
          <span className="truncate">{task.title}</span>
        </button>
        {p.editable ? (
          <ModelPicker
            choices={p.choices}
            value={task}
            views={p.views}
            onPick={(c, chosen) => {
              const { modelSettings: _old, ...rest } = task;
              const modelSettings = pickedModelSettings(task, catalogueModel(c.harness, c.model), c, chosen);
              p.onChange({ ...rest, harness: c.harness, model: c.model, ...(modelSettings ? { modelSettings } : {}) });
            }}
          />
        ) : (
          <span className="min-w-0 max-w-[55%] truncate text-[12px] opacity-70" title={effort ? `${name} · ${effort}` : name}>
            {name}
            {effort ? ` · ${effort}` : ""}
          </span>
        )}
      </div>
      {after && <div className="pl-4 text-[11px] opacity-60">After · {after}</div>}
      {open && (
        <div className="mt-1 flex flex-col gap-1 pl-4 text-[12px]">
          {p.editable ? (
            <>
              <label className="flex flex-col gap-0.5">
                <span className="opacity-60">Task</span>
                <input className="rounded border border-edge bg-transparent px-1" value={task.title} maxLength={160} onChange={(e) => p.onChange({ ...task, title: e.target.value })} />
              </label>
              <label className="flex flex-col gap-0.5">
                <span className="opacity-60">Instructions</span>
                <GrowingText value={task.prompt} onChange={(prompt) => p.onChange({ ...task, prompt })} />
              </label>
            </>
          ) : (
            <p className="whitespace-pre-wrap opacity-80">{task.prompt}</p>
          )}
          <div className="opacity-60">Files: {task.files.join(", ")}</div>
        </div>
      )}
    </li>
  );
}

function GrowingText(p: { value: string; onChange: (v: string) => void }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, 160)}px`;
  }, [p.value]);
  return <textarea ref={ref} className="resize-none rounded border border-edge bg-transparent px-1" style={{ maxHeight: 160 }} value={p.value} maxLength={30_000} onChange={(e) => p.onChange(e.target.value)} />;
}

const catalogueModel = (harness: string, model: string): ModelRecord | undefined => modelsFor(harness).find((m) => m.id === model);

/** The choices' models, searched; a model with an effort setting opens a side menu of its options. */
function ModelPicker(p: { choices: ModelChoice[]; value: Assignment; views: OrchestrationViews; onPick: (c: ModelChoice, effort?: string) => void }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  // The side menu of the highlighted model's efforts, and the effort highlighted in it.
  const [side, setSide] = useState<number | null>(null);
  const [sideIndex, setSideIndex] = useState(0);
  const [sideTop, setSideTop] = useState(0);
  const list = useRef<HTMLUListElement>(null);
  const matches = useMemo(() => {
    const q = query.trim().toLowerCase();
    return p.choices.filter((c) => !q || `${c.name} ${c.model} ${p.views.harnessName(c.harness)}`.toLowerCase().includes(q));
  }, [query, p.choices, p.views]);
  const current = p.choices.find((c) => c.harness === p.value.harness && c.model === p.value.model);
  const effortOf = (c: ModelChoice | undefined) => (c ? effortSetting(catalogueModel(c.harness, c.model)) : undefined);
  const sideSetting = side === null ? undefined : effortOf(matches[side]);
  const close = () => {
    setOpen(false);
    setQuery("");
    setSide(null);
  };
  const pick = (c: ModelChoice | undefined, effort?: string) => {
    if (!c) return;
    p.onPick(c, effort);
    close();
  };
  const openSide = (i: number) => {
    const setting = effortOf(matches[i]);
    if (!setting) return setSide(null);
    const same = matches[i].harness === p.value.harness && matches[i].model === p.value.model;
    const held = same ? p.value.modelSettings?.[setting.id] : undefined;
    // The side menu stands level with its model's row.
    const row = list.current?.querySelectorAll<HTMLElement>("[role=option]")[i];
    setSideTop(row ? row.offsetTop - (list.current?.scrollTop ?? 0) : 0);
    setSide(i);
    setSideIndex(Math.max(0, setting.options.findIndex((o) => o.value === (held ?? setting.value))));
  };
  const onKey = (e: React.KeyboardEvent) => {
    if (sideSetting && side !== null) {
      if (e.key === "ArrowDown") setSideIndex((i) => Math.min(i + 1, sideSetting.options.length - 1));
      else if (e.key === "ArrowUp") setSideIndex((i) => Math.max(i - 1, 0));
      else if (e.key === "ArrowLeft" || e.key === "Escape") setSide(null);
      else if (e.key === "Enter") pick(matches[side], sideSetting.options[sideIndex]?.value);
      else return;
    } else if (e.key === "ArrowDown") setIndex((i) => Math.min(i + 1, matches.length - 1));
    else if (e.key === "ArrowUp") setIndex((i) => Math.max(i - 1, 0));
    else if (e.key === "ArrowRight" && effortOf(matches[index])) openSide(index);
    else if (e.key === "Enter") pick(matches[index]);
    else if (e.key === "Escape") close();
    else return;
    e.preventDefault();
  };
  return (
    <span className="relative min-w-0 max-w-[55%]">
      <button type="button" className="max-w-full truncate rounded px-1 text-[12px] opacity-80 hover:bg-[var(--color-selection-subtle)]" aria-haspopup="listbox" aria-expanded={open} data-card-model-picker onClick={() => (open ? close() : setOpen(true))}>
        {current?.name || p.value.model} ▾
      </button>
      {open && (
        <div className="absolute right-0 z-20 mt-1 w-64 rounded-md border border-edge bg-[var(--color-background-base)] p-1 shadow-lg" role="dialog">
          <input
            autoFocus
            className="mb-1 w-full rounded border border-edge bg-transparent px-1 text-[12px]"
            placeholder="Search models or harnesses…"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setIndex(0);
              setSide(null);
            }}
            onKeyDown={onKey}
          />
          <ul ref={list} role="listbox" className="max-h-48 overflow-auto">
            {matches.map((c, i) => (
              <li
                key={`${c.harness}/${c.model}`}
                role="option"
                aria-selected={i === index}
                aria-haspopup={effortOf(c) ? "menu" : undefined}
                aria-expanded={effortOf(c) ? side === i : undefined}
                data-card-model={`${c.harness}/${c.model}`}
                className={"flex cursor-pointer items-center gap-1 rounded px-1 text-[12px] " + (i === index ? "bg-[var(--color-selection-subtle)]" : "")}
                onMouseEnter={() => {
                  setIndex(i);
                  openSide(i);
                }}
                onClick={() => pick(c)}
              >
                <span className="min-w-0 flex-1 truncate">
                  {c.name} <span className="opacity-60">· {p.views.harnessName(c.harness)}</span>
                </span>
                {effortOf(c) && <ChevronRight size={11} className="shrink-0 opacity-60" aria-hidden />}
              </li>
            ))}
            {!matches.length && <li className="px-1 text-[12px] opacity-60">No matching models</li>}
          </ul>
          {sideSetting && side !== null && (
            <ul role="menu" aria-label={sideSetting.label} className="absolute right-full mr-1 w-36 rounded-md border border-edge bg-[var(--color-background-base)] p-1 shadow-lg" style={{ top: sideTop }} data-card-effort-menu>
              {sideSetting.options.map((o, i) => (
                <li
                  key={o.value}
                  role="menuitemradio"
                  aria-checked={i === sideIndex}
                  data-card-effort={o.value}
                  className={"cursor-pointer rounded px-1 text-[12px] " + (i === sideIndex ? "bg-[var(--color-selection-subtle)]" : "")}
                  onMouseEnter={() => setSideIndex(i)}
                  onClick={() => pick(matches[side], o.value)}
                >
                  {o.label}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </span>
  );
}
