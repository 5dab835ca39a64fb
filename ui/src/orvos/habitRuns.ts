// Habit runs of this window: the scheduler (a check at once, every minute and
// when asked), the claim of an occurrence, the ephemeral session each run
// works in, the poll that relays its approvals to the orvo's chat and keeps
// its limits, and the report the run posts there.

import { bridgeWindowLabel } from "../bridge/core";
import { claimOrvoChat, loadSession as readStoredSession, normalizeSpawnedSessions, orvoChatOwner, releaseOrvoChat, type SpawnedSession } from "../sessionStore";
import { agentFiles } from "./files";
import {
  afterHabitRun,
  claimHabitRun,
  habitReport,
  habitRunPrompt,
  habitsToRun,
  HABITS_CHECK_EVENT,
  loadHabits,
  NOBODY_ANSWERED,
  RUN_APPROVAL_WAIT_MS,
  RUN_NOT_FINISHED,
  RUN_NOT_STARTED,
  RUN_WORK_MS,
  startedSessionsText,
  TOO_LONG,
  updateHabits,
  type Habit,
  type HabitOutcome,
} from "./habits";
import { runningHabits, setHabitRunning } from "./habitsState";
import { findOrvo, loadOrvoRoster, orvoProfile, type OrvoEntry } from "./roster";
import type { OrvoBlock, OrvoChatSession, OrvoSessionHost, OrvoTurnOutcome } from "./session";
import { orvoStartedSessionsOf } from "./startedSessions";
import { isObj } from "../harness/pick";
import { sleep } from "../lib/sleep";

export const HABIT_CHECK_MS = 60_000;
export const RUN_POLL_MS = 2_000;
export const POST_RETRY_MS = 5_000;
export const POST_TRIES = 120;
export const SCHEDULER_SLOT = "__orvoHabitsScheduler";
const FIRST_RELAY_ID = 1_000_000_000;

const uuid = () => crypto.randomUUID();
const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

// ---- what this window runs ----------------------------------------------------------

interface RunRecord {
  orvo: string;
  started: SpawnedSession[];
}

const runSessions = new Map<string, RunRecord>();

export const isHabitRun = (sessionId: string): boolean => runSessions.has(sessionId);

/** The orvo a habit run works for. */
export const habitRunOrvo = (sessionId: string): string | undefined => runSessions.get(sessionId)?.orvo;

/** A session the run started through the app client goes in the run's list (once), not the orvo's chat. */
export function recordHabitRunStartedSession(runSessionId: string, record: SpawnedSession): boolean {
  const run = runSessions.get(runSessionId);
  if (!run) return false;
  if (!run.started.some((s) => s.sessionId === record.sessionId)) run.started.push(record);
  return true;
}

// ---- approvals relayed to the orvo's chat ----------------------------------------------

interface Relay {
  chatId: string;
  runId: string;
  runRequestId: string;
  blockId: string;
}

const relays = new Map<string, Relay>();
let nextRelayId = FIRST_RELAY_ID;

type Approval = { requestId?: unknown; decided?: unknown };
const approvalOf = (b: OrvoBlock): Approval | null => (isObj(b.approval) ? (b.approval as Approval) : null);
const undecided = (b: OrvoBlock): boolean => {
  const a = approvalOf(b);
  return !!a && typeof a.requestId === "string" && !a.decided;
};

function markDecided(h: OrvoSessionHost, chatId: string, blockId: string, decided: string): void {
  h.updateBlocks(chatId, (blocks) => blocks.map((b) => (b.id === blockId ? { ...b, approval: { ...approvalOf(b), decided } } : b)));
}

