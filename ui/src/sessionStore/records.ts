// The session-level records as they are saved and loaded: side-chat origins,
// linked work items, queued messages, the live session made from a stored one
// and the summaries of the session lists. Pure functions that never throw.
import { isHarnessId, normalizeAttachment, type Attachment, type HarnessId, type RuntimeMode } from "../harness/types";
import type { ChatState, QueuedMessage, TranscriptBlock } from "../transcript/reducer";
import {
  firstChars,
  isFiniteNumber,
  isNonBlank,
  isStoreId,
  normalizeBlockList,
  normalizeCompletion,
  normalizeNoteCard,
  type OrvoSessionCompletion,
} from "./blocks";
import { isObj, type Obj } from "../harness/pick";

export const SIDECHAT_TITLE_BYTES = 512;
export const SIDECHAT_CONTEXT_BYTES = 512_000;
export const SIDECHAT_CONTEXT_CAP_BYTES = 500_000;
export const SIDECHAT_CONTEXT_CAPPED = "… [context snapshot capped]";
export const WORK_ITEM_HOST = "https://github.com";

const RUNTIME_MODES = new Set(["supervised", "auto-accept-edits", "auto", "full-access"]);

export function harnessOrDefault(value: unknown): HarnessId {
  return isHarnessId(value) ? value : "cursor";
}

export function runtimeModeOrDefault(value: unknown): RuntimeMode {
  return typeof value === "string" && RUNTIME_MODES.has(value) ? (value as RuntimeMode) : "supervised";
}

// ---------------------------------------------------------------------------
// UTF-8 lengths and cuts at character boundaries

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/** The UTF-8 length of a text, without encoding it. */
export function utf8Length(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      n += 4;
      i++;
    } else n += 3;
  }
  return n;
}

/** The longest start of a text, cut between characters, whose UTF-8 form fits `maxBytes`. */
export function cutUtf8(text: string, maxBytes: number): string {
  if (text.length <= maxBytes / 3 || utf8Length(text) <= maxBytes) return text;
  const bytes = encoder.encode(text);
  let end = maxBytes;
  while (end > 0 && (bytes[end] & 0xc0) === 0x80) end--;
  return decoder.decode(bytes.subarray(0, end));
}

// ---------------------------------------------------------------------------
// Side records

export interface SidechatOrigin {
  sourceSessionId: string;
  sourceTitle: string;
  sourceContext?: string;
}

export function normalizeSidechat(value: unknown): SidechatOrigin | undefined {
  if (!isObj(value) || typeof value.sourceSessionId !== "string" || typeof value.sourceTitle !== "string") return undefined;
  const sourceSessionId = value.sourceSessionId.trim();
  const title = value.sourceTitle.trim();
  if (!sourceSessionId || !isStoreId(sourceSessionId) || !title) return undefined;
  const out: SidechatOrigin = { sourceSessionId, sourceTitle: cutUtf8(title, SIDECHAT_TITLE_BYTES) };
  const context = value.sourceContext;
  if (!isNonBlank(context)) return out;
  out.sourceContext = utf8Length(context) <= SIDECHAT_CONTEXT_BYTES ? context : cutUtf8(context, SIDECHAT_CONTEXT_CAP_BYTES) + SIDECHAT_CONTEXT_CAPPED;
  return out;
}

export interface LinkedWorkItem {
  kind: "issue" | "pr";
  repo: string;
  number: number;
  url: string;
}

const REPO = /^[A-Za-z0-9_.-]+\/[A-Za-z0-9_.-]+$/;

export function normalizeLinkedWorkItem(value: unknown): LinkedWorkItem | undefined {
  if (!isObj(value) || (value.kind !== "issue" && value.kind !== "pr") || typeof value.repo !== "string") return undefined;
  const repo = value.repo.trim();
  const number = value.number;
  if (!REPO.test(repo) || !Number.isSafeInteger(number) || (number as number) <= 0) return undefined;
  const page = value.kind === "pr" ? "pull" : "issues";
  return { kind: value.kind, repo, number: number as number, url: `${WORK_ITEM_HOST}/${repo}/${page}/${number}` };
}

// ---------------------------------------------------------------------------
// Queued messages

const INTENTS = new Set(["default", "plan", "build", "orchestrate"]);
const ATTACHMENT_KINDS = new Set(["image", "audio", "file"]);

