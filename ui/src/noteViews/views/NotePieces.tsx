// Pieces the notes views share with the task editor: the tag editor, the
// Preview/Source tabs, the page's memory of each document's mode and the
// image insertion of a markdown field (picked, dropped and pasted images).

import { useCallback, useEffect, useRef, useState } from "react";
import { subscribeNativeFileDrops } from "../../attachments";
import { ImagePlus, X } from "../../lib/icons";
import { isMac } from "../../lib/platform";
import { insertImages, normalizeNoteTags, pastedImages, saveNoteImages, type NoteImageSource } from "../../notes";
import "../noteViews.css";

export type MarkdownMode = "preview" | "source";

const modes = new Map<string, MarkdownMode>();

/** A document's Preview/Source mode, kept for the page's life under its key ("preview" unless `initial` says otherwise). */
export function useMarkdownMode(key: string, initial?: MarkdownMode): [MarkdownMode, (mode: MarkdownMode) => void] {
  const [mode, setState] = useState<MarkdownMode>(() => modes.get(key) ?? initial ?? "preview");
  return [
    mode,
    (next) => {
      modes.set(key, next);
      setState(next);
    },
  ];
}

const SHORTCUT = isMac ? "⌘E" : "Ctrl+E";

export function NoteModeTabs({ label, mode, onMode, children }: { label: string; mode: MarkdownMode; onMode(mode: MarkdownMode): void; children?: React.ReactNode }) {
  return (
    <div className="note-mode-tabs" role="tablist" aria-label={label}>
      {(["preview", "source"] as const).map((m) => (
        <button key={m} type="button" role="tab" aria-selected={mode === m} title={`${m === "preview" ? "Preview" : "Source"} (${SHORTCUT})`} onClick={() => onMode(m)}>
          {m === "preview" ? "Preview" : "Source"}
        </button>
      ))}
      <span className="note-mode-spacer" />
      {children}
    </div>
  );
}

/** Ctrl+E (Cmd+E on macOS) toggles between Preview and Source. */
export const isModeToggleKey = (e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): boolean =>
  e.key.toLowerCase() === "e" && (isMac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey) && !e.altKey && !e.shiftKey;

export function NoteTagsEditor({ label = "Add note tag", tags, onChange }: { label?: string; tags: readonly string[]; onChange(tags: string[]): void }) {
  const [text, setText] = useState("");
  const add = (value: string) => {
    setText("");
    if (!value.trim()) return;
    const next = normalizeNoteTags([...tags, value]);
    if (next.join("\n") !== tags.join("\n")) onChange(next);
  };
  return (
    <div className="note-tags" aria-label="Tags">
      <span className="note-tags-label">Tags</span>
      {tags.map((tag) => (
        <span key={tag} className="note-tag">
          #{tag}
          <button type="button" title={`Remove #${tag}`} aria-label={`Remove #${tag}`} onClick={() => onChange(tags.filter((t) => t !== tag))}>
            <X size={10} aria-hidden />
          </button>
        </span>
      ))}
      {tags.length < 20 && (
        <input
          aria-label={label}
          placeholder="Add tag…"
          value={text}
          onChange={(e) => {
            const value = e.target.value;
            if (value.endsWith(",")) add(value.slice(0, -1));
            else setText(value);
          }}
          onBlur={() => add(text)}
          onKeyDown={(e) => {
            if ((e.key === "Enter" || e.key === ",") && !e.nativeEvent.isComposing) {
              e.preventDefault();
              add(text);
            } else if (e.key === "Backspace" && !text && tags.length) onChange(tags.slice(0, -1));
          }}
        />
      )}
    </div>
  );
}

const IMAGE_ACCEPT = "image/png,image/jpeg,image/gif,image/webp,image/svg+xml";
/** Two drops this close together are one drop reported twice (the window's and the page's). */
export const DROP_GUARD_MS = 250;

export interface NoteImageInsertion {
  /** The drop zone around the field, and its handlers. */
  zoneRef: React.RefObject<HTMLDivElement | null>;
  zoneProps: Pick<React.HTMLAttributes<HTMLDivElement>, "onDragEnter" | "onDragOver" | "onDragLeave" | "onDrop">;
  onPaste(e: React.ClipboardEvent<HTMLTextAreaElement>): void;
  /** Saves the images and puts them in place of the field's selection (or at the end of the text). */
  insert(sources: readonly NoteImageSource[]): void;
  busy: "adding" | "dragging" | null;
}

const carriesFiles = (e: React.DragEvent) => [...(e.dataTransfer?.types ?? [])].includes("Files");

