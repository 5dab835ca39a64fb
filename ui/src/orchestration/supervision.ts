// Supervision of a run: waking the lead when results or questions arrive,
// and checking every file a worker reports writing against its scope.
import { isRunning, scopeWithin, lastChars, type OrchestrationRun, type OrchestrationTask } from "./model";
import type { Orchestrator, PendingInput } from "./orchestrator";
import { CONTINUATION_LIMIT } from "./texts";

export const MAX_CONTINUATIONS = 20;
const LEAD_INTERRUPTED = "Lead continuation was interrupted. Its agents were stopped; review and resume.";

/** An agent event as the write checks read it. */
export interface AgentEvent {
  type?: string;
  status?: string;
  paths?: string[];
  preview?: { kind?: string; path?: string };
}

const inputKey = (task: OrchestrationTask, input: PendingInput) => `${task.id}:${String(input.requestId)}`;

export const outsideScope = (title: string, path: string) =>
  `${title} reported a write outside its assignment: ${path}. Only this worker was stopped and its checkout was retained; other independent work continues. Inspect the reported path. Retry with corrected project-relative files only if the write is genuinely required, otherwise send a correction within the existing scope or cancel the task.`;
export const unverifiable = (title: string, path: string, message: string) =>
  `Could not verify ${title}'s reported write to ${path}: ${message}. Only this worker was stopped and its checkout was retained. Inspect the path, then retry it with an explicit project-relative scope or cancel it.`;

const isAbsolute = (path: string) => /^[/\\]/.test(path) || /^[A-Za-z]:[/\\]/.test(path);

/** The wake-up turn's text for these results and inputs. */
export function wakeText(lastPauseReason: string | undefined, results: readonly OrchestrationTask[], inputs: readonly { task: OrchestrationTask; input: PendingInput }[]): string {
  const parts: string[] = [];
  if (lastPauseReason) {
    parts.push(
      `Previous interruption: ${lastPauseReason}\nInterrupted workers were continued from their retained checkouts. Inspect their results normally before review. Policy-blocked tasks were not restarted; correct or explicitly re-scope those tasks before retrying them. Dependent validation remains queued until its prerequisites pass review.`,
    );
  }
  if (results.length) {
    parts.push(
      "Worker results are ready. Review the work, request corrections through the CLI when needed, and finish the original task.\n\n" +
        results.map((t) => `${t.id} — ${t.title}: ${t.status}\n${t.error ?? ""}\n${lastChars(t.result ?? "", 4000)}`).join("\n\n"),
    );
  }
  if (inputs.length) {
    parts.push(
      "These agents are blocked waiting on you. Decide each one with respond or answer; they stay stopped until you do. Judge it against the task you assigned, and ask the user in this conversation only when the call is genuinely theirs to make.\n\n" +
        inputs
          .map(({ task, input }) => {
            const head = `${task.id} — ${task.title} needs ${input.kind === "approval" ? "an approval" : "an answer"} (requestId ${String(input.requestId)}): ${input.label}`;
            const detail = input.kind === "approval" ? (input.detail ?? "").slice(0, 2000) : "";
            return input.kind === "question" ? `${head}\n${detail}\n${JSON.stringify(input.questions)}` : `${head}\n${detail}`;
          })
          .join("\n\n"),
    );
  }
  return parts.join("\n\n");
}

export class Supervisor {
  private seen = new Map<string, string>();
  private announced = new Map<string, Set<string>>();
  private waking = new Set<string>();

  constructor(private readonly orch: Orchestrator) {
    orch.onTaskSettled(() => this.sync());
  }

  private pending(run: OrchestrationRun) {
    return run.tasks.flatMap((task) => {
      const input = this.orch.host.pendingInput(task.sessionId);
      return input ? [{ task, input }] : [];
    });
  }

  /** Called whenever the window's sessions change: wakes idle leads that have news. */
  sync(): void {
    for (const run of this.orch.snapshot()) {
      if (run.status !== "active") continue;
      const keys = this.pending(run).map(({ task, input }) => inputKey(task, input)).sort().join("|");
      if (this.seen.get(run.leadId) !== keys) {
        this.seen.set(run.leadId, keys);
        this.orch.touch();
      }
      if (this.waking.has(run.leadId) || !this.leadIdle(run.leadId)) continue;
      if (this.news(run).results.length || this.news(run).inputs.length) {
        this.waking.add(run.leadId);
        queueMicrotask(() => void this.wake(run.leadId).catch((e) => console.error("Orchestration continuation failed", e)).finally(() => this.waking.delete(run.leadId)));
      }
    }
  }

