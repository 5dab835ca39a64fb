// Transcript blocks as they are saved and loaded: every block is rebuilt from
// an allow-list of members with their limits. Pure functions; a value that
// fails a rule is left out (or the whole block is dropped where said), never
// reported. Nothing here throws, whatever JSON it is handed.
import { isHarnessId, normalizeAttachment } from "../harness/types";
import type { TranscriptBlock } from "../transcript/reducer";
import { validTurnUsage } from "../transcript/usage";
import { isObj, type Obj } from "../harness/pick";

const STORE_ID = /^[A-Za-z0-9_-]+$/;
const CONTROL_CHARS = /[\u0000-\u001f]/;
// The id of the request a message answers: the phone's "device:command", a
// linked app's "aside:event", the control clients' own. Checked for its length
// and for control characters only, so a stored message keeps what repeated
// requests are matched on.
const APP_REQUEST_ID_LIMIT = 512;

export const BTW_INTERRUPTED = "This by-the-way request was interrupted before reload.";
export const PLANNING_INTERRUPTED = "Planning was interrupted. Generate the assignments again.";

function isAppRequestId(value: unknown): value is string {
  return typeof value === "string" && value.length > 0 && value.length <= APP_REQUEST_ID_LIMIT && !CONTROL_CHARS.test(value);
}

/** The id rule of the stores: one or more ASCII letters, digits, "-" or "_". */
export function isStoreId(value: unknown): value is string {
  return typeof value === "string" && STORE_ID.test(value);
}

export const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
export const isNonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";
const isFiniteAtLeastZero = (v: unknown): v is number => isFiniteNumber(v) && v >= 0;

/** Rounded to the nearest whole number, halves upward. */
export const rounded = (n: number): number => Math.floor(n + 0.5);

/** The first `n` UTF-16 units of a text, never ending inside a surrogate pair. */
export function firstChars(text: string, n: number): string {
  if (text.length <= n) return text;
  const code = text.charCodeAt(n - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? n - 1 : n);
}

/** A trimmed text of 1 to 256 characters without control characters; else nothing. */
export function cleanShortText(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const t = value.trim();
  if (t === "" || t.length > 256 || CONTROL_CHARS.test(t)) return undefined;
  return t;
}

/** A settings map: the entries whose key and value are both clean short texts. */
export function normalizeSettingsMap(value: unknown): Record<string, string> | undefined {
  if (!isObj(value)) return undefined;
  let out: Record<string, string> | undefined;
  for (const [k, v] of Object.entries(value)) {
    const key = cleanShortText(k);
    const text = cleanShortText(v);
    if (key === undefined || text === undefined) continue;
    (out ??= {})[key] = text;
  }
  return out;
}

const trimmedOrNothing = (v: unknown): string | undefined => {
  if (typeof v !== "string") return undefined;
  const t = v.trim();
  return t === "" ? undefined : t;
};

// ---------------------------------------------------------------------------
// Nested rules

export interface OrvoSessionCompletion {
  sessionId: string;
  title: string;
  status: "completed" | "failed" | "cancelled";
  sessionCount?: number;
}

const COMPLETION_STATUSES = new Set(["completed", "failed", "cancelled"]);

export function normalizeCompletion(value: unknown): OrvoSessionCompletion | undefined {
  if (!isObj(value) || !isStoreId(value.sessionId) || typeof value.title !== "string") return undefined;
  if (typeof value.status !== "string" || !COMPLETION_STATUSES.has(value.status)) return undefined;
  const out: OrvoSessionCompletion = { sessionId: value.sessionId, title: value.title, status: value.status as OrvoSessionCompletion["status"] };
  if (Number.isInteger(value.sessionCount) && (value.sessionCount as number) > 1) out.sessionCount = value.sessionCount as number;
  return out;
}

const BRANCH_REASONS = new Set([
  "different-provider", "not-started", "pending-switch", "orchestration-worker", "no-fork-point", "source-continued",
  "branch-changed", "fork-failed",
]);

