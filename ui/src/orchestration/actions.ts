// The lead's control actions: admission (names, fields, repeated request
// ids, the run's state and command limit), then each action's checks and
// change, saved with its request-log entry before the result is returned.
import { NO_RUN } from "../appRequests";
import { HARNESS_ORDER as KNOWN_HARNESSES } from "../harness/modelRegistry";
import { isRunning, type OrchestrationRun, type OrchestrationTask } from "./model";
import type { Orchestrator } from "./orchestrator";

const FIELDS: Record<string, readonly string[]> = {
  list: [],
  delegate: ["title", "harness", "model", "prompt", "files", "dependsOn"],
  get: ["taskId"],
  message: ["taskId", "text"],
  retry: ["taskId", "text", "files"],
  cancel: ["taskId"],
  wait: ["timeoutSeconds"],
  review: ["taskId"],
  finish: [],
  steer: ["taskId", "text"],
  respond: ["taskId", "requestId", "decision"],
  answer: ["taskId", "requestId", "answers", "skip"],
};
const READ_ONLY = new Set(["list", "get"]);
export const MAX_TASKS = 40;
export const MAX_REQUESTS = 512;
export const COMMAND_LIMIT = "Run command limit reached. Stop the run and start another after reviewing the files.";
const NOT_IN_RUN = "Task does not belong to this run. Use a taskId returned by delegate or list.";

type Input = Record<string, unknown>;

/** Items named in a message: at most twelve, then how many more. */
export const listed = (items: readonly string[]): string => (items.length > 12 ? `${items.slice(0, 12).join(", ")} (+${items.length - 12} more)` : items.join(", "));

export function text(input: Input, field: string, limit = 30_000): string {
  const v = input[field];
  if (typeof v !== "string" || !v.trim()) throw new Error(`Invalid ${field}: provide a non-empty string`);
  const t = v.trim();
  if (t.length > limit) throw new Error(`Invalid ${field}: keep it under ${limit} characters`);
  return t;
}

export function list(input: Input, field: string, limit = 64, value: unknown = input[field]): string[] {
  if (!Array.isArray(value)) throw new Error(`Invalid ${field}: provide an array of strings`);
  if (value.length > limit) throw new Error(`Invalid ${field}: at most ${limit} entries`);
  const out: string[] = [];
  for (const entry of value) {
    const t = text({ [field]: entry }, field, 512);
    if (!out.includes(t)) out.push(t);
  }
  return out;
}

/** Why a run that is not active refuses changes. */
export function inactiveReason(run: OrchestrationRun): string {
  if (run.status === "paused") {
    return `This run is paused. ${run.error || "Work was interrupted."} list, get and wait remain available for inspection. Do not retry mutations or keep polling: explain the pause and ask the user to click Resume in Orvex. Resume will continue interrupted tasks from their retained worker checkouts; policy-blocked tasks remain stopped for an explicit retry or cancellation.`;
  }
  return `This run is ${run.status}. Inspect results with list or get; do not keep retrying commands for this run.`;
}

function admit(action: string, input: unknown): Input {
  const fields = FIELDS[action];
  if (!fields) throw new Error(`Unknown action "${action}". Use one of: ${Object.keys(FIELDS).join(", ")}. Run the control CLI with --help.`);
  const object = input && typeof input === "object" && !Array.isArray(input) ? (input as Input) : {};
  const unknown = Object.keys(object).filter((k) => !fields.includes(k));
  if (unknown.length) {
    const accepts = fields.length ? `${action} accepts: ${fields.join(", ")}.` : `${action} takes no input.`;
    throw new Error(`Unknown ${action} field${unknown.length > 1 ? "s" : ""}: ${unknown.join(", ")}. ${accepts}`);
  }
  return object;
}

export class ControlActions {
  private inFlight = new Map<string, { signature: string; outcome: Promise<unknown> }>();

  constructor(private readonly orch: Orchestrator) {}

