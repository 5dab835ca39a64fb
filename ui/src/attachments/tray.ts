// The attachments waiting in each session's composer: the records, the
// chips shown while pasted or dropped files are read, and the error line.
// Clearing a tray invalidates reads still in flight; their records are then
// released instead of shown.

import { useSyncExternalStore } from "react";
import {
  attachmentsFromFiles,
  attachmentsFromPaths,
  mergeAttachments,
  pickAttachments,
  previewUrlsByFile,
  quickAttachmentsFromFiles,
  releaseAttachmentPreview,
  type ComposerAttachment,
} from "./model";
import { pasteFromClipboard, type ClipboardPaste } from "./pasted";
import { writeAttachment } from "../files";

export const NOTHING_DROPPED = "Nothing to attach from that drop \u2014 the file may have been moved, renamed, or deleted.";
export const PASTE_FAILED = "Couldn't attach the pasted file. Try pasting it again.";
export const NOT_A_FILE_DRAG = "This drag did not provide a file. Save the image, then drag the saved file here.";

export interface PendingChip {
  id: string;
  name: string;
  previewUrl?: string;
}

export interface TrayState {
  items: ComposerAttachment[];
  pending: PendingChip[];
  error: string | null;
}

const EMPTY: TrayState = { items: [], pending: [], error: null };

class AttachmentTrays {
  private trays = new Map<string, TrayState>();
  private generations = new Map<string, number>();
  private listeners = new Set<() => void>();

  get(sessionId: string): TrayState {
    return this.trays.get(sessionId) ?? EMPTY;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(sessionId: string, change: (s: TrayState) => TrayState): void {
    this.trays.set(sessionId, change(this.get(sessionId)));
    for (const l of [...this.listeners]) l();
  }

  private generation(sessionId: string): number {
    return this.generations.get(sessionId) ?? 0;
  }

  /** Appends records read by `read`, unless the tray was cleared meanwhile. */
  private async add(
    sessionId: string,
    read: () => Promise<ComposerAttachment[] | ClipboardPaste>,
    pending: PendingChip[],
    empty: string | null,
  ): Promise<ComposerAttachment[]> {
    const started = this.generation(sessionId);
    if (pending.length) this.set(sessionId, (s) => ({ ...s, pending: [...s.pending, ...pending], error: null }));
    let records: ComposerAttachment[] = [];
    let error: string | null = null;
    try {
      const got = await read();
      records = Array.isArray(got) ? got : got.records;
      error = (Array.isArray(got) ? undefined : got.warning) ?? (records.length ? null : empty);
    } catch (e) {
      error = e instanceof Error ? e.message : String(e);
    }
    const ids = new Set(pending.map((p) => p.id));
    if (this.generation(sessionId) !== started) {
      records.forEach(releaseAttachmentPreview);
      return [];
    }
    this.set(sessionId, (s) => {
      const items = mergeAttachments(s.items, records);
      // Records that did not fit give their previews back.
      for (const r of records) if (!items.includes(r)) releaseAttachmentPreview(r);
      return { items, pending: s.pending.filter((p) => !ids.has(p.id)), error };
    });
    return records;
  }

  /** Files of a paste or a drop, shown as pending chips while they are read. */
  addFiles(sessionId: string, files: File[], source: "paste" | "drop"): Promise<ComposerAttachment[]> {
    if (!files.length) {
      this.set(sessionId, (s) => ({ ...s, error: source === "drop" ? NOTHING_DROPPED : PASTE_FAILED }));
      return Promise.resolve([]);
    }
    const quick = quickAttachmentsFromFiles(files);
    const previews = previewUrlsByFile(quick);
    // A paste shows one chip while it is read: "Pasted image" for a lone picture, else "Pasted files".
    const pasted = source === "paste" ? { id: quick[0].id, name: quick.length === 1 && quick[0].previewUrl ? "Pasted image" : "Pasted files", previewUrl: quick[0].previewUrl } : null;
    const shown = pasted ? [pasted] : quick;
    const pending = shown.map((q) => ({ id: q.id, name: q.name, ...(q.previewUrl ? { previewUrl: q.previewUrl } : {}) }));
    return this.add(sessionId, async () => {
      const records = await attachmentsFromFiles(files, previews);
      // Previews no record took over are released.
      const kept = new Set(records.map((r) => r.previewUrl));
      for (const q of quick) if (q.previewUrl && !kept.has(q.previewUrl)) URL.revokeObjectURL(q.previewUrl);
      return records;
    }, pending, source === "drop" ? NOTHING_DROPPED : PASTE_FAILED);
  }

  addPaths(sessionId: string, paths: string[]): Promise<ComposerAttachment[]> {
    return this.add(sessionId, () => attachmentsFromPaths(paths), [], NOTHING_DROPPED);
  }

  /** Records made elsewhere (another view handing files or texts to the chat). */
  addRecords(sessionId: string, records: ComposerAttachment[]): Promise<ComposerAttachment[]> {
    return this.add(
      sessionId,
      () =>
        Promise.all(
          records.map(async (r) => {
            if (r.path || r.text !== undefined || !r.data) return r;
            // Bytes alone are saved first: agents read attachments from disk.
            const path = await writeAttachment(r.name, r.data).catch(() => undefined);
            if (!path) throw new Error(`Could not attach ${r.name}.`);
            return { ...r, path };
          }),
        ),
      [],
      null,
    );
  }

  /** A paste that carried no files: what the system clipboard holds; the records taken. */
  addFromClipboard(sessionId: string, pastedText: string): Promise<ComposerAttachment[]> {
    return this.add(sessionId, () => pasteFromClipboard(pastedText), [], null);
  }

  /** The native dialog; choosing nothing changes nothing. */
  pick(sessionId: string): Promise<ComposerAttachment[]> {
    return this.add(sessionId, pickAttachments, [], null);
  }

  remove(sessionId: string, id: string): void {
    this.set(sessionId, (s) => {
      const gone = s.items.find((r) => r.id === id);
      if (gone) releaseAttachmentPreview(gone);
      return { ...s, items: s.items.filter((r) => r.id !== id) };
    });
  }

  /** Hands the records over to a sent message: their previews now belong to it. */
  take(sessionId: string): ComposerAttachment[] {
    const { items } = this.get(sessionId);
    this.generations.set(sessionId, this.generation(sessionId) + 1);
    this.set(sessionId, () => EMPTY);
    return items;
  }

  /** Empties the tray, releasing its previews; reads in flight are dropped. */
  clear(sessionId: string): void {
    const { items } = this.get(sessionId);
    items.forEach(releaseAttachmentPreview);
    this.generations.set(sessionId, this.generation(sessionId) + 1);
    this.set(sessionId, () => EMPTY);
  }

  /** A drag that brought no file, only an address. */
  refuseDrag(sessionId: string): void {
    this.set(sessionId, (s) => ({ ...s, error: NOT_A_FILE_DRAG }));
  }

  dismissError(sessionId: string): void {
    if (this.get(sessionId).error) this.set(sessionId, (s) => ({ ...s, error: null }));
  }
}

let trays = new AttachmentTrays();

export const attachmentTrays = () => trays;

/** A fresh set of trays (tests). */
export function resetAttachmentTrays(): void {
  trays = new AttachmentTrays();
}

export function useAttachmentTray(sessionId: string): TrayState {
  const t = attachmentTrays();
  return useSyncExternalStore(t.subscribe, () => t.get(sessionId), () => t.get(sessionId));
}
