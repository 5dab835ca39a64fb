// Pieces the notes views share with the task editor: the tag editor, the
// Preview/Source tabs and the page's memory of each document's mode.

import { useState } from "react";
import { X } from "../../lib/icons";
import { isMac } from "../../lib/platform";
import { insertImages, normalizeNoteTags, pastedImages, saveNoteImages } from "../../notes";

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

/** The paste handler of a markdown field: pasted images are saved for the owner and put in place of the selection. */
export function imagePasteHandler(ownerId: string, onValue: (text: string) => void, onError: (message: string | null) => void) {
  return (e: React.ClipboardEvent<HTMLTextAreaElement>) => {
    const files = pastedImages(e.clipboardData);
    if (!files.length) return;
    e.preventDefault();
    const field = e.currentTarget;
    const [start, end] = [field.selectionStart, field.selectionEnd];
    saveNoteImages(ownerId, files).then(
      (images) => {
        const next = insertImages(field.value, start, end, images);
        onValue(next.text);
        onError(null);
        requestAnimationFrame(() => field.setSelectionRange(next.cursor, next.cursor));
      },
      (err: unknown) => onError(err instanceof Error ? err.message : String(err)),
    );
  };
}