function normalizeBranchOrigin(value: unknown): Obj | undefined {
  if (!isObj(value)) return undefined;
  const { sessionId, sourceSessionId, sourceTitle, harness, mode, status, reason, summaryDelivery } = value;
  if (!isStoreId(sessionId) || !isStoreId(sourceSessionId) || typeof sourceTitle !== "string" || !isHarnessId(harness)) return undefined;
  if (mode !== "native" && mode !== "summary") return undefined;
  if (status !== "pending" && status !== "uncertain" && status !== "done") return undefined;
  if (reason !== undefined && !(typeof reason === "string" && BRANCH_REASONS.has(reason))) return undefined;
  if (summaryDelivery !== undefined && summaryDelivery !== "composer" && summaryDelivery !== "prefix") return undefined;
  if (mode === "summary" && (reason === undefined || summaryDelivery === undefined || status === "uncertain")) return undefined;
  const out: Obj = { sessionId, sourceSessionId, sourceTitle, harness, mode, status };
  if (reason !== undefined) out.reason = reason;
  if (summaryDelivery !== undefined) out.summaryDelivery = summaryDelivery;
  if (mode === "native" && status !== "done" && isObj(value.fork)) {
    const f = value.fork;
    const optional = (v: unknown) => v === undefined || isStoreId(v);
    if (isStoreId(f.sourceProviderSessionId) && optional(f.forkPoint) && optional(f.providerAccountId) && optional(f.sourceLastUserBlockId) && typeof f.workCwd === "string") {
      const fork: Obj = { sourceProviderSessionId: f.sourceProviderSessionId, workCwd: f.workCwd };
      for (const k of ["forkPoint", "providerAccountId", "sourceLastUserBlockId"]) if (f[k] !== undefined) fork[k] = f[k];
      out.fork = fork;
    }
  }
  return out;
}

const STEP_KINDS = new Set(["tool", "message", "reasoning"]);
const AGENT_RUN_STEP_LIMIT = 100;

function normalizeAgentRun(value: unknown): TranscriptBlock["agentRun"] | undefined {
  if (!isObj(value) || !Array.isArray(value.steps)) return undefined;
  const steps: NonNullable<TranscriptBlock["agentRun"]>["steps"] = [];
  for (const s of value.steps) {
    if (!isObj(s) || typeof s.id !== "string" || s.id === "" || typeof s.kind !== "string" || !STEP_KINDS.has(s.kind)) continue;
    const step: (typeof steps)[number] & { detailOmitted?: boolean } = { id: s.id, kind: s.kind, text: typeof s.text === "string" ? s.text : "" };
    if (typeof s.toolKind === "string") step.toolKind = s.toolKind;
    if (typeof s.status === "string") step.status = s.status;
    if (typeof s.detail === "string") step.detail = s.detail;
    else if (s.detailOmitted === true) step.detailOmitted = true;
    if (isObj(s.preview)) step.preview = s.preview;
    steps.push(step);
  }
  const name = typeof value.name === "string" ? value.name.trim() : "";
  if (!name && !steps.length) return undefined;
  const out: NonNullable<TranscriptBlock["agentRun"]> = { name: name || "Subagent", steps: [] };
  const model = trimmedOrNothing(value.model);
  const agentType = trimmedOrNothing(value.agentType);
  if (model) out.model = model;
  if (agentType) out.agentType = agentType;
  out.steps = steps.length > AGENT_RUN_STEP_LIMIT ? steps.slice(-AGENT_RUN_STEP_LIMIT) : steps;
  return out;
}

const TASK_STATUSES = new Set(["pending", "in_progress", "completed", "cancelled"]);

function normalizeTaskList(value: unknown): TranscriptBlock["taskList"] | undefined {
  if (!isObj(value) || !Array.isArray(value.items)) return undefined;
  const items: NonNullable<TranscriptBlock["taskList"]>["items"] = [];
  for (const item of value.items) {
    if (!isObj(item) || typeof item.text !== "string" || typeof item.status !== "string" || !TASK_STATUSES.has(item.status)) continue;
    const text = item.text.trim();
    if (!text) continue;
    const id = typeof item.id === "string" ? item.id.trim() : isFiniteNumber(item.id) ? String(item.id) : "";
    items.push((id ? { id, text, status: item.status } : { text, status: item.status }) as (typeof items)[number]);
  }
  if (!items.length) return undefined;
  const out: Obj = {};
  for (const k of ["key", "providerSessionId", "explanation"]) {
    const v = trimmedOrNothing(value[k]);
    if (v) out[k] = v;
  }
  out.items = items;
  return out as TranscriptBlock["taskList"];
}