export interface StoredQueuedMessage extends QueuedMessage {
  id: string;
  text: string;
  attachments?: Attachment[];
  noteCard?: Obj;
  handoffCard?: Obj;
  orvoSessionCompletion?: OrvoSessionCompletion;
  intent?: string;
  queueHoldReason?: string;
}

/** A hold reason on one line, at most 240 characters; nothing when empty. */
export function normalizeHoldReason(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const t = firstChars(value.trim().replace(/\s+/g, " "), 240);
  return t || undefined;
}

const isAttachmentShape = (a: unknown): a is Obj =>
  isObj(a) &&
  typeof a.id === "string" &&
  typeof a.name === "string" &&
  typeof a.mimeType === "string" &&
  typeof a.kind === "string" &&
  ATTACHMENT_KINDS.has(a.kind) &&
  isFiniteNumber(a.size) &&
  a.size >= 0;

// The stored form of a queued attachment: inline data is kept only for an
// attachment without a file.
function queuedAttachment(a: Obj, keepData: (data: unknown) => boolean): Attachment | undefined {
  const out = normalizeAttachment(a);
  if (out && !a.path && keepData(a.data)) out.data = a.data as string;
  return out;
}

const isHandoffCard = (c: unknown): c is Obj => isObj(c) && typeof c.brief === "string" && isHarnessId(c.from) && isHarnessId(c.to);

/** The queue as it is saved: valid messages, the first of each id. */
export function normalizeQueuedMessages(value: unknown): StoredQueuedMessage[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const out: StoredQueuedMessage[] = [];
  for (const m of value) {
    if (!isObj(m) || !isStoreId(m.id) || seen.has(m.id) || typeof m.text !== "string") continue;
    seen.add(m.id);
    const attachments = Array.isArray(m.attachments)
      ? m.attachments.filter(isAttachmentShape).map((a) => queuedAttachment(a, (d) => typeof d === "string")).filter((a): a is Attachment => !!a)
      : [];
    let noteCard: Obj | undefined;
    if (isObj(m.noteCard) && typeof m.noteCard.body === "string") {
      noteCard = normalizeNoteCard(m.noteCard);
      if (noteCard) noteCard.body = m.noteCard.body;
    }
    const handoffCard = isHandoffCard(m.handoffCard) ? m.handoffCard : undefined;
    if (!m.text.trim() && !attachments.length && !noteCard && !handoffCard) continue;
    const msg = { id: m.id } as StoredQueuedMessage;
    if (isStoreId(m.blockId)) msg.blockId = m.blockId;
    msg.text = m.text;
    if (attachments.length) msg.attachments = attachments;
    if (noteCard) msg.noteCard = noteCard;
    if (handoffCard) msg.handoffCard = handoffCard;
    const completion = normalizeCompletion(m.orvoSessionCompletion);
    if (completion) msg.orvoSessionCompletion = completion;
    if (typeof m.intent === "string" && INTENTS.has(m.intent)) msg.intent = m.intent;
    if (typeof m.error === "string" && m.error !== "") msg.error = m.error;
    out.push(msg);
  }
  return out;
}

/**
 * The queue with its attachments in stored form, the hold reason carried by
 * the first message (and by no other).
 */
export function prepareQueuedMessages(messages: unknown, holdReason: unknown): StoredQueuedMessage[] {
  if (!Array.isArray(messages)) return [];
  const out: StoredQueuedMessage[] = [];
  for (const m of messages) {
    if (!isObj(m) || typeof m.id !== "string") continue;
    const copy = { ...m } as StoredQueuedMessage;
    if (Array.isArray(m.attachments)) {
      copy.attachments = m.attachments
        .map((a) => (isObj(a) ? queuedAttachment(a, (d) => d !== undefined && d !== null && d !== "") : undefined))
        .filter((a): a is Attachment => !!a);
    }
    out.push(copy);
  }
  if (out.length) {
    const reason = normalizeHoldReason(holdReason);
    if (reason) out[0].queueHoldReason = reason;
    else delete out[0].queueHoldReason;
  }
  return out;
}