function relayApproval(h: OrvoSessionHost, chatId: string, habit: Habit, runId: string, request: OrvoBlock): void {
  const relayId = String(nextRelayId++);
  const block: OrvoBlock = {
    id: uuid(),
    role: "approval",
    text: typeof request.text === "string" ? request.text : "",
    ...(request.tool !== undefined ? { tool: request.tool } : {}),
    approval: { requestId: relayId },
    orvoHabit: { id: habit.id, name: habit.name, at: Date.now() },
  };
  relays.set(relayId, { chatId, runId, runRequestId: String(approvalOf(request)!.requestId), blockId: block.id });
  h.updateBlocks(chatId, (blocks) => [...blocks, block]);
}

/**
 * The user answered an approval block in an orvo's chat. A block a habit run
 * relayed is answered here (true): the answer reaches the run while it and
 * its session still exist, else the block turns "cancelled".
 */
export function answerRelayedApproval(h: OrvoSessionHost, chatId: string, requestId: string, decision: "allow" | "deny"): boolean {
  const block = h.liveSession(chatId)?.blocks.find((b) => approvalOf(b)?.requestId === requestId && isObj(b.orvoHabit));
  if (!block) return false;
  const relay = relays.get(requestId);
  relays.delete(requestId);
  const alive = !!relay && runSessions.has(relay.runId) && !!h.liveSession(relay.runId);
  if (alive) h.respondApproval(relay.runId, relay.runRequestId, decision);
  markDecided(h, chatId, block.id, alive ? (decision === "deny" ? "deny" : "allow") : "cancelled");
  return true;
}

function cancelRelaysOf(h: OrvoSessionHost, runId: string): void {
  for (const [id, relay] of [...relays]) {
    if (relay.runId !== runId) continue;
    relays.delete(id);
    markDecided(h, relay.chatId, relay.blockId, "cancelled");
  }
}

// ---- one run ----------------------------------------------------------------------------

interface Ended {
  outcome: OrvoTurnOutcome | null;
  error?: string;
  blocks: readonly OrvoBlock[];
}

/** Sends the prompt and polls every 2 seconds until the turn settles or a limit ends it. */
async function driveRun(h: OrvoSessionHost, chatId: string, habit: Habit, runId: string, prompt: string): Promise<Ended> {
  let outcome: OrvoTurnOutcome | null = null;
  const settled = h.submit(runId, prompt, RUN_NOT_STARTED).then((o) => {
    outcome = o;
  });
  let blocks: readonly OrvoBlock[] = [];
  const relayed = new Set<string>();
  let work = 0;
  let waited = 0;
  for (;;) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([settled, new Promise<void>((resolve) => (timer = setTimeout(resolve, RUN_POLL_MS)))]);
    clearTimeout(timer);
    blocks = h.liveSession(runId)?.blocks ?? blocks;
    if (outcome) return { outcome, blocks };
    const open = blocks.filter(undecided);
    for (const b of open) {
      const requestId = String(approvalOf(b)!.requestId);
      if (relayed.has(requestId)) continue;
      relayed.add(requestId);
      relayApproval(h, chatId, habit, runId, b);
    }
    if (open.length) waited += RUN_POLL_MS;
    else work += RUN_POLL_MS;
    const limit = work >= RUN_WORK_MS ? TOO_LONG : waited >= RUN_APPROVAL_WAIT_MS ? NOBODY_ANSWERED : null;
    if (limit) {
      await h.stopSession(runId).catch(() => undefined);
      return { outcome: null, error: limit, blocks: h.liveSession(runId)?.blocks ?? blocks };
    }
  }
}

/** The run's reply (its last answer since its last message), its cards and the sessions it started. */
function runResult(blocks: readonly OrvoBlock[], outcome: OrvoTurnOutcome | null, known: readonly SpawnedSession[]) {
  let from = 0;
  for (let i = blocks.length - 1; i >= 0; i--) {
    if (blocks[i].role === "user") {
      from = i + 1;
      break;
    }
  }
  const turn = blocks.slice(from);
  const answer = [...turn].reverse().find((b) => b.role === "assistant" && !b.tool && typeof b.text === "string" && b.text.trim() !== "");
  const reply = (answer?.text as string | undefined) ?? outcome?.text ?? "";
  const cards = turn.flatMap((b) => (Array.isArray(b.artifactCards) ? (b.artifactCards as unknown[]) : []));
  const started = [...known];
  for (const s of orvoStartedSessionsOf(turn)) if (!started.some((x) => x.sessionId === s.sessionId)) started.push(s);
  return { reply, cards, started: normalizeSpawnedSessions(started) };
}

