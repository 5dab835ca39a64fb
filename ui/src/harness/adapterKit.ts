// Pieces every adapter shares: starting and stopping the tool's child in the
// harness channels, per-session turn queues, the turn-end waiter, pending
// approvals and questions, permission option choice and prompt text, and the
// session bookkeeping bases for adapters with a live session or a process per
// turn.
import { samePath } from "../lib/paths";
import { findModel } from "./modelRegistry";
import { errorMessage } from "./errors";
import {
  acquireHarnessChannelsReady,
  killHarness,
  listenHarnessProcess,
  resolveHarness,
  spawnHarness,
  unlistenHarnessProcess,
  type HarnessAccount,
} from "./client";
import type { ApprovalDecision, Attachment, EventSink, QuestionReply, TurnRequest } from "./types";

export interface ToolProcess {
  sessionId: string;
  command: string;
  release: () => void;
  stopped: boolean;
}

export interface StartToolOptions {
  sessionId: string;
  provider: string;
  args: string[];
  cwd: string;
  account?: HarnessAccount | null;
  command?: string;
  codexStore?: string;
  devinAskEdits?: boolean;
  onLine: (line: string) => void;
  onExit: (code: number | null) => void;
  onStderr?: (line: string) => void;
}

// Resolves the tool, listens to its channels, then spawns it.
export async function startToolProcess(options: StartToolOptions): Promise<ToolProcess> {
  const release = await acquireHarnessChannelsReady();
  try {
    const command = options.command ?? (await resolveHarness(options.provider));
    listenHarnessProcess(options.sessionId, options.onLine, options.onExit, options.onStderr);
    await spawnHarness({
      sessionId: options.sessionId,
      command,
      args: options.args,
      cwd: options.cwd,
      account: options.account ?? null,
      provider: options.provider,
      codexStore: options.codexStore,
      devinAskEdits: options.devinAskEdits,
    });
    return { sessionId: options.sessionId, command, release, stopped: false };
  } catch (error) {
    unlistenHarnessProcess(options.sessionId);
    release();
    throw error;
  }
}

export async function stopToolProcess(proc: ToolProcess | undefined): Promise<void> {
  if (!proc || proc.stopped) return;
  proc.stopped = true;
  try {
    await killHarness(proc.sessionId);
  } catch {
    /* already gone */
  } finally {
    proc.release();
  }
}

// Runs each session's turns strictly one after another; a failure does not
// block the next one.
export class TurnQueue {
  private tails = new Map<string, Promise<unknown>>();

  run<T>(session: string, work: () => Promise<T>): Promise<T> {
    const prev = this.tails.get(session) ?? Promise.resolve();
    const result = prev.catch(() => undefined).then(work);
    const tail = result.catch(() => undefined);
    this.tails.set(session, tail);
    tail.then(() => {
      if (this.tails.get(session) === tail) this.tails.delete(session);
    });
    return result;
  }

  idle(session: string): Promise<unknown> {
    return (this.tails.get(session) ?? Promise.resolve()).catch(() => undefined);
  }

  busy(session: string): boolean {
    return this.tails.has(session);
  }

  forget(session: string): void {
    this.tails.delete(session);
  }
}

// The end of one running turn, which may arrive before anyone waits for it.
export class TurnEnd {
  private settled: { ok: true } | { ok: false; error: Error } | null = null;
  private waiter: { resolve: () => void; reject: (e: Error) => void } | null = null;
  active = true;

  done(): void {
    this.finish({ ok: true });
  }

  fail(error: unknown): void {
    this.finish({ ok: false, error: error instanceof Error ? error : new Error(errorMessage(error)) });
  }

  private finish(outcome: { ok: true } | { ok: false; error: Error }): void {
    if (!this.active) return;
    this.active = false;
    if (this.waiter) {
      if (outcome.ok) this.waiter.resolve();
      else this.waiter.reject(outcome.error);
    } else this.settled = outcome;
  }