/**
 * Image insertion of a markdown field for an owner id (a note's or a task's):
 * the images are saved, their markdown replaces the selection, the new text
 * is reported and the cursor goes after it; failures go to `onError`.
 */
export function useNoteImageInsertion(ownerId: string, field: React.RefObject<HTMLTextAreaElement | null>, text: string, onValue: (text: string) => void, onError: (message: string | null) => void): NoteImageInsertion {
  const zoneRef = useRef<HTMLDivElement>(null);
  const [busy, setBusy] = useState<"adding" | "dragging" | null>(null);
  const lastDrop = useRef(-Infinity);
  const latest = useRef({ text, onValue, onError });
  latest.current = { text, onValue, onError };

  const insert = useCallback(
    (sources: readonly NoteImageSource[]) => {
      if (!sources.length) return;
      const el = field.current;
      const current = el ? el.value : latest.current.text;
      const [start, end] = el ? [el.selectionStart, el.selectionEnd] : [current.length, current.length];
      setBusy("adding");
      saveNoteImages(ownerId, sources).then(
        (images) => {
          const next = insertImages(latest.current.text, start, end, images);
          latest.current.onValue(next.text);
          latest.current.onError(null);
          requestAnimationFrame(() => {
            field.current?.focus();
            field.current?.setSelectionRange(next.cursor, next.cursor);
          });
        },
        (err: unknown) => latest.current.onError(err instanceof Error ? err.message : String(err)),
      ).finally(() => setBusy(null));
    },
    [ownerId, field],
  );

  /** True when this drop is the first within the guard's time. */
  const takeDrop = () => {
    const now = performance.now();
    const fresh = now - lastDrop.current >= DROP_GUARD_MS;
    lastDrop.current = now;
    return fresh;
  };

  // Files dragged from the desktop arrive with their paths from the window, counted only over the zone.
  useEffect(
    () =>
      subscribeNativeFileDrops((drop) => {
        const zone = zoneRef.current;
        if (!zone) return;
        const scale = drop.x > window.innerWidth || drop.y > window.innerHeight ? window.devicePixelRatio || 1 : 1;
        const [x, y] = [drop.x / scale, drop.y / scale];
        const r = zone.getBoundingClientRect();
        const inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
        if (drop.type === "leave" || !inside) setBusy((b) => (b === "dragging" ? null : b));
        else if (drop.type === "over") setBusy((b) => b ?? "dragging");
        else if (drop.paths.length && takeDrop()) insert(drop.paths.map((path) => ({ path })));
        else setBusy((b) => (b === "dragging" ? null : b));
      }),
    [insert],
  );

  const zoneProps: NoteImageInsertion["zoneProps"] = {
    onDragEnter: (e) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      setBusy((b) => b ?? "dragging");
    },
    onDragOver: (e) => {
      if (carriesFiles(e)) e.preventDefault();
    },
    onDragLeave: (e) => {
      if (zoneRef.current && e.relatedTarget instanceof Node && zoneRef.current.contains(e.relatedTarget)) return;
      setBusy((b) => (b === "dragging" ? null : b));
    },
    onDrop: (e) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      setBusy((b) => (b === "dragging" ? null : b));
      if (takeDrop()) insert([...e.dataTransfer.files]);
    },
  };

  const onPaste = (e: React.ClipboardEvent<HTMLTextAreaElement>) => {
    const files = pastedImages(e.clipboardData);
    if (!files.length) return;
    e.preventDefault();
    insert(files);
  };

  return { zoneRef, zoneProps, onPaste, insert, busy };
}

/** "Insert image": picks image files (several at once) for the insertion. */
export function InsertImageButton({ onPick, className }: { onPick(files: File[]): void; className?: string }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className={className} aria-label="Insert image" title="Insert image" onClick={() => input.current?.click()}>
        <ImagePlus size={12} aria-hidden />
      </button>
      <input
        ref={input}
        type="file"
        accept={IMAGE_ACCEPT}
        multiple
        hidden
        data-insert-image-input
        onChange={(e) => {
          const files = [...(e.target.files ?? [])];
          e.target.value = "";
          if (files.length) onPick(files);
        }}
      />
    </>
  );
}

/** The drop zone's overlay while images are dragged over it or being added. */
export function ImageInsertionOverlay({ busy }: { busy: NoteImageInsertion["busy"] }) {
  if (!busy) return null;
  return (
    <div className="note-image-overlay" data-image-insertion={busy} aria-live="polite">
      {busy === "adding" ? "Adding images…" : "Drop images here"}
    </div>
  );
}
