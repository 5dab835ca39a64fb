// The window's orchestrator: every run it knows, saved on each change, the
// start and resume checks, the scheduler of workers, and stopping.
import { pathKey } from "../lib/paths";
import { checkoutDescriptor } from "../turns";
import type { RunHistory } from "./history";
import { upgradeRun } from "./history";
import { recheckProposal, type OrchestrationProposal } from "./proposals";
import { isLive, isRunning, lastChars, scopesOverlap, type Dispatch, type OrchestrationRun, type OrchestrationTask, type RunWorkspace } from "./model";
import {
  CHECKOUT_HAS_RUN,
  DISPATCH_INTERRUPTED,
  HARNESS_GONE,
  LEAD_MOVED,
  LEAD_PAUSED,
  APPROVED_CHECKOUT,
  APPROVED_MODEL_GONE,
  LEAD_INTERRUPTED,
  approvedLeadTurn,
  RUN_INTERRUPTED,
  RUN_INTERRUPTED_REASON,
  SAVE_FAILED,
  SAVE_STOPPED_DISPATCH,
  SAVE_STOPPED_REASON,
  SAVE_STOPPED_TASK,
  STOP_SAVE_FAILED,
  TASK_INTERRUPTED,
  TASK_INTERRUPTED_REASON,
  WORKER_MANAGED,
  leadInstructions,
  recoveryPrompt,
  workerEnvelope,
} from "./texts";

/** What the orchestrator reads of a live session. */
export interface HostSession {
  id: string;
  title?: string;
  cwd: string;
  worktreeCwd?: string;
  branch?: string;
  busy?: boolean;
  queuedMessages?: unknown[];
  harness?: string;
  model?: string;
  runtimeMode?: string;
}

export interface TurnOutcome {
  status: "completed" | "failed" | "cancelled";
  text: string;
  error?: string;
}

/** What the window lends the orchestrator. */
export interface WorkerHost {
  session(id: string): HostSession | undefined;
  sessions(): readonly HostSession[];
  choices(): readonly { harness: string; models: readonly { id: string; name?: string }[] }[];
  /** Refreshes which harnesses are installed and their model lists, before a run starts or resumes. */
  refreshModels?(): Promise<void>;
  createWorker(run: OrchestrationRun, task: OrchestrationTask): Promise<{ workspace: RunWorkspace; scratchDir?: string }>;
  cleanupWorker(run: OrchestrationRun, task: OrchestrationTask, unchangedOnly: boolean): Promise<boolean>;
  submit(sessionId: string, text: string, onSettled: (outcome: TurnOutcome) => void): void;
  stop(sessionId: string): Promise<void>;
  /** Copies the worker's recorded changes into the lead's checkout. */
  integrateWorker(run: OrchestrationRun, task: OrchestrationTask): Promise<void>;
  /** Adds guidance to the worker's running turn; its refusals are errors. */
  steer(sessionId: string, text: string): Promise<void>;
  respondApproval(sessionId: string, requestId: unknown, decision: "allow" | "deny"): Promise<void>;
  answerQuestion(sessionId: string, requestId: unknown, answer: { skip: true } | { answers: Record<string, string[]> }): Promise<void>;
  /** What the session waits on its user for: its pending question, else its last undecided approval. */
  pendingInput(sessionId: string): PendingInput | undefined;
}

export type PendingInput =
  | { kind: "question"; requestId: unknown; label: string; questions: { id: string; options?: { id: string }[]; [key: string]: unknown }[] }
  | { kind: "approval"; requestId: unknown; label: string; detail?: string };

export interface OrchestratorOptions {
  now?: () => number;
  newId?: () => string;
  log?: (message: string, error: unknown) => void;
}