  wait(): Promise<void> {
    if (this.settled) return this.settled.ok ? Promise.resolve() : Promise.reject(this.settled.error);
    return new Promise<void>((resolve, reject) => (this.waiter = { resolve, reject }));
  }
}

export interface PendingApproval<T = unknown> {
  requestId: string;
  answer: (decision: "allow" | "deny", scope?: string) => void;
  data?: T;
}

// One question shown at a time; the next appears when the shown one resolves.
export class QuestionLine<T extends { requestId: string }> {
  private queue: T[] = [];
  constructor(private show: (q: T) => void, private resolved: (q: T, decision: string) => void) {}

  add(q: T): void {
    this.queue.push(q);
    if (this.queue.length === 1) this.show(q);
  }

  get(requestId: string): T | undefined {
    return this.queue.find((q) => q.requestId === requestId);
  }

  resolve(requestId: string, decision: string): T | undefined {
    const at = this.queue.findIndex((q) => q.requestId === requestId);
    if (at < 0) return undefined;
    const [q] = this.queue.splice(at, 1);
    this.resolved(q, decision);
    if (at === 0 && this.queue.length) this.show(this.queue[0]);
    return q;
  }

  all(): T[] {
    return [...this.queue];
  }

  clear(): T[] {
    const all = this.queue;
    this.queue = [];
    return all;
  }
}

export const ALLOW_ONCE_FIRST = ["allow-once", "allow_once", "allow-always", "allow_always", "allow"];
export const ALLOW_ALWAYS_FIRST = ["allow-always", "allow_always", "allow-once", "allow_once", "allow"];
export const DENY_ORDER = ["reject-once", "reject_once", "reject-always", "reject_always", "reject", "deny"];

export function pickOption(offered: string[], order: string[], fallback?: string): string | undefined {
  return order.find((id) => offered.includes(id)) ?? fallback;
}

export function allowOption(offered: string[], always = false): string {
  return pickOption(offered, always ? ALLOW_ALWAYS_FIRST : ALLOW_ONCE_FIRST, "allow-once")!;
}

export function denyOption(offered: string[]): string {
  return pickOption(offered, DENY_ORDER, "reject-once")!;
}

export function attachmentText(a: Attachment): string {
  if (a.text !== undefined && a.kind !== "image") return `Attached file ${a.name ?? a.path ?? ""}:\n${a.text}`.trim();
  if (a.path) return `Attached ${a.kind === "image" ? "image" : "file"}: ${a.path}`;
  return `Attached ${a.kind === "image" ? "image" : "file"}: ${a.name ?? "attachment"}`;
}

// The prompt followed by the attachments' text descriptions, blank-line separated.
export function composePrompt(text: string, attachments: Attachment[] | undefined, include = (_a: Attachment) => true): string {
  const parts = [text, ...(attachments ?? []).filter(include).map(attachmentText)].filter((p) => p && p.trim());
  return parts.join("\n\n");
}

export function isSkipped(reply: QuestionReply): boolean {
  return reply.kind === "skipped";
}

export const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function newUuid(): string {
  return typeof crypto !== "undefined" && crypto.randomUUID
    ? crypto.randomUUID()
    : "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx".replace(/x/g, () => Math.floor(Math.random() * 16).toString(16));
}

export function sameFolder(a: string | undefined, b: string | undefined): boolean {
  return samePath(a ?? "", b ?? "");
}

// Resume bindings: chat → the tool's conversation id, folder and account.
export interface ResumeBinding {
  id: string;
  cwd: string;
  accountId?: string;
  [key: string]: unknown;
}

export class Bindings {
  private map = new Map<string, ResumeBinding>();

  bind(session: string, id: string, cwd: string, accountId?: string, extra: Record<string, unknown> = {}): void {
    if (!session.trim() || !id.trim() || !cwd.trim()) return;
    this.map.set(session, { id, cwd, accountId, ...extra });
  }

  // The binding for this folder (and account); a mismatch deletes it.
  take(session: string, cwd: string, accountId?: string): ResumeBinding | undefined {
    const b = this.map.get(session);
    if (!b) return undefined;
    if (!sameFolder(b.cwd, cwd) || (b.accountId ?? "default") !== (accountId ?? "default")) {
      this.map.delete(session);
      return undefined;
    }
    return b;
  }