/** A stored handoff card rebuilt member by member; nothing unless it names its two agents and a brief. */
export function hydrateHandoffCard(c: unknown): Obj | undefined {
  if (!isHandoffCard(c)) return undefined;
  const out: Obj = { from: c.from, to: c.to, brief: c.brief };
  if (typeof c.request === "string") out.request = c.request;
  if (isFiniteNumber(c.files) && c.files >= 0) out.files = c.files;
  if (c.kind === "continue") out.kind = "continue";
  if (typeof c.note === "string") out.note = c.note;
  if (isFiniteNumber(c.tokens)) out.tokens = c.tokens;
  return out;
}

function hydrateNoteCard(c: unknown): Obj | undefined {
  if (!isObj(c) || typeof c.id !== "string" || typeof c.slug !== "string" || typeof c.title !== "string" || typeof c.body !== "string") return undefined;
  const out: Obj = { id: c.id, slug: c.slug, title: c.title, body: c.body };
  if (typeof c.sourceCwd === "string") out.sourceCwd = c.sourceCwd;
  return out;
}

function hydrateAttachment(a: unknown): Attachment | undefined {
  if (!isAttachmentShape(a) || (!isNonBlank(a.path) && !isNonBlank(a.data))) return undefined;
  const out = { id: a.id, name: a.name, mimeType: a.mimeType, kind: a.kind, size: a.size } as Attachment;
  if (isNonBlank(a.path)) out.path = a.path;
  if (isNonBlank(a.data)) out.data = a.data;
  return out;
}

export interface HydratedQueue {
  queuedMessages: StoredQueuedMessage[];
  queueHoldReason?: string;
}

/** A stored queue read back; nothing when no message of it stays. */
export function hydrateQueuedMessages(value: unknown): HydratedQueue | undefined {
  if (!Array.isArray(value) || !value.length) return undefined;
  let holdReason: string | undefined;
  const messages: StoredQueuedMessage[] = [];
  for (const m of value) {
    if (!isObj(m)) continue;
    if (holdReason === undefined) holdReason = normalizeHoldReason(m.queueHoldReason);
    if (typeof m.id !== "string" || m.id === "" || typeof m.text !== "string") continue;
    const attachments = Array.isArray(m.attachments) ? m.attachments.map(hydrateAttachment).filter((a): a is Attachment => !!a) : [];
    const noteCard = hydrateNoteCard(m.noteCard);
    const handoffCard = hydrateHandoffCard(m.handoffCard);
    if (!m.text.trim() && !attachments.length && !noteCard && !handoffCard) continue;
    const msg = { id: m.id, text: m.text } as StoredQueuedMessage;
    if (attachments.length) msg.attachments = attachments;
    if (isStoreId(m.blockId)) msg.blockId = m.blockId;
    const completion = normalizeCompletion(m.orvoSessionCompletion);
    if (completion) msg.orvoSessionCompletion = completion;
    if (typeof m.error === "string" && m.error !== "") msg.error = m.error;
    if (noteCard) msg.noteCard = noteCard;
    if (handoffCard) msg.handoffCard = handoffCard;
    if (typeof m.intent === "string" && INTENTS.has(m.intent)) msg.intent = m.intent;
    messages.push(msg);
  }
  if (!messages.length) return undefined;
  return holdReason === undefined ? { queuedMessages: messages } : { queuedMessages: messages, queueHoldReason: holdReason };
}

// ---------------------------------------------------------------------------
// Sessions

/** The live session object the workspace keeps, as far as the store reads it. */
export interface LiveSession extends ChatState {
  title?: string;
  runtimeMode?: string;
  modelSettings?: Record<string, string>;
  ephemeral?: boolean;
  /** An inbox question's chat (the window keeps the question's item here); never stored. */
  inboxAsk?: boolean | Record<string, unknown>;
  sidebarHidden?: boolean;
  sidechat?: SidechatOrigin;
  branch?: string;
  worktreeCwd?: string;
  worktreeRemoved?: boolean;
  linkedWorkItem?: LinkedWorkItem;
  automationId?: string;
  providerAccountId?: string;
  orchestrationLeadId?: string;
  orvoTranscript?: { firstBlockId?: string | null; [key: string]: unknown };
}

const isSet = (v: unknown): boolean => v !== undefined && v !== null && v !== "";

