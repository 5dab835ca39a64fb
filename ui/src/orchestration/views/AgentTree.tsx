// The tree of a lead's agents in its sidebar row: the mark beside its title,
// one row per agent with its status, and the Resume panel of a paused run.
import { useState } from "react";
import type { LeadAgentsProps } from "../../sidebar";
import { Bot, Check, CircleAlert, Loader } from "../../lib/icons";
import { liveSummary, storedSummary, taskLabel, taskMark, agentCount, type AgentSummary, type AgentSummaryTask } from "../summary";
import { isRunning } from "../model";
import { useOrchestrationViews, type OrchestrationViews } from "./context";

function useSummary(leadId: string, stored: unknown): { views: OrchestrationViews | null; summary: AgentSummary | undefined } {
  const views = useOrchestrationViews();
  const run = views?.orchestrator.run(leadId);
  if (views && run) return { views, summary: liveSummary(run, views.needsInput) };
  return { views, summary: storedSummary(stored) };
}

export function LeadMark({ session }: LeadAgentsProps) {
  const { summary } = useSummary(session.id, session.orchestration);
  if (!summary?.tasks.length) return null;
  const label = `Orchestrator, ${agentCount(summary.tasks.length)}`;
  return (
    <span className="session-mode-icon" title={label} data-lead-mark>
      <Bot size={11} aria-label={label} />
    </span>
  );
}

export function AgentTree({ session, expanded }: LeadAgentsProps) {
  const { views, summary } = useSummary(session.id, session.orchestration);
  const rows = useOpenedAgents(views, session.id);
  const [error, setError] = useState<string | undefined>();
  if (!views || !summary?.tasks.length || !expanded) return null;
  const done = summary.tasks.filter((t) => t.status === "completed").length;
  const run = views.orchestrator.run(session.id);
  return (
    <div className="ml-5 mr-2 mb-1 rounded border border-edge/60 px-2 py-1 text-[12px]" data-agent-tree={session.id}>
      <AgentCounts total={summary.tasks.length} done={done} />
      <ul className="mt-1 flex flex-col gap-0.5">
        {summary.tasks.map((t) => (
          <AgentRow key={t.sessionId} task={t} summary={summary} views={views} leadId={session.id} open={rows.isOpen(t)} onToggle={() => rows.toggle(t.sessionId)} onError={setError} />
        ))}
      </ul>
      {run?.status === "paused" && <ResumePanel views={views} leadId={session.id} onError={setError} />}
      {(error || run?.error) && (
        <div role="alert" className="mt-1 text-red-400">
          {error || run?.error}
        </div>
      )}
    </div>
  );
}

/** "N agents" and "x/N done" over a lead's agent list. */
function AgentCounts({ total, done }: { total: number; done: number }) {
  return (
    <div className="flex justify-between opacity-70">
      <span>{agentCount(total)}</span>
      <span>
        {done}/{total} done
      </span>
    </div>
  );
}

/** Which agent rows are open: opened by the user, the agent selected, or needing input. */
function useOpenedAgents(views: OrchestrationViews | null, leadId: string) {
  const [opened, setOpened] = useState<Set<string>>(new Set());
  const selected = views?.selectedAgent(leadId);
  return {
    isOpen: (t: AgentSummaryTask) => opened.has(t.sessionId) || selected === t.sessionId || !!t.needsInput,
    toggle: (id: string) => setOpened((o) => new Set(o.has(id) ? [...o].filter((x) => x !== id) : [...o, id])),
  };
}

/** A lead's agents in its Focus pane: the count, and one row per agent that opens as the sidebar tree's do; opening an agent leaves Focus first. */
export function CompactAgentTree({ sessionId, onLeave }: { sessionId: string; onLeave?(): void }) {
  const { views, summary } = useSummary(sessionId, undefined);
  const rows = useOpenedAgents(views, sessionId);
  const [error, setError] = useState<string | undefined>();
  if (!views || !summary?.tasks.length) return null;
  const done = summary.tasks.filter((t) => t.status === "completed").length;
  return (
    <div className="focus-pane-agents px-2 py-1 text-[12px]" data-compact-agent-tree={sessionId}>
      <AgentCounts total={summary.tasks.length} done={done} />
      <ul className="flex flex-col">
        {summary.tasks.map((t) => (
          <AgentRow key={t.sessionId} task={t} summary={summary} views={views} leadId={sessionId} open={rows.isOpen(t)} onToggle={() => rows.toggle(t.sessionId)} onError={setError} beforeOpen={onLeave} />
        ))}
      </ul>
      {error && (
        <div role="alert" className="mt-1 text-red-400">
          {error}
        </div>
      )}
    </div>
  );
}

