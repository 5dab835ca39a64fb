// The Session overview's AI jobs: the Summary and Timeline update, Tidy with
// its one Undo, the label button, and the Auto scheduler that runs the update
// a minute after a chat's turn ends. At most one summary job and one label
// job run per chat; a second request of a kind shares the running one.

import { errorMessage } from "../harness/errors";
import { isOrvoSession } from "../sessionStore";
import type { SessionHost } from "../workspace";
import type { Session } from "../workspace";
import type { TranscriptBlock } from "../transcript/reducer";
import { autoOn, notesMark, setNotesMark } from "./autoNotes";
import { ensureMetadata, getMetadata, metadataLimitError, saveMetadata } from "./metadata";
import { appendNotes } from "./notes";
import { getPanel, updatePanel } from "./panelClient";
import { addPoints } from "./panelDoc";
import { writeLabelText, writeNotesAddition, writeTidyNotes, writeTimelinePoints, type Scope, type WriterChat, type WriterEnv } from "./writers";

export type JobResult = { ok: true; added: boolean; previous?: string; value?: string } | { ok: false; message: string };
export type JobKind = "summary" | "label";

export const EDITOR_OPEN = "Close the editor first, then try again.";
export const AUTO_DELAY_MS = 60_000;

// ---- the chats the jobs read --------------------------------------------------------------------

export type ChatSource = (sessionId: string) => (WriterChat & { busy: boolean }) | undefined;
let chats: ChatSource = () => undefined;

/** Where the jobs read a chat's blocks, folder, tool and busy flag; the window binds its session list. */
export function setChatSource(source: ChatSource): void {
  chats = source;
}

export const chatOfSession = (s: Session): WriterChat & { busy: boolean } => ({ blocks: s.blocks, cwd: s.cwd, harness: s.harness, busy: !!s.busy });

// ---- editing and running state, as the views observe it -------------------------------------------

const editing = new Set<string>();
const running = new Map<string, Partial<Record<JobKind, Promise<JobResult>>>>();
const listeners = new Set<() => void>();
let version = 0;
const tell = () => {
  version += 1;
  for (const l of [...listeners]) l();
};

export const subscribeJobs = (l: () => void) => (listeners.add(l), () => void listeners.delete(l));
export const jobsVersion = () => version;
export const isEditingSummary = (sessionId: string) => editing.has(sessionId);
export const isRunning = (sessionId: string, kind: JobKind) => !!running.get(sessionId)?.[kind];

export function setEditingSummary(sessionId: string, on: boolean): void {
  if (on === editing.has(sessionId)) return;
  if (on) editing.add(sessionId);
  else editing.delete(sessionId);
  tell();
}

function asJob(sessionId: string, kind: JobKind, work: () => Promise<JobResult>, share = true): Promise<JobResult> {
  const slot = running.get(sessionId) ?? {};
  if (share && slot[kind]) return slot[kind]!;
  const job = work().finally(() => {
    const now = running.get(sessionId);
    if (now?.[kind] === job) {
      delete now[kind];
      tell();
    }
  });
  running.set(sessionId, { ...slot, [kind]: job });
  tell();
  return job;
}

// ---- blocks after a mark ---------------------------------------------------------------------------

export const settledBlocks = (blocks: readonly TranscriptBlock[]) => blocks.filter((b) => !b.streaming);

export function blocksAfter(settled: readonly TranscriptBlock[], mark: string | undefined): readonly TranscriptBlock[] {
  const at = mark ? settled.findIndex((b) => b.id === mark) : -1;
  return at < 0 ? settled : settled.slice(at + 1);
}

const scopeOf = (read: number, all: number): Scope => (read < all ? "update" : "full");

// ---- the jobs ---------------------------------------------------------------------------------------

async function runUpdate(sessionId: string, env: WriterEnv): Promise<JobResult> {
  const chat = chats(sessionId);
  if (!chat) return { ok: true, added: false };
  const notes = (await ensureMetadata(sessionId))?.notes ?? "";
  const settled = settledBlocks(chat.blocks);
  let notesAdded = false;

  const notesBlocks = notes.trim() ? blocksAfter(settled, notesMark(sessionId)) : settled;
  if (notesBlocks.length) {
    const r = await writeNotesAddition({ ...chat, blocks: notesBlocks }, notes, scopeOf(notesBlocks.length, settled.length), env);
    if (!r.ok) return { ok: false, message: r.message };
    if (r.value.addition !== null) {
      if (editing.has(sessionId)) return { ok: false, message: EDITOR_OPEN };
      const current = getMetadata(sessionId);
      const next = appendNotes(current?.notes ?? "", r.value.addition);
      const limit = metadataLimitError(current?.label ?? "", next);
      if (limit) return { ok: false, message: limit };
      await saveMetadata(sessionId, current?.label ?? "", next);
      notesAdded = true;
    }
    setNotesMark(sessionId, notesBlocks[notesBlocks.length - 1].id);
  }

  let timelineMessage: string | null = null;
  let pointsAdded = false;
  const doc = await getPanel(sessionId);
  const timelineBlocks = blocksAfter(settled, doc.after);
  if (timelineBlocks.length) {
    const r = await writeTimelinePoints({ ...chat, blocks: timelineBlocks }, doc, scopeOf(timelineBlocks.length, settled.length), env);
    if (!r.ok && r.cancelled) return { ok: false, message: "" };
    if (!r.ok) timelineMessage = r.message;
    else {
      const last = timelineBlocks[timelineBlocks.length - 1].id;
      const now = (env.now ?? Date.now)();
      try {
        await updatePanel(sessionId, (d) => addPoints(d, r.value.points, last, now));
        pointsAdded = !!r.value.points?.length;
      } catch (error) {
        timelineMessage = `Couldn't save the timeline: ${errorMessage(error)}`;
      }
    }
  }

  if (settled.length && !getMetadata(sessionId)?.label.trim()) {
    try {
      const r = await writeLabelText({ ...chat, blocks: settled }, env);
      const current = getMetadata(sessionId);
      if (r.ok && !current?.label.trim() && !metadataLimitError(r.value, current?.notes ?? "")) await saveMetadata(sessionId, r.value, current?.notes ?? "");
    } catch {
      // the label is a courtesy of the update; its failures are not reported
    }
  }

  if (timelineMessage !== null) return { ok: false, message: notesAdded ? `Summary updated. ${timelineMessage}` : timelineMessage };
  return { ok: true, added: notesAdded || pointsAdded };
}