  private leadIdle(leadId: string): boolean {
    const lead = this.orch.host.session(leadId);
    return !!lead && !lead.busy && !lead.queuedMessages?.length;
  }

  private news(run: OrchestrationRun) {
    const announced = this.announced.get(run.leadId) ?? new Set<string>();
    const results = run.tasks.filter((t) => !t.delivered && !isRunning(t) && t.status !== "queued");
    const inputs = this.pending(run).filter(({ task, input }) => !announced.has(inputKey(task, input)));
    return { results, inputs };
  }

  private async wake(leadId: string): Promise<void> {
    const run = this.orch.run(leadId);
    if (!run || run.status !== "active" || !this.leadIdle(leadId)) return;
    const { results, inputs } = this.news(run);
    if (!results.length && !inputs.length) return;
    if ((run.continuations ?? 0) >= MAX_CONTINUATIONS) {
      await this.orch.pause(leadId, CONTINUATION_LIMIT);
      return;
    }
    const ids = new Set(results.map((t) => t.id));
    await this.orch.commit({ ...run, continuations: (run.continuations ?? 0) + 1, lastPauseReason: undefined, tasks: run.tasks.map((t) => (ids.has(t.id) ? { ...t, delivered: true } : t)) });
    const announced = this.announced.get(leadId) ?? new Set<string>();
    for (const { task, input } of inputs) announced.add(inputKey(task, input));
    this.announced.set(leadId, announced);
    // The lead's instructions follow every turn it is sent (the window's turn section).
    const text = wakeText(run.lastPauseReason, results, inputs);
    const outcome = await new Promise<{ status: string; error?: string }>((resolve) => this.orch.host.submit(leadId, text, resolve));
    if (outcome.status !== "completed") {
      await this.orch.pause(leadId, outcome.error || LEAD_INTERRUPTED, (r) => ({ ...r, tasks: r.tasks.map((t) => (ids.has(t.id) ? { ...t, delivered: false } : t)) }));
      return;
    }
    this.waking.delete(leadId);
    this.sync();
  }

  /** Checks the files a worker's tool event reports writing. */
  observe(sessionId: string, event: AgentEvent): void {
    if (event.type !== "tool.started" && event.type !== "tool.updated") return;
    if (event.preview?.kind !== "write" || ["failed", "error", "cancelled"].includes(event.status ?? "")) return;
    const run = this.orch.forSession(sessionId);
    const task = run?.tasks.find((t) => t.sessionId === sessionId);
    if (!run || run.status !== "active" || !task || task.status !== "running" || !task.activeDispatchId) return;
    const paths = event.paths?.length ? event.paths : event.preview.path ? [event.preview.path] : [];
    if (!paths.length) return;
    const dispatchId = task.activeDispatchId;
    this.orch.trackWriteCheck(dispatchId, this.check(run.leadId, task.id, dispatchId, paths));
  }

  private async check(leadId: string, taskId: string, dispatchId: string, paths: readonly string[]): Promise<void> {
    for (const reported of paths) {
      const run = this.orch.run(leadId);
      const task = run?.tasks.find((t) => t.id === taskId);
      if (!run || !task || task.activeDispatchId !== dispatchId || !isRunning(task)) return;
      const base = (task.workspace ?? run.workspace).checkoutCwd;
      const joined = isAbsolute(reported) ? reported : `${base}/${reported}`;
      let resolved: string;
      try {
        resolved = await this.orch.history.resolvePath(joined);
      } catch (e) {
        await this.orch.haltTask(leadId, taskId, unverifiable(task.title, reported, e instanceof Error ? e.message : String(e)), "blocked");
        return;
      }
      const scopes = task.writeScopes ?? task.scopes;
      if (![...scopes, ...(task.scratchDir ? [task.scratchDir] : [])].some((scope) => scopeWithin(resolved, scope))) {
        await this.orch.haltTask(leadId, taskId, outsideScope(task.title, reported), "blocked");
        return;
      }
    }
  }
}