  get(session: string): ResumeBinding | undefined {
    return this.map.get(session);
  }

  delete(session: string): void {
    this.map.delete(session);
  }
}

// The tool's own id of a catalogue model id; empty means the tool's default.
export function nativeModel(model: string | undefined, harness: string): string | undefined {
  if (!model) return undefined;
  const known = findModel(model);
  if (known && known.harness === harness && known.nativeId !== undefined) return known.nativeId || undefined;
  const prefix = harness + ":";
  const native = model.startsWith(prefix) ? model.slice(prefix.length) : model;
  return native || undefined;
}

export function emitTurnEnd(onEvent: EventSink): void {
  onEvent({ type: "message.completed" });
  onEvent({ type: "reasoning.completed" });
}


// The session's live state for a cancel request. With none yet the session is
// marked, so the turn it is about to start ends as soon as it begins.
export function liveForCancel<L>(sessions: Map<string, L>, cancelledBeforeStart: Set<string>, session: string): L | undefined {
  const live = sessions.get(session);
  if (!live) cancelledBeforeStart.add(session);
  return live;
}

// Closes the open message and reasoning of a cancelled turn and lets its
// sender go on, when a turn is waiting.
export function endWaitingTurn(live: { turn?: TurnEnd; sink: EventSink }): void {
  if (!live.turn) return;
  emitTurnEnd(live.sink);
  live.turn.done();
}

// The bookkeeping of an adapter that keeps one live tool session per Orvex
// session: the live state, the native sessions bound for resume, one turn at
// a time per session, and the cancels that came before a session started.
// A turn opens (or reuses) the live session, then runs in the session's queue.
export abstract class LiveSessionAdapter<L> {
  protected sessions = new Map<string, L>();
  protected bindings = new Bindings();
  protected queue = new TurnQueue();
  protected cancelledBeforeStart = new Set<string>();

  bindSession(session: string, providerSessionId: string, cwd: string): void {
    this.bindings.bind(session, providerSessionId, cwd);
  }

  async sendTurn(turn: TurnRequest): Promise<void> {
    const live = await this.open(turn);
    if (!live) return;
    return this.queue.run(turn.sessionId, () => this.runTurn(live, turn));
  }

  protected abstract open(turn: TurnRequest): Promise<L | undefined>;
  protected abstract runTurn(live: L, turn: TurnRequest): Promise<void>;
  abstract stopSession(session: string): Promise<void>;

  async forgetSession(session: string): Promise<void> {
    this.bindings.delete(session);
    await this.stopSession(session);
  }
}

// The bookkeeping of an adapter that starts one tool process per turn: a
// generation per session that turns stale runs away, the native sessions
// bound for resume, and one turn at a time per session. Stopping a session is
// cancelling its turn; forgetting it also drops its binding and queue.
export abstract class PerTurnAdapter {
  protected generation = new Map<string, number>();
  protected bindings = new Bindings();
  protected queue = new TurnQueue();

  protected gen(session: string): number {
    return this.generation.get(session) ?? 0;
  }

  abstract cancelTurn(session: string): Promise<void>;

  async stopSession(session: string): Promise<void> {
    await this.cancelTurn(session);
  }

  async forgetSession(session: string): Promise<void> {
    this.bindings.delete(session);
    this.queue.forget(session);
    await this.stopSession(session);
  }
}

// Takes the answered approval off the session's pending ones and tells the
// transcript it is resolved; nothing when it is no longer pending.
export function takeApproval<A>(
  live: { approvals: Map<string, A>; sink: EventSink } | undefined,
  requestId: string,
  decision: ApprovalDecision,
  scope?: string,
): A | undefined {
  const pending = live?.approvals.get(requestId);
  if (!live || !pending) return undefined;
  live.approvals.delete(requestId);
  live.sink({ type: "approval.resolved", requestId, decision, ...(scope ? { scope } : {}) });
  return pending;
}
