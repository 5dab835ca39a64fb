// Unsent composer text per session, kept across reloads in local storage for
// 14 days (the 50 newest), written in batches. Attachments of a draft live in
// memory only.

import type { Attachment } from "../harness/types";

export const DRAFTS_KEY = "orvex.composerDrafts.v1";
export const DRAFT_MAX_CHARS = 100_000;
export const DRAFT_MAX_AGE_MS = 336 * 3600 * 1000;
export const DRAFT_KEEP = 50;
export const DRAFT_WRITE_MS = 400;

interface StoredDraft {
  text: string;
  savedAt: number;
}

export interface DraftsStore {
  text(sessionId: string): string;
  setText(sessionId: string, text: string): void;
  attachments(sessionId: string): Attachment[];
  setAttachments(sessionId: string, list: Attachment[]): void;
  /** Grows each time the session's draft changes. */
  changeCount(sessionId: string): number;
  markPendingInput(sessionId: string, pending: boolean): void;
  hasPendingInput(sessionId: string): boolean;
  flush(): void;
  dispose(): void;
}

export interface DraftsOptions {
  storage?: Pick<Storage, "getItem" | "setItem">;
  now?: () => number;
}

function readStored(storage: Pick<Storage, "getItem">, now: number): Map<string, StoredDraft> {
  const out = new Map<string, StoredDraft>();
  let raw: unknown;
  try {
    raw = JSON.parse(storage.getItem(DRAFTS_KEY) ?? "null");
  } catch {
    return out;
  }
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const [id, v] of Object.entries(raw as Record<string, unknown>)) {
    if (!v || typeof v !== "object") continue;
    const { text, savedAt } = v as Record<string, unknown>;
    if (typeof text !== "string" || text === "" || text.length > DRAFT_MAX_CHARS) continue;
    if (typeof savedAt !== "number" || !Number.isFinite(savedAt) || now - savedAt > DRAFT_MAX_AGE_MS) continue;
    out.set(id, { text, savedAt });
  }
  return out;
}

export function createDraftsStore(options: DraftsOptions = {}): DraftsStore {
  const storage = options.storage ?? globalThis.localStorage;
  const now = options.now ?? (() => Date.now());
  let cache = readStored(storage, now());
  const pendingWrites = new Map<string, StoredDraft | null>();
  const files = new Map<string, Attachment[]>();
  const counters = new Map<string, number>();
  const pendingInput = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;

  const bump = (id: string) => counters.set(id, (counters.get(id) ?? 0) + 1);

  const flush = () => {
    if (timer) clearTimeout(timer);
    timer = null;
    if (!pendingWrites.size) return;
    const stored = readStored(storage, now());
    for (const [id, d] of pendingWrites) {
      if (d) stored.set(id, d);
      else stored.delete(id);
    }
    pendingWrites.clear();
    const kept = [...stored.entries()].sort((a, b) => b[1].savedAt - a[1].savedAt).slice(0, DRAFT_KEEP);
    cache = new Map(kept);
    try {
      storage.setItem(DRAFTS_KEY, JSON.stringify(Object.fromEntries(kept)));
    } catch {
      // A full storage keeps the drafts of this page only.
    }
  };

  const onHide = () => flush();
  if (typeof window !== "undefined") window.addEventListener("pagehide", onHide);

  return {
    text: (id) => cache.get(id)?.text ?? "",
    setText(id, text) {
      const keep = text !== "" && text.length <= DRAFT_MAX_CHARS;
      if ((cache.get(id)?.text ?? "") === (keep ? text : "") && !pendingWrites.has(id)) return;
      const entry = keep ? { text, savedAt: now() } : null;
      if (entry) cache.set(id, entry);
      else {
        cache.delete(id);
        files.delete(id);
      }
      pendingWrites.set(id, entry);
      bump(id);
      if (timer) clearTimeout(timer);
      timer = setTimeout(flush, DRAFT_WRITE_MS);
    },
    attachments: (id) => files.get(id) ?? [],
    setAttachments(id, list) {
      if (list.length) files.set(id, list);
      else files.delete(id);
      bump(id);
    },
    changeCount: (id) => counters.get(id) ?? 0,
    markPendingInput(id, pending) {
      if (pending) pendingInput.add(id);
      else pendingInput.delete(id);
    },
    hasPendingInput: (id) => pendingInput.has(id),
    flush,
    dispose() {
      flush();
      if (typeof window !== "undefined") window.removeEventListener("pagehide", onHide);
    },
  };
}

let shared: DraftsStore | null = null;
/** The window's drafts. */
export function composerDrafts(): DraftsStore {
  shared ??= createDraftsStore();
  return shared;
}

/** A session with work of its own not yet sent: busy, queued messages, a draft block, a draft or unsent input. */
export function isSessionInUse(
  s: { id: string; busy?: boolean; worktreePreparing?: boolean; backgroundTasks?: unknown[]; queuedMessages?: unknown[]; blocks: { draft?: boolean }[] },
  drafts: DraftsStore = composerDrafts(),
): boolean {
  return !!(
    s.busy ||
    s.worktreePreparing ||
    s.backgroundTasks?.length ||
    s.queuedMessages?.length ||
    s.blocks.some((b) => b.draft) ||
    drafts.text(s.id) ||
    drafts.hasPendingInput(s.id)
  );
}