async function postToChat(h: OrvoSessionHost, chatId: string, title: string, block: OrvoBlock): Promise<void> {
  for (let i = 0; i < POST_TRIES && h.liveSession(chatId)?.busy; i++) await sleep(POST_RETRY_MS);
  // A chat the window let go of meanwhile comes back from the store first.
  if (!h.liveSession(chatId)) await h.loadSession(chatId).catch(() => null);
  h.updateBlocks(chatId, (blocks) => [...blocks, block]);
  await h.saveSession(chatId).catch((e: unknown) => console.warn("[orvex] could not save the orvo's chat", e));
  h.noteReply(chatId, title);
}

/** An orvo's chat as stored, without opening it in the window (an orvo's chat runs in "auto" unless it says otherwise). */
async function storedChat(id: string): Promise<OrvoChatSession | null> {
  const stored = await readStoredSession(id).catch(() => null);
  return stored ? { ...stored, runtimeMode: stored.runtimeMode ?? "auto" } : null;
}

/** One run of a habit, in an ephemeral session of its own; quiet when the session, the orvo or the claim is gone. */
export async function runHabit(h: OrvoSessionHost, orvo: OrvoEntry, habit: Habit, live: () => boolean = () => true): Promise<void> {
  // The chat is only read until the run is this window's: a window that loses
  // the claim must not hold a copy of it beside the window that works in it.
  const chatId = orvo.sessionId;
  const chat: OrvoChatSession | null = chatId ? (h.liveSession(chatId) ?? (await storedChat(chatId))) : null;
  const files = chat ? await agentFiles(orvo.id).catch(() => null) : null;
  if (!chat || !files || !findOrvo(orvo.id) || !live()) return;
  // Another window works in the chat: its scheduler runs the habit there.
  const ownedBefore = orvoChatOwner(chat.id) === bridgeWindowLabel();
  if (!ownedBefore && !claimOrvoChat(chat.id)) return;
  try {
    await runClaimedHabit(h, orvo, habit, chat, files, live);
  } finally {
    if (!ownedBefore) releaseOrvoChat(chat.id);
  }
}

async function runClaimedHabit(
  h: OrvoSessionHost,
  orvo: OrvoEntry,
  habit: Habit,
  chat: OrvoChatSession,
  files: NonNullable<Awaited<ReturnType<typeof agentFiles>>>,
  live: () => boolean,
): Promise<void> {
  const claimed = await claimHabitRun(orvo.id, habit.id, Date.now());
  const entry = findOrvo(orvo.id);
  if (!claimed || !entry) return;
  // Relayed approvals and the report go into the window's own copy.
  if (!h.liveSession(chat.id)) await h.loadSession(chat.id).catch(() => null);
  const profile = orvoProfile(entry);
  const startedAt = Date.now();
  const run = { ...h.newSession(chat.cwd, chat), runtimeMode: "full-access", title: `${profile.name} · ${claimed.name}`, ephemeral: true };
  runSessions.set(run.id, { orvo: orvo.id, started: [] });
  setHabitRunning(claimed.id, startedAt);
  let ended: Ended;
  try {
    h.addSession(run);
    ended = await driveRun(h, chat.id, claimed, run.id, `/operator ${habitRunPrompt(profile, files, claimed, startedAt)}`);
  } catch (e) {
    ended = { outcome: null, error: errorText(e), blocks: h.liveSession(run.id)?.blocks ?? [] };
  }
  const result = runResult(ended.blocks, ended.outcome, runSessions.get(run.id)?.started ?? []);
  cancelRelaysOf(h, run.id);
  await h.removeSession(run.id).catch((e: unknown) => console.warn("[orvex] could not remove a habit run's session", e));
  runSessions.delete(run.id);
  setHabitRunning(claimed.id, null);

  const completed = ended.outcome?.status === "completed";
  const report = completed ? habitReport(result.reply) : null;
  if (completed && (report || result.started.length)) {
    await postToChat(h, chat.id, profile.name, {
      id: uuid(),
      role: "assistant",
      text: report ?? startedSessionsText(result.started.length),
      orvoHabit: { id: claimed.id, name: claimed.name, at: Date.now() },
      ...(result.cards.length ? { artifactCards: result.cards } : {}),
      ...(result.started.length ? { orvoSpawnedSessions: result.started } : {}),
    });
  }
  const outcome: HabitOutcome = !completed ? "failed" : report ? "posted" : "quiet";
  const error = completed ? undefined : ended.error ?? ended.outcome?.error ?? RUN_NOT_FINISHED;
  await updateHabits(orvo.id, (habits) => ({
    habits: habits.map((x) => (x.id === claimed.id ? afterHabitRun(x, Date.now(), { outcome, startedAt, ...(report ? { report } : {}), ...(error ? { error } : {}) }) : x)),
    result: undefined,
  }));
}