const PLAN_STATUSES = new Set(["streaming", "ready", "building", "built"]);

function normalizePlan(value: unknown, blockText: unknown): Obj | undefined {
  if (!isObj(value) || typeof value.status !== "string" || !PLAN_STATUSES.has(value.status)) return undefined;
  const out: Obj = {};
  const key = trimmedOrNothing(value.key);
  if (key) out.key = key;
  out.status = value.status === "streaming" || value.status === "building" ? "ready" : value.status;
  const original = typeof value.originalText === "string" ? value.originalText : blockText;
  if (typeof original === "string" && original !== "") out.originalText = original;
  if (typeof value.approvedText === "string" && value.approvedText !== "") out.approvedText = value.approvedText;
  if (value.edited === true) out.edited = true;
  return out;
}

function normalizeBtwMessage(value: unknown): Obj | undefined {
  if (!isObj(value)) return undefined;
  const id = cleanShortText(value.id);
  if (id === undefined || (value.role !== "user" && value.role !== "assistant") || typeof value.text !== "string") return undefined;
  if (!isFiniteAtLeastZero(value.createdAt)) return undefined;
  const out: Obj = { id, role: value.role, text: value.text, createdAt: value.createdAt };
  if (Array.isArray(value.blocks)) {
    const blocks = normalizeBlockList(value.blocks, false);
    if (blocks.length) out.blocks = blocks;
  }
  return out;
}

const BTW_STATUSES = new Set(["running", "ready", "error"]);

function normalizeBtwThreads(value: unknown, hydrate: boolean): Obj[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const threads: Obj[] = [];
  for (const t of value) {
    if (!isObj(t)) continue;
    const id = cleanShortText(t.id);
    const sourceEndBlockId = cleanShortText(t.sourceEndBlockId);
    if (id === undefined || sourceEndBlockId === undefined) continue;
    if (!isFiniteAtLeastZero(t.createdAt) || !isFiniteAtLeastZero(t.updatedAt)) continue;
    if (typeof t.status !== "string" || !BTW_STATUSES.has(t.status)) continue;
    const messages = Array.isArray(t.messages) ? t.messages.map(normalizeBtwMessage).filter((m): m is Obj => !!m) : [];
    if (!messages.length) continue;
    const thread: Obj = { id, sourceEndBlockId, createdAt: t.createdAt, updatedAt: t.updatedAt, status: t.status, messages };
    const harness = trimmedOrNothing(t.harness);
    if (harness && isHarnessId(harness)) thread.harness = harness;
    const model = trimmedOrNothing(t.model);
    if (model) thread.model = model;
    const settings = normalizeSettingsMap(t.modelSettings);
    if (settings) thread.modelSettings = settings;
    const providerThreadId = cleanShortText(t.providerThreadId);
    if (providerThreadId !== undefined) thread.providerThreadId = providerThreadId;
    const error = trimmedOrNothing(t.error);
    if (error) thread.error = error;
    if (hydrate && thread.status === "running") {
      thread.status = "error";
      thread.error = error ?? BTW_INTERRUPTED;
    }
    threads.push(thread);
  }
  return threads.length ? threads : undefined;
}

export function normalizeNoteCard(value: unknown): Obj | undefined {
  if (!isObj(value) || typeof value.id !== "string") return undefined;
  const id = value.id.trim();
  if (!id) return undefined;
  const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
  const out: Obj = { id, slug: text(value.slug), title: text(value.title) };
  const sourceCwd = trimmedOrNothing(value.sourceCwd);
  if (sourceCwd) out.sourceCwd = sourceCwd;
  return out;
}

