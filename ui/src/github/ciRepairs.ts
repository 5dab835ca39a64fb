// The CI repairs the user started: one record per repair in local storage
// (each under its own key, an older array form still read), newest first and
// at most 200, followed across windows; and how a repair reads against the
// checks shown now (waiting for CI, passed, still failing, …).

import { samePath } from "../lib/paths";
import { checkJobId, checkKey, checkState, type CheckState, type GithubCheck } from "./checks";

export type RepairPhase = "running" | "completed" | "failed" | "cancelled" | "interrupted";

export interface RepairCheck {
  name: string;
  workflow: string;
  url: string | null;
}

export interface CiRepairRecord {
  id: string;
  cwd: string;
  sessionId: string;
  repo: string;
  number: number;
  headOid: string;
  checks: RepairCheck[];
  startedAt: number;
  sequence?: number;
  phase: RepairPhase;
}

export const CI_REPAIRS_KEY = "orvex.ciRepairs.v1";
export const CI_REPAIR_LIMIT = 200;
export const START_REFUSED = "Could not start this fix. Choose another chat and try again.";
const PHASES: readonly RepairPhase[] = ["running", "completed", "failed", "cancelled", "interrupted"];

const text = (v: unknown): v is string => typeof v === "string";

function validCheck(v: unknown): RepairCheck | null {
  if (!v || typeof v !== "object") return null;
  const c = v as Record<string, unknown>;
  if (!text(c.name) || !text(c.workflow) || !(c.url === null || text(c.url))) return null;
  return { name: c.name, workflow: c.workflow, url: c.url };
}

/** A stored value as a record, or null when any field is missing or of the wrong type. */
export function readRepairRecord(v: unknown): CiRepairRecord | null {
  if (!v || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  if (!text(r.id) || !r.id || !text(r.cwd) || !text(r.sessionId) || !text(r.repo) || !text(r.headOid)) return null;
  if (typeof r.number !== "number" || !Number.isSafeInteger(r.number) || r.number < 1) return null;
  if (typeof r.startedAt !== "number" || !Number.isFinite(r.startedAt)) return null;
  if (r.sequence !== undefined && (typeof r.sequence !== "number" || !Number.isSafeInteger(r.sequence) || r.sequence < 0)) return null;
  if (!PHASES.includes(r.phase as RepairPhase) || !Array.isArray(r.checks) || r.checks.length === 0) return null;
  const checks = r.checks.map(validCheck);
  if (checks.some((c) => !c)) return null;
  return {
    id: r.id,
    cwd: r.cwd,
    sessionId: r.sessionId,
    repo: r.repo,
    number: r.number,
    headOid: r.headOid,
    checks: checks as RepairCheck[],
    startedAt: r.startedAt,
    ...(r.sequence !== undefined ? { sequence: r.sequence as number } : {}),
    phase: r.phase as RepairPhase,
  };
}

const newestFirst = (a: CiRepairRecord, b: CiRepairRecord) => b.startedAt - a.startedAt || (b.sequence ?? 0) - (a.sequence ?? 0);

/** Records kept in memory because local storage refused them; null marks a removal refused. */
const overlay = new Map<string, CiRepairRecord | null>();
/** Records this window started: their phase is theirs, never "interrupted". */
const ownIds = new Set<string>();
/** Records found running at this window's first read, until another window changes them. */
let interruptedAtStart: Set<string> | null = null;
const listeners = new Set<() => void>();

function readStored(): CiRepairRecord[] {
  const found = new Map<string, CiRepairRecord>();
  const take = (v: unknown) => {
    const r = readRepairRecord(v);
    if (r) found.set(r.id, r);
  };
  const parse = (raw: string | null): unknown => {
    try {
      return raw === null ? null : JSON.parse(raw);
    } catch {
      return null;
    }
  };
  try {
    const old = parse(localStorage.getItem(CI_REPAIRS_KEY));
    if (Array.isArray(old)) old.forEach(take);
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key?.startsWith(`${CI_REPAIRS_KEY}.`)) take(parse(localStorage.getItem(key)));
    }
  } catch {
    // unreadable storage reads as no records
  }
  for (const [id, r] of overlay) {
    if (r) found.set(id, r);
    else found.delete(id);
  }
  return [...found.values()].sort(newestFirst);
}