// ---- the scheduler --------------------------------------------------------------------

/** One check: every orvo with a chat session, in roster order; skips stored at once, runs one after the other. */
async function checkHabits(h: OrvoSessionHost, live: () => boolean): Promise<void> {
  for (const orvo of loadOrvoRoster()) {
    if (!live()) return;
    if (!orvo.sessionId) continue;
    let run: Habit[] = [];
    try {
      const running = new Set(runningHabits().keys());
      const due = habitsToRun(await loadHabits(orvo.id), Date.now(), running);
      run = due.run;
      if (due.skip.length) {
        const skipped = new Set(due.skip.map((x) => x.id));
        await updateHabits(orvo.id, (habits) => {
          const now = Date.now();
          return { habits: habits.map((x) => (skipped.has(x.id) && habitsToRun([x], now, running).skip.length ? afterHabitRun(x, now) : x)), result: undefined };
        });
      }
    } catch (e) {
      console.warn("[orvex] Could not check Orvo habits", e);
      continue;
    }
    for (const habit of run) {
      if (!live()) return;
      await runHabit(h, orvo, habit, live).catch((e: unknown) => console.warn(`[orvex] The habit "${habit.name}" failed to run`, e));
    }
  }
}

/**
 * The window's scheduler: it takes the window's slot (a scheduler that finds
 * another's token there stops), checks at once, every 60 seconds and on
 * request; a request during a check repeats that check once when it ends.
 */
export function startHabitScheduler(h: OrvoSessionHost): () => void {
  const slot = window as unknown as Record<string, unknown>;
  const token = {};
  slot[SCHEDULER_SLOT] = token;
  let stopped = false;
  let checking = false;
  let again = false;
  const live = () => !stopped && slot[SCHEDULER_SLOT] === token;

  const check = async (): Promise<void> => {
    if (!live()) return stop();
    if (checking) {
      again = true;
      return;
    }
    checking = true;
    try {
      do {
        again = false;
        await checkHabits(h, live);
      } while (again && live());
    } finally {
      checking = false;
    }
  };
  const ask = () => void check();
  const every = setInterval(ask, HABIT_CHECK_MS);
  window.addEventListener(HABITS_CHECK_EVENT, ask);
  function stop(): void {
    stopped = true;
    clearInterval(every);
    window.removeEventListener(HABITS_CHECK_EVENT, ask);
    if (slot[SCHEDULER_SLOT] === token) delete slot[SCHEDULER_SLOT];
  }
  ask();
  return stop;
}

export function resetHabitRunsForTests(): void {
  runSessions.clear();
  relays.clear();
  nextRelayId = FIRST_RELAY_ID;
}