const REVIEW_ISSUE_LIMIT = 40;

function normalizeReview(value: unknown): Obj | undefined {
  if (!isObj(value)) return undefined;
  const repo = trimmedOrNothing(value.repo);
  if (!repo || !isFiniteNumber(value.prNumber) || rounded(value.prNumber) <= 0) return undefined;
  const issues: Obj[] = [];
  for (const i of Array.isArray(value.issues) ? value.issues : []) {
    if (issues.length >= REVIEW_ISSUE_LIMIT) break;
    if (!isObj(i) || typeof i.id !== "string" || !i.id.trim() || !isNonBlank(i.body)) continue;
    issues.push({
      id: i.id.trim(),
      path: typeof i.path === "string" ? i.path : "",
      line: isFiniteNumber(i.line) ? i.line : null,
      title: typeof i.title === "string" ? i.title : "",
      body: i.body,
      url: typeof i.url === "string" ? i.url : "",
    });
  }
  if (!issues.length) return undefined;
  return {
    repo,
    prNumber: rounded(value.prNumber),
    decision: typeof value.decision === "string" ? value.decision.trim() : "",
    issues,
    resolvedSkipped: isFiniteNumber(value.resolvedSkipped) ? Math.max(0, rounded(value.resolvedSkipped)) : 0,
    summaryBody: typeof value.summaryBody === "string" ? value.summaryBody : "",
    truncated: value.truncated === true,
  };
}

function normalizeArtifactCards(value: unknown): Obj[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const cards: Obj[] = [];
  for (const c of value) {
    if (!isObj(c) || (c.kind !== "document" && c.kind !== "html") || !isStoreId(c.id) || !isNonBlank(c.title)) continue;
    const card: Obj = { id: c.id, kind: c.kind, title: firstChars(c.title, 200) };
    if (isNonBlank(c.summary)) card.summary = firstChars(c.summary, 280);
    cards.push(card);
  }
  return cards.length ? cards : undefined;
}

function normalizeImage(value: unknown): TranscriptBlock["image"] | undefined {
  if (!isObj(value) || !isNonBlank(value.path) || !isNonBlank(value.name) || typeof value.mimeType !== "string") return undefined;
  const mimeType = value.mimeType.trim();
  if (!mimeType.startsWith("image/") || !Number.isSafeInteger(value.size) || (value.size as number) <= 0) return undefined;
  const out: NonNullable<TranscriptBlock["image"]> = { path: value.path.trim(), name: value.name.trim(), mimeType, size: value.size as number };
  const alt = trimmedOrNothing(value.alt);
  if (alt) out.alt = alt;
  return out;
}

function normalizeApproval(value: Obj): Obj {
  const out: Obj = { requestId: value.requestId, decided: value.decided };
  if (typeof value.sessionScopeHint === "string") out.sessionScopeHint = firstChars(value.sessionScopeHint, 200);
  const server = value.serverScope;
  if (isObj(server) && isNonBlank(server.serverName)) {
    out.serverScope = { serverName: firstChars(server.serverName, 120), hint: typeof server.hint === "string" ? firstChars(server.hint, 200) : "" };
  }
  if (value.scope === "once" || value.scope === "session" || value.scope === "server") out.scope = value.scope;
  return out;
}

/** An orchestration card as it survives a reload: planning and starting never do. */
export function normalizeOrchestration(value: unknown): unknown {
  if (!isObj(value)) return value;
  if (value.status === "planning") return { ...value, status: "invalid", error: PLANNING_INTERRUPTED };
  if (value.status === "starting") return { ...value, status: "ready" };
  return value;
}

const SPAWNED_SESSION_ID = /^[A-Za-z0-9_-]{1,512}$/;

export interface SpawnedSession {
  sessionId: string;
  cwd: string;
  title: string;
  harness: string;
  model: string;
}