  handle(leadId: string, requestId: string, action: string, rawInput: unknown): Promise<unknown> {
    let input: Input;
    try {
      input = admit(action, rawInput);
    } catch (e) {
      return Promise.reject(e);
    }
    const signature = JSON.stringify({ action, input: rawInput ?? {} });
    const logged = this.orch.saved(leadId)?.requests?.[requestId];
    if (logged) return logged.signature === signature ? Promise.resolve(logged.result) : Promise.reject(new Error("Request ID was already used with different input"));
    const key = `${leadId}:${requestId}`;
    const running = this.inFlight.get(key);
    if (running) return running.signature === signature ? running.outcome : Promise.reject(new Error("Request ID was already used with different input"));
    if (action === "wait") return this.wait(leadId, input);
    const outcome = this.orch.queued(() => this.run(leadId, requestId, action, input, signature));
    this.inFlight.set(key, { signature, outcome });
    const done = () => {
      this.inFlight.delete(key);
      void this.orch.schedule();
    };
    outcome.then(done, done);
    return outcome;
  }

  private async run(leadId: string, requestId: string, action: string, input: Input, signature: string): Promise<unknown> {
    const run = this.orch.run(leadId);
    if (!run) throw new Error(NO_RUN);
    if (READ_ONLY.has(action)) return action === "list" ? this.list(run) : this.taskView(run, this.task(run, input));
    if (run.status !== "active") throw new Error(inactiveReason(run));
    if (Object.keys(run.requests ?? {}).length >= MAX_REQUESTS) throw new Error(COMMAND_LIMIT);
    const { next, result } = await this.mutate(run, action, input);
    const latest = this.orch.run(leadId) ?? run;
    const changed = next ? next(latest) : latest;
    await this.orch.commit({ ...changed, requests: { ...(changed.requests ?? {}), [requestId]: { signature, result } } });
    return result;
  }

  private task(run: OrchestrationRun, input: Input): OrchestrationTask {
    const id = text(input, "taskId", 128);
    const task = run.tasks.find((t) => t.id === id);
    if (!task) throw new Error(NOT_IN_RUN);
    return task;
  }

  // ---- views --------------------------------------------------------------------

  private waitingFor(run: OrchestrationRun, task: OrchestrationTask): string | undefined {
    if (task.status !== "queued") return undefined;
    return this.orch.waitingFor(run, task) ?? "Waiting for a worker slot";
  }

  private needsInput(task: OrchestrationTask) {
    return this.orch.host.pendingInput(task.sessionId);
  }

  runView(run: OrchestrationRun): Record<string, unknown> {
    const { cli: _cli, requests: _requests, ...rest } = run;
    const tasks = run.tasks.map((task) => {
      const { prompt: _p, scopes: _s, ...t } = task;
      return { ...t, waitingFor: this.waitingFor(run, task), needsInput: this.needsInput(task) };
    });
    return { ...rest, ...(run.status === "active" ? {} : { recovery: inactiveReason(run) }), tasks };
  }

  private taskView(run: OrchestrationRun, task: OrchestrationTask): Record<string, unknown> {
    const { scopes: _s, ...rest } = task;
    return { ...rest, runStatus: run.status, ...(run.status === "active" ? {} : { recovery: inactiveReason(run) }), waitingFor: this.waitingFor(run, task), needsInput: this.needsInput(task) };
  }

  /** The models the run may use of each allowed and installed harness. */
  usable(run: OrchestrationRun): { harness: string; models: { id: string; name?: string }[] }[] {
    return this.orch.host
      .choices()
      .filter((c) => run.allowedHarnesses.includes(c.harness))
      .map((c) => ({ harness: c.harness, models: c.models.filter((m) => !run.allowedModels || run.allowedModels.some((a) => a.harness === c.harness && a.model === m.id)).map((m) => ({ id: m.id, name: m.name ?? m.id })) }));
  }

  private list(run: OrchestrationRun) {
    return { run: this.runView(run), harnesses: this.usable(run) };
  }