/** Every repair, newest first, at most 200; records left running by a window that is gone read "interrupted". */
export function readCiRepairs(): CiRepairRecord[] {
  const all = readStored().slice(0, CI_REPAIR_LIMIT);
  if (!interruptedAtStart) interruptedAtStart = new Set(all.filter((r) => r.phase === "running" && !ownIds.has(r.id)).map((r) => r.id));
  const gone = interruptedAtStart;
  return all.map((r) => (r.phase === "running" && gone.has(r.id) && !ownIds.has(r.id) ? { ...r, phase: "interrupted" } : r));
}

let version = 0;
let snapshot: { version: number; list: CiRepairRecord[] } | null = null;

function notify(): void {
  version++;
  for (const l of [...listeners]) l();
}

/** The list as of the last change: the same array until something is written (for views that follow it). */
export function ciRepairsSnapshot(): CiRepairRecord[] {
  if (!snapshot || snapshot.version !== version) snapshot = { version, list: readCiRepairs() };
  return snapshot.list;
}

function store(id: string, record: CiRepairRecord | null): void {
  const key = `${CI_REPAIRS_KEY}.${id}`;
  try {
    if (record) localStorage.setItem(key, JSON.stringify(record));
    else localStorage.removeItem(key);
    overlay.delete(id);
  } catch {
    overlay.set(id, record);
  }
}

/** Writes (or, with null, removes) one record; the list is then cut back to its newest 200. */
export function writeCiRepair(id: string, record: CiRepairRecord | null): void {
  store(id, record);
  for (const extra of readStored().slice(CI_REPAIR_LIMIT)) store(extra.id, null);
  notify();
}