const agentTip = (task: AgentSummaryTask, summary: AgentSummary, views: OrchestrationViews) => ({
  title: `${task.title} · ${views.harnessName(task.harness)} · ${views.modelName(task.harness, task.model)} · ${taskLabel(summary, task)}`,
});

/** The harness mark, title, status mark and label of one agent. */
function AgentHead({ task, summary }: { task: AgentSummaryTask; summary: AgentSummary }) {
  const mark = taskMark(summary, task);
  return (
    <>
      <span className="session-harness-mark" aria-hidden>
        {task.harness.slice(0, 1).toUpperCase()}
      </span>
      <span className="min-w-0 flex-1 truncate">{task.title}</span>
      {mark === "working" && <Loader size={11} className="session-spinner" aria-hidden />}
      {mark === "attention" && <CircleAlert size={11} className="text-amber-400" aria-hidden />}
      {mark === "done" && <Check size={11} aria-hidden />}
      <span className="opacity-70">{taskLabel(summary, task)}</span>
    </>
  );
}

function AgentRow(p: { task: AgentSummaryTask; summary: AgentSummary; views: OrchestrationViews; leadId: string; open: boolean; onToggle: () => void; onError: (e: string | undefined) => void; beforeOpen?: () => void }) {
  const { task, summary, views } = p;
  const label = taskLabel(summary, task);
  const model = views.modelName(task.harness, task.model);
  const harness = views.harnessName(task.harness);
  const cancellable = summary.live && task.taskId && (task.status === "queued" || task.status === "running");
  return (
    <li data-agent-row={task.sessionId} data-agent-status={label}>
      <button type="button" className="flex w-full items-center gap-1 text-left" {...agentTip(task, summary, views)} aria-expanded={p.open} onClick={p.onToggle}>
        <AgentHead task={task} summary={summary} />
      </button>
      {p.open && (
        <div className="ml-4 flex flex-col gap-0.5 py-0.5">
          <span className="opacity-70">
            {model} · {harness}
          </span>
          {summary.live && task.error && <span className="text-red-400">{task.error}</span>}
          <span className="flex gap-2">
            <button type="button" className="underline-offset-2 hover:underline" title="Open this agent beside the orchestrator" onClick={() => {
                p.beforeOpen?.();
                views.openDetails({ sessionId: task.sessionId, leadId: p.leadId, title: task.title, harness: task.harness });
              }}
            >
              See details
            </button>
            {cancellable && (
              <button type="button" className="underline-offset-2 hover:underline" onClick={() => views.orchestrator.cancelTask(p.leadId, task.taskId!).then(() => p.onError(undefined), (e) => p.onError(e instanceof Error ? e.message : String(e)))}>
                Cancel task
              </button>
            )}
          </span>
        </div>
      )}
    </li>
  );
}

function ResumePanel(p: { views: OrchestrationViews; leadId: string; onError: (e: string | undefined) => void }) {
  const { orchestrator } = p.views;
  const run = orchestrator.run(p.leadId)!;
  const lead = p.views.session(p.leadId);
  const stopping = run.tasks.some(isRunning);
  const leadBusy = !!lead?.busy;
  const blocker = orchestrator.resumeBlocker(p.leadId);
  const text = stopping
    ? "Stopping interrupted work before this run can resume."
    : leadBusy
      ? "Waiting for the lead's interrupted turn to finish before this run can resume."
      : "Resume continues interrupted workers from their retained checkouts and starts queued work. Policy-blocked tasks stay stopped for review.";
  const tip = stopping ? "Wait for interrupted agents to stop" : leadBusy ? "Wait for the lead's interrupted turn to finish" : blocker ? `Stop ${blocker.title || "the other conversation"} before resuming` : "Continue interrupted and queued work";
  return (
    <div className="mt-1 flex flex-col gap-1 border-t border-edge/60 pt-1" data-resume-panel>
      <span className="opacity-80">{text}</span>
      {blocker && (
        <span className="flex items-center gap-2 text-amber-400">
          <span>{blocker.title || "Another conversation"} is still running in this project.</span>
          <button type="button" className="underline" onClick={() => p.views.openSession(blocker.id)}>
            Open blocker
          </button>
        </span>
      )}
      <button
        type="button"
        className="self-start rounded-md border border-edge px-2 py-0.5 disabled:opacity-40"
        title={tip}
        disabled={stopping || leadBusy || !!blocker}
        data-resume
        onClick={() => orchestrator.start(p.leadId, run.allowedHarnesses, run.maxWorkers).then(() => p.onError(undefined), (e) => p.onError(e instanceof Error ? e.message : String(e)))}
      >
        Resume
      </button>
    </div>
  );
}