/** The sessions an orvo spawned: valid entries, the first of each id, titles cut to 300 characters. */
export function normalizeSpawnedSessions(value: unknown): SpawnedSession[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const out: SpawnedSession[] = [];
  for (const s of value) {
    if (!isObj(s) || typeof s.sessionId !== "string" || !SPAWNED_SESSION_ID.test(s.sessionId) || seen.has(s.sessionId)) continue;
    if (!isNonBlank(s.cwd) || typeof s.title !== "string" || !isHarnessId(s.harness) || !isNonBlank(s.model)) continue;
    seen.add(s.sessionId);
    out.push({ sessionId: s.sessionId, cwd: s.cwd, title: firstChars(s.title.trim(), 300) || "Agent session", harness: s.harness, model: s.model });
  }
  return out;
}

function normalizeTurnModel(value: unknown): Obj | undefined {
  if (!isObj(value) || !isHarnessId(value.harness) || !isNonBlank(value.id) || !isNonBlank(value.name)) return undefined;
  const out: Obj = { harness: value.harness, id: value.id, name: value.name.trim() };
  const settings = normalizeSettingsMap(value.settings);
  if (settings) out.settings = settings;
  return out;
}

const METRIC_KEYS = ["inputTokens", "outputTokens", "cacheReadTokens", "cacheWriteTokens", "cacheHitPercent"] as const;

function normalizeTurnMetrics(value: unknown): Record<string, number> | undefined {
  if (!isObj(value)) return undefined;
  let out: Record<string, number> | undefined;
  for (const k of METRIC_KEYS) if (isFiniteAtLeastZero(value[k])) (out ??= {})[k] = value[k] as number;
  return out;
}

function normalizeHandoff(value: unknown): Obj | undefined {
  if (!isObj(value) || !isHarnessId(value.from) || !isHarnessId(value.to)) return undefined;
  if (value.status !== "preparing" && value.status !== "ready") return undefined;
  return { from: value.from, to: value.to, status: "ready", pending: value.status === "preparing" || !!value.pending };
}

function normalizeSecondOpinion(value: unknown): Obj | undefined {
  if (!isObj(value) || !isHarnessId(value.from) || !isHarnessId(value.to)) return undefined;
  const out: Obj = { from: value.from, to: value.to };
  if (typeof value.request === "string") {
    const request = firstChars(value.request.trim(), 240);
    if (request) out.request = request;
  }
  if (isFiniteNumber(value.files) && rounded(value.files) > 0) out.files = rounded(value.files);
  if (value.kind === "handoff") out.kind = "handoff";
  if (value.continued === true) out.continued = true;
  return out;
}

function normalizeInterjection(value: unknown): Obj | undefined {
  if (!isObj(value) || typeof value.customType !== "string") return undefined;
  const customType = value.customType.trim();
  if (!customType) return undefined;
  const out: Obj = { customType };
  if (value.severity === "nit" || value.severity === "concern" || value.severity === "blocker") out.severity = value.severity;
  return out;
}

// ---------------------------------------------------------------------------
// Blocks

const put = (o: Obj, key: string, value: unknown): void => {
  if (value !== undefined) o[key] = value;
};

/**
 * A block rebuilt from its allowed members, or nothing when it must not be
 * kept. `hydrate` is set for blocks read from the store.
 */
