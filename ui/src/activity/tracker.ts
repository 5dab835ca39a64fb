// The window's activity tracker: each pass over the chat sessions records
// the prompts that were just sent and the agent turns that just finished.
// Sessions and prompts that existed before the tracker first saw them are
// left alone: a new session's blocks count only when they started in the
// last two minutes, and a turn needs a busy-to-idle change seen here. Keys
// are marked handled before the call, so a failed call is not retried.

import type { ActivityEventInput } from "./client";

export const PROMPT_FRESH_MS = 120_000;
export const PROMPT_CHARS = 1_200;
export const EXCERPT_CHARS = 600;

/** What the tracker reads of a chat session. */
export interface TrackedSession {
  id: string;
  cwd?: string;
  harness: string;
  model?: string;
  title?: string;
  busy?: boolean;
  blocks: readonly TrackedBlock[];
}

export interface TrackedBlock {
  id: string;
  role: string;
  text?: string;
  startedAt?: number;
  durationMs?: number;
  /** Not sent yet: a draft is no prompt. */
  draft?: boolean;
}

/** White space runs become one space; longer than `n` code units gives the first `n` and "…". */
export function shorten(text: string, n: number): string {
  const flat = text.replace(/\s+/g, " ").trim();
  return flat.length > n ? `${flat.slice(0, n)}…` : flat;
}

/** The finished turn's reply, fenced code left out, shortened to 600. */
export function replyExcerpt(blocks: readonly TrackedBlock[], userIndex: number): string {
  let reply = "";
  for (let i = userIndex + 1; i < blocks.length && blocks[i].role !== "user"; i++) {
    const b = blocks[i];
    if (b.role === "assistant" && (b.text ?? "").trim() !== "") reply = b.text ?? "";
  }
  return shorten(reply.replace(/```[\s\S]*?(?:```|$)/g, " [code] "), EXCERPT_CHARS);
}

export interface ActivityTracker {
  /** One pass over the window's sessions; the events to record, in order. */
  pass(sessions: readonly TrackedSession[], now: number, tzOffsetMin: number): ActivityEventInput[];
  /** Forgets everything seen: the next pass starts fresh. */
  reset(): void;
}

export function createActivityTracker(): ActivityTracker {
  let seeded = new Set<string>();
  let recorded = new Set<string>();
  let busy = new Map<string, boolean>();
  let last = new Map<string, TrackedSession>();

  return {
    reset() {
      seeded = new Set();
      recorded = new Set();
      busy = new Map();
      last = new Map();
    },
    pass(sessions, now, tz) {
      const out: ActivityEventInput[] = [];
      for (const s of sessions) {
        if (!s.cwd || last.get(s.id) === s) continue;
        last.set(s.id, s);
        const isNew = !seeded.has(s.id);
        if (isNew) seeded.add(s.id);
        const base = { sessionId: s.id, harness: s.harness, model: s.model ?? "", cwd: s.cwd, title: s.title ?? "", tzOffsetMin: tz };

        for (const b of s.blocks) {
          if (b.role !== "user" || b.draft) continue;
          const key = `prompt:${b.id}`;
          if (recorded.has(key)) continue;
          recorded.add(key);
          const fresh = typeof b.startedAt === "number" ? now - b.startedAt < PROMPT_FRESH_MS : !isNew && !!s.busy;
          const text = (b.text ?? "").trim();
          if (!fresh || text === "") continue;
          out.push({ ...base, kind: "prompt", blockId: b.id, text: shorten(text, PROMPT_CHARS), at: b.startedAt ?? now });
        }

        const wasBusy = busy.get(s.id) ?? false;
        busy.set(s.id, !!s.busy);
        if (!wasBusy || s.busy) continue;
        let at = -1;
        for (let i = s.blocks.length - 1; i >= 0; i--) {
          if (s.blocks[i].role === "user" && typeof s.blocks[i].startedAt === "number") {
            at = i;
            break;
          }
        }
        if (at < 0) continue;
        const block = s.blocks[at];
        const key = `turn:${block.id}`;
        if (recorded.has(key)) continue;
        recorded.add(key);
        const duration = typeof block.durationMs === "number" ? block.durationMs : now - (block.startedAt ?? now);
        out.push({ ...base, kind: "turn", blockId: block.id, text: replyExcerpt(s.blocks, at), at: now, durationMs: Math.max(0, duration) });
      }
      return out;
    },
  };
}

/** Sends each event with its own call; a failure is logged and dropped. */
export function recordAll(events: readonly ActivityEventInput[], record: (e: ActivityEventInput) => Promise<unknown>): void {
  for (const event of events) {
    void Promise.resolve()
      .then(() => record(event))
      .catch(() => console.warn("activity: could not record event"));
  }
}
