// The title, text and pin of one prompt, shared by the save dialog and the
// Prompts page.

import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { validatePromptDraft } from "../savedPrompts";

export interface PromptDraft {
  title: string;
  body: string;
  pinned: boolean;
}

export interface SavedPromptFormProps {
  initial: PromptDraft;
  submitLabel?: string;
  onSave(draft: PromptDraft): Promise<void>;
  onCancel(): void;
}

const field = "w-full rounded border border-[var(--color-stroke)] bg-transparent px-2 py-1 text-sm outline-none focus:border-[var(--color-accent)]";

export function SavedPromptForm({ initial, submitLabel = "Save prompt", onSave, onCancel }: SavedPromptFormProps) {
  const [title, setTitle] = useState(initial.title);
  const [body, setBody] = useState(initial.body);
  const [pinned, setPinned] = useState(initial.pinned);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setTitle(initial.title);
    setBody(initial.body);
    setPinned(initial.pinned);
    setError(null);
    titleRef.current?.focus();
    titleRef.current?.select();
  }, [initial]);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (saving) return;
    const problem = validatePromptDraft(title, body);
    if (problem) return setError(problem);
    setSaving(true);
    setError(null);
    try {
      await onSave({ title: title.trim(), body, pinned });
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setSaving(false);
    }
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void submit();
    }
  };

  return (
    <form className="flex flex-col gap-2" onSubmit={(e) => void submit(e)} onKeyDown={onKeyDown} data-prompt-form="">
      <label className="flex flex-col gap-1 text-xs">
        Title
        <input ref={titleRef} className={field} value={title} disabled={saving} placeholder="Shown in the ! picker, e.g. Review this PR" onChange={(e) => setTitle(e.target.value)} />
      </label>
      <label className="flex flex-col gap-1 text-xs">
        Text to insert
        <textarea className={`${field} resize-y`} rows={8} spellCheck value={body} disabled={saving} placeholder="A keyword, a phrase or a whole prompt" onChange={(e) => setBody(e.target.value)} />
      </label>
      {error && (
        <p role="alert" className="text-xs text-[var(--color-danger)]">
          {error}
        </p>
      )}
      <div className="flex items-center gap-2">
        <button
          type="button"
          role="switch"
          aria-checked={pinned}
          disabled={saving}
          title="Pinned prompts stay at the top of the ! picker"
          className={`rounded px-2 py-1 text-xs ${pinned ? "bg-[var(--color-accent)] text-white" : "border border-[var(--color-stroke)]"}`}
          onClick={() => setPinned((p) => !p)}
        >
          {pinned ? "Pinned" : "Pin"}
        </button>
        <span className="flex-1" />
        <button type="button" className="rounded px-3 py-1 text-sm hover:bg-[var(--color-selection-hover)]" disabled={saving} onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="rounded bg-[var(--color-accent)] px-3 py-1 text-sm text-white disabled:opacity-60" disabled={saving}>
          {saving ? "Saving…" : submitLabel}
        </button>
      </div>
    </form>
  );
}