/** The live session made from a `session_get` or `orvo_session_get` answer. */
export function hydrateSession(stored: unknown): LiveSession {
  const r: Obj = isObj(stored) ? stored : {};
  const s = { id: r.id } as LiveSession;
  if (r.sidebarHidden === true) s.sidebarHidden = true;
  s.cwd = r.cwd as string;
  s.harness = harnessOrDefault(r.harness);
  s.model = r.model as string;
  s.modelSettings = (r.modelSettings && typeof r.modelSettings === "object" ? r.modelSettings : {}) as Record<string, string>;
  s.runtimeMode = runtimeModeOrDefault(r.runtimeMode);
  s.title = r.title as string;
  const sidechat = normalizeSidechat(r.sidechat);
  if (sidechat) s.sidechat = sidechat;
  s.blocks = normalizeBlockList(r.blocks, true);
  if (r.orvoTranscript !== undefined) s.orvoTranscript = r.orvoTranscript as LiveSession["orvoTranscript"];
  s.busy = false;
  const lead = isSet(r.orchestrationLeadId)
    ? (r.orchestrationLeadId as string)
    : s.blocks.find((b: TranscriptBlock) => isSet(b.orchestrationLeadId) && b.orchestrationLeadId !== s.id)?.orchestrationLeadId;
  if (lead !== undefined) s.orchestrationLeadId = lead as string;
  if (isSet(r.providerSessionId)) s.providerSessionId = r.providerSessionId as string;
  const queue = hydrateQueuedMessages(r.queuedMessages);
  if (queue) {
    s.queuedMessages = queue.queuedMessages;
    if (queue.queueHoldReason !== undefined) s.queueHoldReason = queue.queueHoldReason;
    s.queueStatus = r.queueStatus === "held" ? "held" : "paused";
  }
  if (isSet(r.providerAccountId)) s.providerAccountId = r.providerAccountId as string;
  if (isSet(r.branch)) s.branch = r.branch as string;
  if (isSet(r.worktreeCwd)) s.worktreeCwd = r.worktreeCwd as string;
  if (r.worktreeRemoved) s.worktreeRemoved = true;
  const item = normalizeLinkedWorkItem(r.linkedWorkItem);
  if (item) s.linkedWorkItem = item;
  if (isStoreId(r.automationId)) s.automationId = r.automationId;
  if (isFiniteNumber(r.contextUsed) && r.contextUsed > 0) {
    s.context = { used: r.contextUsed };
    if (isFiniteNumber(r.contextWindow) && r.contextWindow > 0) s.context.window = r.contextWindow;
  }
  return s;
}

/** A row of the session lists, as the views read it. */
export interface SessionSummary {
  id: string;
  cwd: string;
  harness: HarnessId;
  runtimeMode: RuntimeMode;
  title?: string;
  model?: string;
  updatedAt?: number;
  additions: number;
  deletions: number;
  archived?: true;
  pinned?: true;
  draft?: true;
  sidebarHidden?: true;
  linkedWorkItem?: LinkedWorkItem;
  sidechat?: { sourceSessionId: string; sourceTitle: string };
  providerSessionId?: string;
  branch?: string;
  repo?: string;
  automationId?: string;
  [key: string]: unknown;
}

/** A summary of the session lists made safe for the views; nothing for a non-object. */
export function normalizeSessionSummary(summary: unknown): SessionSummary | undefined {
  if (!isObj(summary)) return undefined;
  const s = { ...summary } as Obj;
  s.harness = harnessOrDefault(s.harness);
  s.runtimeMode = runtimeModeOrDefault(s.runtimeMode);
  if (s.additions === undefined || s.additions === null) s.additions = 0;
  if (s.deletions === undefined || s.deletions === null) s.deletions = 0;
  for (const k of ["archived", "pinned", "draft"]) {
    if (s[k]) s[k] = true;
    else delete s[k];
  }
  if (s.sidebarHidden !== true) delete s.sidebarHidden;
  const item = normalizeLinkedWorkItem(s.linkedWorkItem);
  if (item) s.linkedWorkItem = item;
  else delete s.linkedWorkItem;
  const sidechat = normalizeSidechat(s.sidechat);
  if (sidechat) s.sidechat = { sourceSessionId: sidechat.sourceSessionId, sourceTitle: sidechat.sourceTitle };
  else delete s.sidechat;
  return s as SessionSummary;
}