export const MAX_RESULT = 20_000;
const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export class Orchestrator {
  private runs = new Map<string, OrchestrationRun>();
  private persisted = new Map<string, OrchestrationRun>();
  private loaded = new Set<string>();
  private deleted = new Set<string>();
  private saves: Promise<unknown> = Promise.resolve();
  private actions: Promise<unknown> = Promise.resolve();
  private starting = new Set<string>();
  private scheduling = false;
  private scheduleAgain = false;
  private writeChecks = new Map<string, Set<Promise<unknown>>>();
  private listeners = new Set<() => void>();
  private settledListeners = new Set<() => void>();
  private readonly now: () => number;
  private readonly newId: () => string;
  private readonly log: (message: string, error: unknown) => void;

  constructor(
    readonly history: RunHistory,
    readonly host: WorkerHost,
    options: OrchestratorOptions = {},
  ) {
    this.now = options.now ?? Date.now;
    this.newId = options.newId ?? (() => crypto.randomUUID());
    this.log = options.log ?? ((m, e) => console.error(m, e));
  }

  // ---- reading ------------------------------------------------------------------

  run(leadId: string): OrchestrationRun | undefined {
    return this.runs.get(leadId);
  }

  /** The run the session leads or works a task of. */
  forSession(sessionId: string): OrchestrationRun | undefined {
    const led = this.runs.get(sessionId);
    if (led) return led;
    for (const run of this.runs.values()) if (run.tasks.some((t) => t.sessionId === sessionId)) return run;
    return undefined;
  }

  /** The run as last saved, whose request log answers repeated requests. */
  saved(leadId: string): OrchestrationRun | undefined {
    return this.persisted.get(leadId);
  }

  snapshot(): OrchestrationRun[] {
    return [...this.runs.values()];
  }

  /** Called each time a worker's turn has been settled (its result saved) or a run started or resumed, after the scheduler was started. */
  onTaskSettled(listener: () => void): () => void {
    this.settledListeners.add(listener);
    return () => void this.settledListeners.delete(listener);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /** Tells the listeners that something they show changed outside the runs. */
  touch(): void {
    this.tell();
  }

  private tell(): void {
    for (const l of [...this.listeners]) l();
  }

  // ---- history ------------------------------------------------------------------

  /** The only way a run changes: in memory at once, then saved in commit order. */
  async commit(next: OrchestrationRun): Promise<void> {
    const run = upgradeRun(next);
    this.runs.set(run.leadId, run);
    this.tell();
    const save = this.saves.then(
      () => this.history.save(run),
      () => this.history.save(run),
    );
    this.saves = save.catch(() => undefined);
    try {
      await save;
      this.persisted.set(run.leadId, run);
    } catch (e) {
      await this.saveFailed(run.leadId, message(e));
      throw e;
    }
  }

  private async saveFailed(leadId: string, reason: string): Promise<void> {
    const current = this.runs.get(leadId);
    if (!current) return;
    const running = current.tasks.filter(isRunning).map((t) => t.id);
    this.runs.set(leadId, {
      ...current,
      status: "paused",
      error: SAVE_FAILED(reason),
      tasks: current.tasks.map((t) => (running.includes(t.id) ? { ...t, status: "cancelling" } : t)),
    });
    this.tell();
    const stopOne = async (sessionId: string, taskId?: string) => {
      await this.host.stop(sessionId).catch((e) => this.log("Could not stop an orchestration agent", e));
      if (!taskId) return;
      const run = this.runs.get(leadId);
      if (!run) return;
      this.runs.set(leadId, this.markStopped(run, taskId, "interrupted", SAVE_STOPPED_TASK, recoveryPrompt(SAVE_STOPPED_REASON), SAVE_STOPPED_DISPATCH, true));
      this.tell();
    };
    await Promise.all([stopOne(leadId), ...current.tasks.filter((t) => running.includes(t.id)).map((t) => stopOne(t.sessionId, t.id))]);
  }

  /** The run with a running task settled as stopped, its dispatch settled with it. */
  private markStopped(run: OrchestrationRun, taskId: string, status: "interrupted" | "cancelled" | "blocked", error: string | undefined, prompt: string | undefined, dispatchError: string | undefined, delivered: boolean): OrchestrationRun {
    const task = run.tasks.find((t) => t.id === taskId);
    if (!task) return run;
    const dispatchId = task.activeDispatchId;
    const settled: OrchestrationTask = { ...task, status, accepted: false, delivered, activeDispatchId: undefined, lastDispatchId: dispatchId ?? task.lastDispatchId, error, recoveryPrompt: prompt };
    if (dispatchId) this.writeChecks.delete(dispatchId);
    return {
      ...run,
      tasks: run.tasks.map((t) => (t.id === taskId ? settled : t)),
      dispatches: run.dispatches.map((d) => (d.id === dispatchId ? { ...d, state: status, stage: "settled", updatedAt: this.now(), error: dispatchError } : d)),
    };
  }

  /** Loads the lead's run once per program run; a run active at the last exit comes back paused. */
  async hydrate(leadId: string): Promise<void> {
    if (this.loaded.has(leadId) || this.runs.has(leadId)) return;
    this.loaded.add(leadId);
    try {
      const doc = await this.history.load(leadId);
      if (!doc || this.runs.has(leadId) || this.deleted.has(leadId)) return;
      const run = upgradeRun(doc);
      const running = run.tasks.filter(isRunning);
      if (run.status === "active" || running.length) {
        await Promise.all([leadId, ...running.map((t) => t.sessionId)].map((id) => this.host.stop(id).catch((e) => this.log("Could not stop an orchestration agent", e))));
        await this.history.disable(leadId);
      }
      const activeIds = new Set(running.map((t) => t.activeDispatchId).filter((id): id is string => !!id));
      const wasActive = run.status === "active";
      await this.commit({
        ...run,
        status: wasActive ? "paused" : run.status,
        tasks: run.tasks.map((t) =>
          isRunning(t)
            ? { ...t, status: "interrupted", activeDispatchId: undefined, lastDispatchId: t.activeDispatchId ?? t.lastDispatchId, accepted: false, delivered: true, error: TASK_INTERRUPTED, recoveryPrompt: recoveryPrompt(TASK_INTERRUPTED_REASON) }
            : { ...t, delivered: t.accepted || t.status === "queued" },
        ),
        dispatches: run.dispatches.map((d) => (activeIds.has(d.id) ? { ...d, state: "interrupted", stage: "settled", updatedAt: this.now(), error: DISPATCH_INTERRUPTED } : d)),
        ...(wasActive ? { error: RUN_INTERRUPTED, lastPauseReason: RUN_INTERRUPTED_REASON } : {}),
      });
    } catch (e) {
      this.loaded.delete(leadId);
      throw e;
    }
  }

  /** Runs `work` after every earlier control action and deletion. */
  queued<T>(work: () => Promise<T>): Promise<T> {
    const next = this.actions.then(work, work);
    this.actions = next.catch(() => undefined);
    return next;
  }

  /** Deletes a session of a run: the run is stopped first, the delete waits for the saves. */
  deleteSession(sessionId: string, remove: () => Promise<void>): Promise<void> {
    return this.queued(async () => {
      const run = this.forSession(sessionId);
      if (run && isLive(run)) await this.stopRun(run.leadId);
      await this.saves.catch(() => undefined);
      await remove();
      this.deleted.add(sessionId);
      if (!run) return;
      this.runs.delete(run.leadId);
      this.persisted.delete(run.leadId);
      this.tell();
      if (run.leadId === sessionId) return;
      try {
        const doc = await this.history.load(run.leadId);
        if (doc) {
          const reread = upgradeRun(doc);
          this.runs.set(run.leadId, reread);
          this.persisted.set(run.leadId, reread);
          this.tell();
        }
      } catch (e) {
        this.log("Could not reload orchestration after deletion", e);
        this.loaded.delete(run.leadId);
      }
    });
  }

  // ---- starting -------------------------------------------------------------------

  /** The busy session, other than the run's own, that works in the checkout. */
  resumeBlocker(leadId: string, checkout?: string): HostSession | undefined {
    const run = this.runs.get(leadId);
    const folder = checkout ?? run?.workspace.checkoutCwd;
    if (!folder) return undefined;
    const own = new Set([leadId, ...(run?.tasks.map((t) => t.sessionId) ?? [])]);
    return this.host.sessions().find((s) => s.busy && !own.has(s.id) && pathKey(s.worktreeCwd || s.cwd) === pathKey(folder));
  }

  /** Starts a run, or resumes the lead's paused one. */
  async start(leadId: string, harnesses: readonly string[], maxWorkers: number, approved?: { tasks: OrchestrationTask[]; allowedModels?: { harness: string; model: string }[]; proposalId?: string }): Promise<void> {
    if (this.starting.has(leadId)) throw new Error("The run is already starting");
    this.starting.add(leadId);
    try {
      await this.host.refreshModels?.().catch((e) => this.log("Could not refresh the model lists", e));
      await this.startChecked(leadId, harnesses, maxWorkers, approved);
    } finally {
      this.starting.delete(leadId);
    }
    void this.schedule();
    // A resumed run may hold results and its interruption note for the lead already.
    this.tellSettled();
  }

  private tellSettled(): void {
    for (const l of [...this.settledListeners]) l();
  }

  private async startChecked(leadId: string, harnesses: readonly string[], maxWorkers: number, approved?: { tasks: OrchestrationTask[]; allowedModels?: { harness: string; model: string }[]; proposalId?: string }): Promise<void> {
    const existing = this.runs.get(leadId);
    const paused = existing?.status === "paused" ? existing : undefined;
    const lead = this.host.session(leadId);
    if (!lead) throw new Error("The orchestration lead is unavailable");
    if (lead.busy) throw new Error(paused ? "Wait for the lead's interrupted turn to finish before resuming orchestration" : "Wait for the lead's current turn to finish");
    const workspace = checkoutDescriptor(lead.cwd, lead.worktreeCwd || lead.cwd, lead.branch);
    if (!Number.isInteger(maxWorkers) || maxWorkers < 1 || maxWorkers > 4) throw new Error("Choose 1 to 4 workers");
    const installed = new Set(this.host.choices().map((c) => c.harness));
    if (!harnesses.length || harnesses.some((h) => !installed.has(h))) throw new Error("Choose installed worker harnesses");
    if (existing && (existing.status === "active" || (paused && approved))) throw new Error("Stop the current run before starting another proposal");
    if (existing?.tasks.some(isRunning)) throw new Error(paused ? "Wait for interrupted agents to stop before resuming orchestration" : "Stop active workers before changing the run");
    const resuming = !!paused && !approved;
    if (resuming && pathKey(paused.workspace.checkoutCwd) !== pathKey(workspace.checkoutCwd)) throw new Error("Return the lead to its original checkout before resuming orchestration");
    const blocker = this.resumeBlocker(leadId, workspace.checkoutCwd);
    if (blocker) throw new Error(`"${blocker.title || blocker.id}" is still running in this checkout. Stop it before ${resuming ? "resuming orchestration" : "starting orchestration"}.`);
    const [canonicalRoot] = await this.history.scopes(workspace.checkoutCwd, ["."]);
    const cli = await this.history.enable(leadId, workspace.checkoutCwd);
    const resumeReason = paused?.error || paused?.lastPauseReason || "the run was paused";
    const resumed = resuming
      ? paused.tasks.map((t) =>
          t.status === "interrupted" ? { ...t, status: "queued" as const, error: undefined, delivered: true, accepted: false, activeDispatchId: undefined, recoveryPrompt: t.recoveryPrompt ?? recoveryPrompt(resumeReason) } : t,
        )
      : [];
    try {
      await this.host.stop(leadId);
      await this.commit({
        version: 2,
        leadId,
        cwd: workspace.projectCwd,
        workspace,
        canonicalRoot,
        cli,
        status: "active",
        allowedHarnesses: [...new Set(harnesses)],
        allowedModels: approved ? approved.allowedModels : paused?.allowedModels,
        proposalId: approved ? approved.proposalId : paused?.proposalId,
        maxWorkers,
        tasks: approved ? approved.tasks : resumed,
        dispatches: paused?.dispatches ?? [],
        requests: paused?.requests ?? {},
        continuations: 0,
        lastPauseReason: paused ? paused.error || paused.lastPauseReason : undefined,
      });
    } catch (e) {
      await this.history.disable(leadId).catch(() => undefined);
      throw e;
    }
  }

  /** Starts the run of a confirmed card with exactly its tasks, and tells the lead to supervise them. */
  async startApproved(leadId: string, proposalId: string, proposal: OrchestrationProposal): Promise<void> {
    const { settings, tasks } = recheckProposal(proposal);
    const lead = this.host.session(leadId);
    const inCheckout = (s: HostSession) => pathKey(s.cwd) === pathKey(proposal.cwd) && pathKey(s.worktreeCwd || s.cwd) === pathKey(proposal.checkoutCwd);
    if (!lead || !inCheckout(lead)) throw new Error(APPROVED_CHECKOUT);
    const installed = this.host.choices();
    const allowed = settings.choices.filter((c) => installed.some((h) => h.harness === c.harness && h.models.some((m) => m.id === c.model))).map((c) => ({ harness: c.harness, model: c.model }));
    if (tasks.some((t) => !allowed.some((a) => a.harness === t.harness && a.model === t.model))) throw new Error(APPROVED_MODEL_GONE);
    const ids = new Map(tasks.map((t) => [t.id, this.newId()]));
    const scopes = await this.history.scopes(proposal.checkoutCwd, ["."]);
    const queued: OrchestrationTask[] = tasks.map((t) => ({
      id: ids.get(t.id)!,
      assignmentId: t.id,
      sessionId: this.newId(),
      title: t.title,
      prompt: t.prompt,
      harness: t.harness,
      model: t.model,
      ...(t.modelSettings ? { modelSettings: t.modelSettings } : {}),
      files: t.files,
      scopes,
      dependsOn: t.dependsOn.map((d) => ids.get(d)!),
      status: "queued",
      accepted: false,
      delivered: true,
      result: "",
      workspacePolicy: "isolated-child",
    }));
    const again = this.host.session(leadId);
    if (!again || !inCheckout(again)) throw new Error(APPROVED_CHECKOUT);
    await this.start(leadId, [...new Set(allowed.map((a) => a.harness))], settings.maxWorkers, { tasks: queued, allowedModels: allowed, proposalId });
    const listed = queued.map((t) => ({ taskId: t.id, title: t.title, prompt: t.prompt, harness: t.harness, model: t.model, modelSettings: t.modelSettings, files: t.files, dependsOn: t.dependsOn }));
    this.host.submit(leadId, approvedLeadTurn(proposal.request, JSON.stringify(listed)), (outcome) => {
      if (outcome.status === "completed") return;
      const run = this.runs.get(leadId);
      if (run?.status === "active" && run.proposalId === proposalId) void this.pause(leadId, outcome.error || LEAD_INTERRUPTED).catch((e) => this.log("Could not pause the orchestration run", e));
    });
  }

  // ---- scheduling -----------------------------------------------------------------

  /** Starts the queued tasks that may run now; a call while it runs makes it run once more. */
  async schedule(): Promise<void> {
    if (this.scheduling) {
      this.scheduleAgain = true;
      return;
    }
    this.scheduling = true;
    try {
      do {
        this.scheduleAgain = false;
        try {
          await this.schedulePass();
        } catch (e) {
          this.log("Orchestration dispatch failed", e);
        }
      } while (this.scheduleAgain);
    } finally {
      this.scheduling = false;
    }
  }

  private async schedulePass(): Promise<void> {
    for (const leadId of [...this.runs.keys()]) {
      for (let index = 0; ; index++) {
        const run = this.runs.get(leadId);
        if (!run || run.status !== "active" || index >= run.tasks.length) break;
        if (run.tasks.filter(isRunning).length >= run.maxWorkers) break;
        const task = run.tasks[index];
        if (!this.mayStart(run, task)) continue;
        if (!this.host.session(leadId)) {
          await this.stopRun(leadId);
          break;
        }
        await this.dispatch(run, task);
      }
    }
  }

  private mayStart(run: OrchestrationRun, task: OrchestrationTask): boolean {
    if (task.status !== "queued") return false;
    if (!task.dependsOn.every((id) => run.tasks.some((t) => t.id === id && t.accepted))) return false;
    return !run.tasks.some((t) => t.id !== task.id && isRunning(t) && scopesOverlap(t.scopes, task.scopes));
  }

  /** What a queued task waits for, or nothing when it may start. */
  waitingFor(run: OrchestrationRun, task: OrchestrationTask): string | undefined {
    const missing = task.dependsOn.map((id) => run.tasks.find((t) => t.id === id)).filter((t) => !t?.accepted);
    if (missing.length) return `Waiting for review: ${missing.map((t) => t?.title ?? "a removed task").join(", ")}`;
    const blocking = run.tasks.filter((t) => t.id !== task.id && isRunning(t) && scopesOverlap(t.scopes, task.scopes));
    if (blocking.length) return `Waiting for files: ${blocking.map((t) => t.title).join(", ")}`;
    return undefined;
  }

  private updateTask(leadId: string, taskId: string, change: (t: OrchestrationTask) => Partial<OrchestrationTask>, dispatchChange?: (d: Dispatch) => Partial<Dispatch>): OrchestrationRun | undefined {
    const run = this.runs.get(leadId);
    const task = run?.tasks.find((t) => t.id === taskId);
    if (!run || !task) return undefined;
    return {
      ...run,
      tasks: run.tasks.map((t) => (t.id === taskId ? { ...t, ...change(t) } : t)),
      dispatches: dispatchChange ? run.dispatches.map((d) => (d.id === task.activeDispatchId ? { ...d, ...dispatchChange(d), updatedAt: this.now() } : d)) : run.dispatches,
    };
  }

  /** Whether the task of the run still runs the dispatch. */
  private stillRuns(leadId: string, taskId: string, dispatchId: string): OrchestrationTask | undefined {
    const run = this.runs.get(leadId);
    const task = run?.tasks.find((t) => t.id === taskId);
    return run?.status === "active" && task?.status === "running" && task.activeDispatchId === dispatchId ? task : undefined;
  }

  private async dispatch(run: OrchestrationRun, task: OrchestrationTask): Promise<void> {
    const now = this.now();
    const dispatch: Dispatch = { id: this.newId(), taskId: task.id, sessionId: task.sessionId, workspace: run.workspace, state: "starting", stage: "accepted", startedAt: now, updatedAt: now };
    this.writeChecks.set(dispatch.id, new Set());
    await this.commit({
      ...run,
      tasks: run.tasks.map((t) => (t.id === task.id ? { ...t, status: "running", activeDispatchId: dispatch.id, acceptedDispatchId: undefined } : t)),
      dispatches: [...run.dispatches, dispatch],
    });
    const leadId = run.leadId;
    try {
      if (!this.host.choices().some((c) => c.harness === task.harness && c.models.some((m) => m.id === task.model))) throw new Error(HARNESS_GONE);
      const prepared = await this.host.createWorker(this.runs.get(leadId)!, this.stillRuns(leadId, task.id, dispatch.id) ?? task);
      if (!this.stillRuns(leadId, task.id, dispatch.id)) return;
      const writeScopes = await this.history.scopes(prepared.workspace.checkoutCwd, task.files);
      const withCheckout = this.updateTask(leadId, task.id, () => ({ workspace: prepared.workspace, scratchDir: prepared.scratchDir, writeScopes }), () => ({ workspace: prepared.workspace, stage: "session_prepared" }));
      if (!withCheckout) return;
      await this.commit(withCheckout);
      const current = this.stillRuns(leadId, task.id, dispatch.id);
      if (!current) return;
      this.host.submit(task.sessionId, workerEnvelope(current.recoveryPrompt ?? current.prompt, current.files, current.scratchDir), (outcome) => void this.settle(leadId, task.id, dispatch.id, outcome));
      if (this.stillRuns(leadId, task.id, dispatch.id)) {
        const submitted = this.updateTask(leadId, task.id, () => ({}), () => ({ state: "running", stage: "turn_submitted" }));
        if (submitted) await this.commit(submitted);
      }
    } catch (e) {
      await this.settle(leadId, task.id, dispatch.id, { status: "failed", text: "", error: message(e) });
    }
  }

  /** A worker turn's outcome for one dispatch; a stale one is ignored. */
  async settle(leadId: string, taskId: string, dispatchId: string, outcome: TurnOutcome): Promise<void> {
    const before = this.runs.get(leadId)?.tasks.find((t) => t.id === taskId);
    if (!before || before.activeDispatchId !== dispatchId) return;
    if (before.status === "cancelling") {
      if (outcome.text) {
        const kept = this.updateTask(leadId, taskId, () => ({ result: lastChars(outcome.text, MAX_RESULT) }));
        if (kept) await this.commit(kept).catch(() => undefined);
      }
      return;
    }
    await Promise.all([...(this.writeChecks.get(dispatchId) ?? [])]);
    const run = this.runs.get(leadId);
    const task = run?.tasks.find((t) => t.id === taskId);
    if (!run || !task || task.status !== "running" || task.activeDispatchId !== dispatchId) return;
    this.writeChecks.delete(dispatchId);
    const result = lastChars(outcome.text, MAX_RESULT);
    await this.commit({
      ...run,
      tasks: run.tasks.map((t) => (t.id === taskId ? { ...t, status: outcome.status, result, error: outcome.error, recoveryPrompt: undefined, delivered: false, accepted: false, activeDispatchId: undefined, lastDispatchId: dispatchId } : t)),
      dispatches: run.dispatches.map((d) => (d.id === dispatchId ? { ...d, state: outcome.status, stage: "settled", updatedAt: this.now(), result, error: outcome.error } : d)),
    }).catch((e) => this.log("Could not save a settled task", e));
    if (outcome.status === "failed") await this.cleanupUnchanged(leadId, taskId);
    void this.schedule();
    // The lead hears of the result even when nothing in the window changes
    // after it (the lead went idle before the result was saved).
    this.tellSettled();
  }

  /** Removes a task's worker checkout when it holds no changes; answers whether it is gone. */
  async cleanupUnchanged(leadId: string, taskId: string): Promise<boolean> {
    const run = this.runs.get(leadId);
    const task = run?.tasks.find((t) => t.id === taskId);
    if (!run || !task) return true;
    if (task.workspacePolicy === "shared" || !task.workspace) return true;
    let cleaned = false;
    let cleanupError: string | undefined;
    try {
      cleaned = await this.host.cleanupWorker(run, task, true);
    } catch (e) {
      cleanupError = message(e);
    }
    const now = this.runs.get(leadId);
    if (!now) return cleaned;
    const lastId = now.tasks.find((t) => t.id === taskId)?.lastDispatchId;
    await this.commit({
      ...now,
      tasks: now.tasks.map((t) => (t.id === taskId && cleaned ? { ...t, workspace: undefined } : t)),
      dispatches: now.dispatches.map((d) => (d.id === lastId ? (cleaned ? { ...d, stage: "cleaned", cleanupError: undefined } : cleanupError ? { ...d, cleanupError } : d) : d)),
    }).catch((e) => this.log("Could not save a worker cleanup", e));
    return cleaned;
  }

  /** A write check of the dispatch; settling waits for it. */
  trackWriteCheck(dispatchId: string, check: Promise<unknown>): void {
    const set = this.writeChecks.get(dispatchId);
    if (!set) return;
    set.add(check);
    void check.finally(() => set.delete(check)).catch(() => undefined);
  }

  // ---- stopping -------------------------------------------------------------------

  async cancelTask(leadId: string, taskId: string): Promise<void> {
    const run = this.runs.get(leadId);
    const task = run?.tasks.find((t) => t.id === taskId);
    if (!run || !task || task.status === "cancelled") return;
    if (isRunning(task)) {
      const stopping = this.updateTask(leadId, taskId, () => ({ status: "cancelling" }));
      if (stopping) await this.commit(stopping);
      await this.host.stop(task.sessionId);
    }
    const current = this.runs.get(leadId);
    if (!current) return;
    await this.commit(this.markStopped(current, taskId, "cancelled", current.tasks.find((t) => t.id === taskId)?.error, undefined, undefined, false));
    await this.cleanupUnchanged(leadId, taskId);
    void this.schedule();
  }

  /** Interrupts a running task (a pause) or blocks it (a write check). */
  async haltTask(leadId: string, taskId: string, reason: string, status: "interrupted" | "blocked"): Promise<void> {
    const task = this.runs.get(leadId)?.tasks.find((t) => t.id === taskId);
    if (!task || !isRunning(task)) return;
    const stopping = this.updateTask(leadId, taskId, () => ({ status: "cancelling", error: reason }));
    if (stopping) await this.commit(stopping);
    await this.host.stop(task.sessionId);
    const current = this.runs.get(leadId);
    if (!current) return;
    const blocked = status === "blocked";
    await this.commit(this.markStopped(current, taskId, status, reason, blocked ? undefined : recoveryPrompt(reason), reason, !blocked));
    if (blocked) void this.schedule();
  }

  /** Pauses an active run with a reason; its running tasks are interrupted. */
  async pause(leadId: string, reason: string, change?: (run: OrchestrationRun) => OrchestrationRun): Promise<void> {
    const run = this.runs.get(leadId);
    if (!run || run.status !== "active") return;
    const changed = change ? change(run) : run;
    await this.commit({ ...changed, status: "paused", error: reason, lastPauseReason: reason });
    await Promise.all(changed.tasks.filter(isRunning).map((t) => this.haltTask(leadId, t.id, reason, "interrupted")));
  }

  async stopRun(leadId: string): Promise<void> {
    const run = this.runs.get(leadId);
    if (!run) return;
    let failure: string | undefined;
    await this.commit({ ...run, status: "stopped" }).catch((e) => (failure = message(e)));
    const live = run.tasks.filter(isRunning);
    await Promise.all([leadId, ...live.map((t) => t.sessionId)].map((id) => this.host.stop(id).catch((e) => this.log("Could not stop an orchestration agent", e))));
    let current = this.runs.get(leadId);
    if (current) {
      current = { ...current, status: "stopped" };
      for (const t of current.tasks) if (isRunning(t) || t.status === "queued") current = this.markStopped(current, t.id, "cancelled", t.error, undefined, undefined, true);
      await this.commit(current).catch((e) => (failure ??= message(e)));
      if (failure) {
        this.runs.set(leadId, { ...this.runs.get(leadId)!, status: "stopped", error: STOP_SAVE_FAILED(failure) });
        this.tell();
      } else {
        for (const t of current.tasks) if (!t.accepted) await this.cleanupUnchanged(leadId, t.id);
      }
    }
    await this.history.disable(leadId).catch((e) => this.log("Could not switch off control access", e));
  }

  /** The stop button of a session: a lead stops its run, a worker cancels its task. */
  async stopForSession(sessionId: string): Promise<boolean> {
    const run = this.forSession(sessionId);
    if (!run || !isLive(run)) return false;
    if (run.leadId === sessionId) await this.stopRun(run.leadId);
    else {
      const task = run.tasks.find((t) => t.sessionId === sessionId);
      if (task) await this.cancelTask(run.leadId, task.id);
    }
    return true;
  }

  // ---- turns ----------------------------------------------------------------------

  /** Why a user turn to the session is refused, or nothing. */
  submissionError(sessionId: string, managed: boolean): string | undefined {
    if (managed) return undefined;
    const session = this.host.session(sessionId);
    const busyRun = (r: OrchestrationRun) => r.status === "active" || r.tasks.some(isRunning);
    for (const run of this.runs.values()) if (run.leadId !== sessionId && busyRun(run) && run.tasks.some((t) => t.sessionId === sessionId)) return WORKER_MANAGED;
    if (session) {
      const folder = pathKey(session.worktreeCwd || session.cwd);
      for (const run of this.runs.values()) if (run.leadId !== sessionId && busyRun(run) && pathKey(run.workspace.checkoutCwd) === folder) return CHECKOUT_HAS_RUN;
    }
    const own = this.runs.get(sessionId);
    if (own?.status === "paused") return LEAD_PAUSED;
    if (own?.status === "active" && session && pathKey(session.worktreeCwd || session.cwd) !== pathKey(own.workspace.checkoutCwd)) return LEAD_MOVED;
    return undefined;
  }

  /** The text of a turn about to be sent; a lead of an active run gets its instructions. */
  prompt(sessionId: string, text: string): string {
    const instructions = this.leadInstructions(sessionId);
    return instructions ? `${text}\n\n${instructions}` : text;
  }

  /** What follows every turn text of an active run's lead, or nothing. */
  leadInstructions(sessionId: string): string | undefined {
    const run = this.runs.get(sessionId);
    return run?.status === "active" ? leadInstructions(run.cli) : undefined;
  }
}