export function normalizeBlock(block: unknown, options: { hydrate?: boolean } = {}): TranscriptBlock | undefined {
  if (!isObj(block)) return undefined;
  const b = block;
  const role = b.role;
  const user = role === "user";
  const system = role === "system";
  const out = { id: b.id, role, text: b.text } as TranscriptBlock;
  const o = out as Obj;

  if (Array.isArray(b.attachments) && b.attachments.length) {
    o.attachments = b.attachments.map(normalizeAttachment).filter((a) => a !== undefined);
  }
  put(o, "image", normalizeImage(b.image));
  if (role === "image" && !out.image) return undefined;
  if (b.startedAt !== undefined && b.startedAt !== null) o.startedAt = b.startedAt;
  if (b.durationMs !== undefined && b.durationMs !== null) o.durationMs = b.durationMs;
  put(o, "turnUsage", validTurnUsage(b.turnUsage));
  if ((role === "assistant" || role === "approval") && isObj(b.orvoHabit)) {
    const h = b.orvoHabit;
    if (isNonBlank(h.id) && isNonBlank(h.name) && isFiniteNumber(h.at)) o.orvoHabit = { id: h.id, name: h.name, at: h.at };
  }
  const externalTurnId = isStoreId(b.externalTurnId) ? b.externalTurnId : undefined;
  if (user || externalTurnId) put(o, "turnModel", normalizeTurnModel(b.turnModel));
  if (user) {
    if (typeof b.sentAt === "number") out.sentAt = b.sentAt;
    if (b.draft) out.draft = true;
    if (isStoreId(b.providerForkPoint)) out.providerForkPoint = b.providerForkPoint;
    if (b.orvex) out.orvex = true;
    if (b.intent === "plan" || b.intent === "orchestrate") o.intent = b.intent;
    if (isAppRequestId(b.appRequestId)) o.appRequestId = b.appRequestId;
    if (isStoreId(b.providerTurnId)) out.providerTurnId = b.providerTurnId;
    if (isStoreId(b.orchestrationLeadId)) o.orchestrationLeadId = b.orchestrationLeadId;
    if (b.internal) out.internal = true;
    if (out.internal) put(o, "orvoSessionCompletion", normalizeCompletion(b.orvoSessionCompletion));
    if (b.orvoSpawnedSessions !== undefined) {
      const spawned = normalizeSpawnedSessions(b.orvoSpawnedSessions);
      if (spawned.length) o.orvoSpawnedSessions = spawned;
    }
    put(o, "turnMetrics", normalizeTurnMetrics(b.turnMetrics));
  }
  if (system) {
    put(o, "branchOrigin", normalizeBranchOrigin(b.branchOrigin));
    if (typeof b.operatorAccess === "boolean") o.operatorAccess = b.operatorAccess;
  }
  if (externalTurnId) out.externalTurnId = externalTurnId;
  if (isStoreId(b.providerMessageId)) out.providerMessageId = b.providerMessageId;
  if (b.tool) o.tool = b.tool;
  if (b.approval !== undefined && b.approval !== null) {
    const approval = b.approval as Obj;
    if (approval.decided) o.approval = normalizeApproval(approval);
    else if (role === "approval") return undefined;
  }
  put(o, "agentRun", normalizeAgentRun(b.agentRun));
  put(o, "taskList", normalizeTaskList(b.taskList));
  if (role === "tasks" && !out.taskList) return undefined;
  if (b.orchestration) o.orchestration = normalizeOrchestration(b.orchestration);
  const plan = b.plan !== undefined ? normalizePlan(b.plan, b.text) : undefined;
  if (plan) o.plan = plan;
  else if (role === "plan") o.plan = typeof b.text === "string" ? { status: "ready", originalText: b.text } : { status: "ready" };
  put(o, "handoff", normalizeHandoff(b.handoff));
  if (role === "handoff" && !o.handoff) return undefined;
  put(o, "secondOpinion", normalizeSecondOpinion(b.secondOpinion));
  if (user) put(o, "btwThreads", normalizeBtwThreads(b.btwThreads, options.hydrate === true));
  put(o, "noteCard", normalizeNoteCard(b.noteCard));
  put(o, "review", normalizeReview(b.review));
  put(o, "artifactCards", normalizeArtifactCards(b.artifactCards));
  if (user && typeof b.ciContext === "string" && b.ciContext !== "") o.ciContext = b.ciContext;
  if (system) {
    put(o, "interjection", normalizeInterjection(b.interjection));
    if (b.notice === "error" || b.notice === "interrupt") out.notice = b.notice;
  }
  return out;
}

/** Every block of a list through `normalizeBlock`, the dropped ones left out. */
export function normalizeBlockList(blocks: unknown, hydrate: boolean): TranscriptBlock[] {
  if (!Array.isArray(blocks)) return [];
  const options = { hydrate };
  const out: TranscriptBlock[] = [];
  for (const b of blocks) {
    const n = normalizeBlock(b, options);
    if (n) out.push(n);
  }
  return out;
}