  private async wait(leadId: string, input: Input): Promise<unknown> {
    const timeout = input.timeoutSeconds === undefined ? 20 : input.timeoutSeconds;
    if (typeof timeout !== "number" || !Number.isFinite(timeout) || timeout < 0 || timeout > 25) throw new Error("timeoutSeconds must be 0 to 25");
    const run = this.orch.run(leadId);
    if (!run) throw new Error(NO_RUN);
    const pending = (r: OrchestrationRun) => r.tasks.map((t) => this.needsInput(t)).filter(Boolean).length;
    const worth = run.status === "active" && pending(run) === 0 && run.tasks.some((t) => isRunning(t) || t.status === "queued");
    if (worth && timeout > 0) {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(finish, timeout * 1000);
        const unsubscribe = this.orch.subscribe(() => {
          if (this.orch.run(leadId) !== run || pending(this.orch.run(leadId)!) !== 0) finish();
        });
        function finish() {
          clearTimeout(timer);
          unsubscribe();
          resolve();
        }
      });
    }
    return this.runView(this.orch.run(leadId) ?? run);
  }

  // ---- mutations ------------------------------------------------------------------

  private async mutate(run: OrchestrationRun, action: string, input: Input): Promise<{ next?: (r: OrchestrationRun) => OrchestrationRun; result: unknown }> {
    switch (action) {
      case "delegate":
        return this.delegate(run, input);
      case "message":
      case "retry":
        return this.requeue(run, action, input);
      case "steer": {
        const task = this.task(run, input);
        if (task.status !== "running") throw new Error(`Only a running agent can be steered; ${task.title} is ${task.status}. ${task.status === "queued" ? "It has not started yet, so edit it with message instead." : "Send it a fresh turn with message."}`);
        await this.orch.host.steer(task.sessionId, text(input, "text"));
        return { result: { taskId: task.id, steered: true } };
      }
      case "cancel": {
        const task = this.task(run, input);
        await this.orch.cancelTask(run.leadId, task.id);
        return { result: { cancelled: true } };
      }
      case "respond":
      case "answer":
        return this.decide(run, action, input);
      case "review":
        return this.review(run, input);
      case "finish":
        return this.finish(run);
      default:
        throw new Error(`Unknown action "${action}"`);
    }
  }

  private async delegate(run: OrchestrationRun, input: Input) {
    if (run.tasks.length >= MAX_TASKS) throw new Error(`This run has reached its ${MAX_TASKS}-task limit`);
    const harness = text(input, "harness");
    if (!KNOWN_HARNESSES.includes(harness) || !run.allowedHarnesses.includes(harness)) throw new Error(`Harness "${harness}" is not allowed in this run. Allowed: ${listed(run.allowedHarnesses)}.`);
    const choice = this.usable(run).find((c) => c.harness === harness);
    if (!choice) throw new Error("Worker harness is unavailable");
    const ids = choice.models.map((m) => m.id);
    const model = input.model === undefined ? ids[0] : text(input, "model", 256);
    if (!model || !ids.includes(model)) throw new Error(`Choose a model ID returned by list for ${harness}: ${ids.length ? listed(ids) : "none available"}.`);
    const title = text(input, "title", 160);
    const prompt = text(input, "prompt");
    const files = list(input, "files");
    if (!files.length) throw new Error("Declare at least one file/directory scope in files, or '.' for exclusive checkout access");
    const dependsOn = input.dependsOn === undefined ? [] : list(input, "dependsOn", 40);
    const bad = dependsOn.filter((id) => !run.tasks.some((t) => t.id === id && t.status !== "cancelled"));
    if (bad.length) throw new Error(`dependsOn must hold taskIds from this run; unknown or cancelled: ${listed(bad)}.`);
    const scopes = await this.orch.history.scopes(run.workspace.checkoutCwd, files);
    const task: OrchestrationTask = {
      id: crypto.randomUUID(),
      sessionId: crypto.randomUUID(),
      title,
      prompt,
      files,
      scopes,
      dependsOn,
      harness,
      model,
      status: "queued",
      accepted: false,
      result: "",
      delivered: true,
      workspacePolicy: "isolated-child",
    };
    return { next: (r: OrchestrationRun) => ({ ...r, tasks: [...r.tasks, task] }), result: { taskId: task.id, sessionId: task.sessionId, status: "queued" } };
  }

  private async requeue(run: OrchestrationRun, action: "message" | "retry", input: Input) {
    const task = this.task(run, input);
    if (isRunning(task) || task.status === "queued") {
      throw new Error(action === "message" ? `Wait for this worker or cancel it before sending a new turn; ${task.title} is ${task.status}.` : `Wait for this worker or cancel it before retrying; ${task.title} is ${task.status}.`);
    }
    if (run.tasks.some((t) => t.dependsOn.includes(task.id) && t.status !== "queued" && t.status !== "cancelled")) throw new Error("A dependent task has already started; create a separate correction task after it finishes");
    const prompt = text(input, "text");
    let rescoped: Partial<OrchestrationTask> = {};
    if (action === "retry") {
      const files = list(input, "files");
      if (!files.length) throw new Error("Declare at least one corrected project-relative file/directory scope, or '.' for the whole checkout");
      rescoped = { files, scopes: await this.orch.history.scopes(run.workspace.checkoutCwd, files), writeScopes: undefined };
    }
    const queued: Partial<OrchestrationTask> = { ...rescoped, prompt, status: "queued", accepted: false, result: "", error: undefined, recoveryPrompt: undefined, activeDispatchId: undefined, acceptedDispatchId: undefined, delivered: true };
    const result = action === "retry" ? { taskId: task.id, status: "queued", files: rescoped.files } : { taskId: task.id, status: "queued" };
    return { next: (r: OrchestrationRun) => ({ ...r, tasks: r.tasks.map((t) => (t.id === task.id ? { ...t, ...queued } : t)) }), result };
  }

  private async decide(run: OrchestrationRun, action: "respond" | "answer", input: Input) {
    const task = this.task(run, input);
    const pending = this.needsInput(task);
    const kind = action === "respond" ? "approval" : "question";
    if (pending?.kind !== kind) throw new Error(`${task.title} is not waiting on ${action === "respond" ? "an approval. Read needsInput from list or wait before responding." : "a question. Read needsInput from list or wait before answering."}`);
    if (input.requestId !== pending.requestId) throw new Error(`Stale requestId. ${task.title} is waiting on ${String(pending.requestId)}.`);
    if (pending.kind === "approval") {
      const decision = text(input, "decision", 16);
      if (decision !== "allow" && decision !== "deny") throw new Error('decision must be "allow" or "deny"');
      await this.orch.host.respondApproval(task.sessionId, pending.requestId, decision);
      return { result: { taskId: task.id, decision } };
    }
    if (input.skip === true) {
      await this.orch.host.answerQuestion(task.sessionId, pending.requestId, { skip: true });
      return { result: { taskId: task.id, answered: false } };
    }
    const answers = input.answers;
    if (!answers || typeof answers !== "object" || Array.isArray(answers)) throw new Error('answers must be an object of questionId -> [optionId], or pass {"skip":true}');
    const chosen: Record<string, string[]> = {};
    const ids = pending.questions.map((q) => q.id);
    for (const [key, value] of Object.entries(answers as Input)) {
      const question = pending.questions.find((q) => q.id === key);
      if (!question) throw new Error(`Unknown question "${key}". Ask for: ${ids.length ? listed(ids) : "none"}.`);
      const options = list({}, `answers.${key}`, 16, value);
      const known = (question.options ?? []).map((o) => o.id);
      const wrong = options.filter((o) => !known.includes(o));
      if (wrong.length) throw new Error(`Unknown option${wrong.length > 1 ? "s" : ""} for "${key}": ${listed(wrong)}. Choose from: ${listed(known)}.`);
      if (options.length) chosen[key] = options;
    }
    if (!Object.keys(chosen).length) throw new Error('Answer at least one question, or pass {"skip":true}');
    await this.orch.host.answerQuestion(task.sessionId, pending.requestId, { answers: chosen });
    return { result: { taskId: task.id, answered: true } };
  }

  /** Removes an accepted task's checkout; answers whether it is gone and why not. */
  private async cleanAccepted(leadId: string, taskId: string): Promise<{ cleaned: boolean; cleanupError?: string }> {
    const run = this.orch.run(leadId)!;
    const task = run.tasks.find((t) => t.id === taskId)!;
    if (task.workspacePolicy !== "isolated-child" || !task.workspace) return { cleaned: true };
    let cleaned = false;
    let cleanupError: string | undefined;
    try {
      cleaned = await this.orch.host.cleanupWorker(run, task, false);
    } catch (e) {
      cleanupError = e instanceof Error ? e.message : String(e);
    }
    const now = this.orch.run(leadId)!;
    await this.orch.commit({
      ...now,
      tasks: now.tasks.map((t) => (t.id === taskId && cleaned ? { ...t, workspace: undefined } : t)),
      dispatches: now.dispatches.map((d) => (d.id === task.acceptedDispatchId ? (cleaned ? { ...d, stage: "cleaned", cleanupError: undefined } : { ...d, cleanupError }) : d)),
    });
    return cleanupError ? { cleaned, cleanupError } : { cleaned };
  }

  private async review(run: OrchestrationRun, input: Input) {
    const task = this.task(run, input);
    const isolated = task.workspacePolicy === "isolated-child";
    if (!task.accepted) {
      if (task.status !== "completed") {
        const hint = ["failed", "blocked", "interrupted"].includes(task.status) ? "Send it another turn with message, retry it with corrected scope when necessary, or drop it with cancel." : "Wait for it to finish, or cancel it.";
        throw new Error(`Only a completed result can be accepted; ${task.title} is ${task.status}. ${hint}`);
      }
      const dispatchId = task.lastDispatchId;
      if (!dispatchId || !run.dispatches.some((d) => d.id === dispatchId && d.stage !== "accepted")) throw new Error("This task has no completed dispatch to review");
      const stage = (r: OrchestrationRun, value: string, accepted = false) => ({
        ...r,
        tasks: r.tasks.map((t) => (t.id === task.id && accepted ? { ...t, accepted: true, acceptedDispatchId: dispatchId } : t)),
        dispatches: r.dispatches.map((d) => (d.id === dispatchId && (isolated || value !== "integrated") ? { ...d, stage: value, updatedAt: Date.now() } : d)),
      });
      if (isolated) {
        if (!task.workspace) throw new Error("This worker's isolated checkout is unavailable. Its changes were not accepted.");
        await this.orch.commit(stage(this.orch.run(run.leadId)!, "integration_started"));
        await this.orch.host.integrateWorker(this.orch.run(run.leadId)!, this.orch.run(run.leadId)!.tasks.find((t) => t.id === task.id)!);
      }
      await this.orch.commit(stage(this.orch.run(run.leadId)!, "integrated", true));
    }
    const cleanup = await this.cleanAccepted(run.leadId, task.id);
    return { result: { accepted: true, integrated: isolated, ...cleanup } };
  }

  private async finish(run: OrchestrationRun) {
    const outstanding = run.tasks.filter((t) => !t.accepted && t.status !== "cancelled");
    if (outstanding.length) throw new Error(`Review all remaining tasks before finishing. Outstanding: ${listed(outstanding.map((t) => `${t.title} (${t.status})`))}. Accept a completed task with review, correct a failed or blocked task with message/retry, or drop it with cancel.`);
    const pending: string[] = [];
    for (const task of run.tasks) {
      if (task.workspacePolicy !== "isolated-child" || !task.workspace) continue;
      const folder = task.workspace.checkoutCwd;
      if (!task.accepted) {
        if (!(await this.orch.cleanupUnchanged(run.leadId, task.id))) pending.push(folder);
      } else if (run.dispatches.find((d) => d.id === task.acceptedDispatchId)?.stage !== "cleaned") {
        if (!(await this.cleanAccepted(run.leadId, task.id)).cleaned) pending.push(folder);
      }
    }
    const result = pending.length ? { finished: true, cleanupPending: pending } : { finished: true };
    const leadId = run.leadId;
    queueMicrotask(() => void this.afterFinish(leadId));
    return { next: (r: OrchestrationRun) => ({ ...r, status: "finished" as const }), result };
  }

  private async afterFinish(leadId: string): Promise<void> {
    // The credential goes once the finished run is saved, which the action's commit does first.
    await this.orch.queued(async () => undefined);
    if (this.orch.run(leadId)?.status === "finished") await this.orch.history.disable(leadId).catch(() => undefined);
  }
}