/** The Summary and Timeline update. */
export function updateSummary(sessionId: string, env: WriterEnv = {}): Promise<JobResult> {
  return asJob(sessionId, "summary", () => runUpdate(sessionId, env));
}

/** Tidy: the notes rewritten in one piece; waits for a running update first. */
export async function tidySummary(sessionId: string, env: WriterEnv = {}): Promise<JobResult> {
  const before = running.get(sessionId)?.summary;
  if (before) await before.catch(() => undefined);
  return asJob(
    sessionId,
    "summary",
    async () => {
      const chat = chats(sessionId);
      const notes = (await ensureMetadata(sessionId))?.notes ?? "";
      if (!notes.trim()) return { ok: false, message: "Couldn't tidy the summary: it is empty." };
      const r = await writeTidyNotes({ blocks: [], cwd: chat?.cwd ?? "~", harness: chat?.harness ?? "claude" }, notes, env);
      if (!r.ok) return { ok: false, message: r.message };
      if (editing.has(sessionId)) return { ok: false, message: EDITOR_OPEN };
      const current = getMetadata(sessionId);
      if ((current?.notes ?? "") !== notes) return { ok: false, message: "The summary changed meanwhile. Try again." };
      const limit = metadataLimitError(current?.label ?? "", r.value);
      if (limit) return { ok: false, message: limit };
      await saveMetadata(sessionId, current?.label ?? "", r.value);
      return { ok: true, added: true, previous: notes, value: r.value };
    },
    false,
  );
}

/** Puts the notes from before a tidy back, unless they changed since; whether it did. */
export async function undoTidy(sessionId: string, previous: string, tidied: string): Promise<boolean> {
  const current = getMetadata(sessionId);
  if ((current?.notes ?? "") !== tidied) return false;
  await saveMetadata(sessionId, current?.label ?? "", previous);
  return true;
}

/** "Write the label with AI": replaces any label. */
export function writeLabel(sessionId: string, env: WriterEnv = {}): Promise<JobResult> {
  return asJob(sessionId, "label", async () => {
    const chat = chats(sessionId);
    if (!chat) return { ok: false, message: "Couldn't write the label: this chat has nothing to read yet." };
    const r = await writeLabelText({ ...chat, blocks: settledBlocks(chat.blocks) }, env);
    if (!r.ok) return { ok: false, message: r.message };
    const current = await ensureMetadata(sessionId);
    const limit = metadataLimitError(r.value, current?.notes ?? "");
    if (limit) return { ok: false, message: limit };
    await saveMetadata(sessionId, r.value, current?.notes ?? "");
    return { ok: true, added: true };
  });
}

// ---- Auto ---------------------------------------------------------------------------------------------

/** Watches the window's sessions and runs the update a minute after a turn of a chat with Auto on. */
export function startAutoScheduler(host: Pick<SessionHost, "sessions" | "session" | "subscribe">, run: (sessionId: string) => Promise<unknown> = (id) => updateSummary(id)): () => void {
  const busyBefore = new Map<string, boolean>();
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const updating = new Set<string>();
  const stop = (id: string) => {
    const t = timers.get(id);
    if (t !== undefined) clearTimeout(t);
    timers.delete(id);
  };
  const arm = (id: string) => {
    stop(id);
    timers.set(id, setTimeout(() => fire(id), AUTO_DELAY_MS));
  };
  const fire = (id: string) => {
    timers.delete(id);
    const s = host.session(id);
    if (!s || s.busy || updating.has(id) || !autoOn(id)) return;
    if (editing.has(id)) return arm(id);
    updating.add(id);
    void run(id)
      .catch(() => undefined)
      .finally(() => updating.delete(id));
  };
  const onChange = () => {
    const seen = new Set<string>();
    for (const s of host.sessions()) {
      seen.add(s.id);
      const busy = !!s.busy;
      if (busy) stop(s.id);
      else if (busyBefore.get(s.id) === true && autoOn(s.id) && !isOrvoSession(s.id)) arm(s.id);
      busyBefore.set(s.id, busy);
    }
    for (const id of [...busyBefore.keys()]) {
      if (!seen.has(id)) {
        busyBefore.delete(id);
        stop(id);
      }
    }
  };
  onChange();
  const unsubscribe = host.subscribe(onChange);
  return () => {
    unsubscribe();
    for (const id of [...timers.keys()]) stop(id);
  };
}