/** Follows the list: writes in this window and other windows' writes through storage events. */
export function subscribeCiRepairs(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

if (typeof window !== "undefined") {
  window.addEventListener("storage", (e) => {
    if (e.key !== null && e.key !== CI_REPAIRS_KEY && !e.key.startsWith(`${CI_REPAIRS_KEY}.`)) return;
    // another window changed a record: what it says now holds over the first read's guess
    const id = e.key?.startsWith(`${CI_REPAIRS_KEY}.`) ? e.key.slice(CI_REPAIRS_KEY.length + 1) : null;
    if (id) interruptedAtStart?.delete(id);
    notify();
  });
}

export interface RepairTarget {
  repo: string;
  number: number;
  headOid: string;
  checks: { name: string; workflow?: string | null; url?: string | null }[];
}

/** What a repair's send function reports when the chat's turn ends. */
export type RepairEnd = "completed" | "failed" | "cancelled";

/**
 * Records a repair and starts it: the record is written first as running, then
 * `send` is called with the callback that records the turn's end. A refused
 * send removes the record and fails with the refusal text; a thrown error
 * removes it and is passed on.
 */
export async function startCiRepair(
  target: RepairTarget,
  cwd: string,
  sessionId: string,
  send: (onEnd: (end: RepairEnd) => void) => boolean | Promise<boolean>,
  now = Date.now(),
): Promise<CiRepairRecord> {
  const known = readStored();
  const sequence = Math.max(0, ...known.map((r) => r.sequence ?? 0)) + 1;
  const record: CiRepairRecord = {
    id: crypto.randomUUID(),
    cwd,
    sessionId,
    repo: target.repo,
    number: target.number,
    headOid: target.headOid,
    checks: target.checks.map((c) => ({ name: c.name, workflow: c.workflow ?? "", url: c.url ?? null })),
    startedAt: now,
    sequence,
    phase: "running",
  };
  if (!readRepairRecord(record)) throw new Error(START_REFUSED);
  ownIds.add(record.id);
  writeCiRepair(record.id, record);
  let accepted: boolean;
  try {
    accepted = await send((end) => {
      const current = readStored().find((r) => r.id === record.id);
      if (current) writeCiRepair(record.id, { ...current, phase: end });
    });
  } catch (e) {
    writeCiRepair(record.id, null);
    throw e;
  }
  if (!accepted) {
    writeCiRepair(record.id, null);
    throw new Error(START_REFUSED);
  }
  return record;
}

/** Moves the repairs of one project folder to another (the folder was moved); those of other folders stay. */
export function moveCiRepairs(from: string, to: string): void {
  const moved = readStored().filter((r) => samePath(r.cwd, from));
  if (moved.length === 0 || samePath(from, to)) return;
  for (const r of moved) store(r.id, { ...r, cwd: to });
  notify();
}

/** Forgets this window's memory of the list (tests start afresh). */
export function resetCiRepairMemory(): void {
  overlay.clear();
  ownIds.clear();
  interruptedAtStart = null;
  snapshot = null;
}

// ---- how a repair reads against the checks shown now ----

export type RepairState = "repairing" | "waiting" | "refreshing" | "stale" | "stopped" | "interrupted" | "agent-error" | CheckState;

const REPAIR_TEXTS: Record<RepairState, [string, string]> = {
  repairing: ["Repairing", "Repair in progress"],
  waiting: ["Awaiting CI", "Awaiting new GitHub checks"],
  refreshing: ["Refreshing", "Refreshing GitHub checks"],
  stale: ["Out of date", "GitHub results are out of date"],
  pass: ["CI passed", "passed"],
  fail: ["Still failing", "still failing"],
  pending: ["CI running", "running"],
  cancel: ["CI cancelled", "cancelled"],
  skipping: ["CI skipped", "skipped"],
  unknown: ["Unknown", "unknown"],
  stopped: ["Stopped", "Repair stopped"],
  interrupted: ["Interrupted", "Tracking interrupted"],
  "agent-error": ["Agent stopped", "Agent could not finish"],
};
export const repairStateLabel = (s: RepairState) => REPAIR_TEXTS[s][0];
export const repairStateSummary = (s: RepairState) => REPAIR_TEXTS[s][1];
/** The states from most to least urgent: a card's icon is its most urgent one's. */
export const REPAIR_URGENCY: readonly RepairState[] = ["repairing", "agent-error", "fail", "stale", "refreshing", "pending", "waiting", "interrupted", "stopped", "cancel", "unknown", "skipping", "pass"];

export interface RepairItem {
  record: CiRepairRecord;
  check: RepairCheck;
  state: RepairState;
}

export interface ChecksNow {
  headOid: string | null;
  checks: readonly GithubCheck[] | null;
  loading: boolean;
  refreshing: boolean;
  stale: boolean;
  error: string | null;
}

/** The repairs of one pull request read against the checks shown: one item per repaired check, grouped by chat. */
export function repairItems(records: readonly CiRepairRecord[], pr: { cwd: string; repo: string; number: number }, now: ChecksNow): Map<string, RepairItem[]> {
  const mine = records
    .filter((r) => r.cwd === pr.cwd && r.repo.toLowerCase() === pr.repo.toLowerCase() && r.number === pr.number)
    .sort(newestFirst);
  const taken = new Map<string, { record: CiRepairRecord; check: RepairCheck }[]>();
  for (const record of mine) {
    for (const check of record.checks) {
      const key = checkKey(check);
      const earlier = taken.get(key);
      if (!earlier) taken.set(key, [{ record, check }]);
      else if (earlier.every((e) => e.record.headOid === record.headOid && e.check.url !== check.url)) earlier.push({ record, check });
    }
  }
  const groups = new Map<string, RepairItem[]>();
  for (const [key, entries] of taken) {
    for (const { record, check } of entries) {
      const state = itemState(record, check, key, entries.length, now);
      const list = groups.get(record.sessionId) ?? [];
      list.push({ record, check, state });
      groups.set(record.sessionId, list);
    }
  }
  return groups;
}

function itemState(record: CiRepairRecord, check: RepairCheck, key: string, occurrences: number, now: ChecksNow): RepairState {
  if (record.phase === "running") return "repairing";
  if (record.phase === "failed") return "agent-error";
  if (record.phase === "cancelled") return "stopped";
  if (record.phase === "interrupted") return "interrupted";
  if (now.stale || now.error) return "stale";
  if (now.loading || now.refreshing) return "refreshing";
  if (!now.checks || now.headOid === record.headOid || occurrences > 1) return "waiting";
  const current = now.checks.filter((c) => checkKey(c) === key);
  const recorded = record.checks.filter((c) => checkKey(c) === key);
  if (current.length !== 1 || recorded.length !== 1) return "waiting";
  const c = current[0];
  if (checkJobId(check.url, record.repo) && c.url === check.url) return "waiting";
  const started = c.startedAt ? Date.parse(c.startedAt) : NaN;
  if (!Number.isFinite(started) || started < record.startedAt) return "waiting";
  return checkState(c.state);
}

/** The repair item a check row shows: the one of the current commit with its URL, else the only older one. */
export function repairItemForCheck(items: readonly RepairItem[], check: GithubCheck, headOid: string | null, checks: readonly GithubCheck[]): RepairItem | null {
  const key = checkKey(check);
  const same = items.filter((i) => checkKey(i.check) === key);
  const exact = same.find((i) => i.record.headOid === headOid && i.check.url === (check.url ?? null));
  if (exact) return exact;
  if (same.length === 1 && same[0].record.headOid !== headOid && checks.filter((c) => checkKey(c) === key).length === 1) return same[0];
  return null;
}
