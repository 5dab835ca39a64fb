// Settings → Prompts: the saved prompts with a filter, pin, edit and delete,
// and an editor beside the list for a new or an existing prompt.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Pencil, Pin, PinOff, Plus, Trash2, X } from "../../lib/icons";
import { deletePrompt, promptDisplayTitle, rankPrompts, upsertPrompt, type SavedPrompt } from "../savedPrompts";
import { useSavedPrompts } from "../useSavedPrompts";
import { SavedPromptForm, type PromptDraft } from "./SavedPromptForm";

const EMPTY_DRAFT: PromptDraft = { title: "", body: "", pinned: false };
const iconButton = "rounded p-1 opacity-70 hover:bg-[var(--color-selection-hover)] hover:opacity-100";

export function PromptsSettingsPage({ header }: { header: ReactNode }) {
  const { prompts, error: loadError, reload } = useSavedPrompts();
  const [filter, setFilter] = useState("");
  const [editing, setEditing] = useState<{ id: string | null; draft: PromptDraft } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const shown = useMemo(() => (prompts ? rankPrompts(prompts, filter, Infinity) : []), [prompts, filter]);

  useEffect(() => {
    if (confirming) confirmRef.current?.focus();
  }, [confirming]);
  // Escape inside the page closes the editor before the settings hear it.
  const onPageKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || e.defaultPrevented || !editing) return;
    e.preventDefault();
    setEditing(null);
  };

  const act = async (run: () => Promise<unknown>) => {
    setError(null);
    try {
      await run();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
    await reload();
  };
  const open = (p: SavedPrompt | null) => setEditing(p ? { id: p.id, draft: { title: p.title, body: p.body, pinned: p.pinned } } : { id: null, draft: { ...EMPTY_DRAFT } });

  let listBody: ReactNode;
  if (!prompts && loadError) listBody = <p role="alert">Could not load prompts. {loadError}</p>;
  else if (!prompts) listBody = <p className="opacity-70">Loading prompts…</p>;
  else if (prompts.length === 0) listBody = <p className="opacity-70">No prompts yet. Add prompt saves a keyword, phrase or prompt to reuse.</p>;
  else if (shown.length === 0) listBody = <p className="opacity-70">No matching prompts</p>;
  else
    listBody = (
      <ul aria-label="Saved prompts" className="flex flex-col divide-y divide-[var(--color-stroke)]" data-prompts-list="">
        {shown.map((p) => {
          const title = promptDisplayTitle(p);
          return (
            <li key={p.id} className={`flex flex-col gap-1 px-2 py-2 ${editing?.id === p.id ? "bg-[var(--color-selection-subtle)]" : ""}`} data-prompt-row={p.id}>
              <div className="flex items-center gap-2">
                <button type="button" className="min-w-0 flex-1 truncate text-left font-medium" title={`Edit ${title}`} onClick={() => open(p)}>
                  {title}
                </button>
                {p.useCount > 0 && <span className="text-xs opacity-60">used {p.useCount}×</span>}
                <button
                  type="button"
                  className={iconButton}
                  aria-label={`${p.pinned ? "Unpin" : "Pin"} ${title}`}
                  aria-pressed={p.pinned}
                  title={p.pinned ? "Unpin" : "Pin to the top"}
                  onClick={() => void act(() => upsertPrompt({ id: p.id, title: p.title, body: p.body, pinned: !p.pinned }))}
                >
                  {p.pinned ? <PinOff size={14} /> : <Pin size={14} />}
                </button>
                <button type="button" className={iconButton} aria-label={`Edit ${title}`} title="Edit" onClick={() => open(p)}>
                  <Pencil size={14} />
                </button>
                {confirming === p.id ? (
                  <button
                    ref={confirmRef}
                    type="button"
                    className="rounded bg-[var(--color-danger)] px-2 py-0.5 text-xs text-white"
                    onBlur={() => setConfirming(null)}
                    onClick={() =>
                      void act(async () => {
                        setConfirming(null);
                        await deletePrompt(p.id);
                        if (editing?.id === p.id) setEditing(null);
                      })
                    }
                  >
                    Delete?
                  </button>
                ) : (
                  <button type="button" className={iconButton} aria-label={`Delete ${title}`} title="Delete" onClick={() => setConfirming(p.id)}>
                    <Trash2 size={14} />
                  </button>
                )}
              </div>
              <p className="line-clamp-2 whitespace-pre-wrap text-xs opacity-70">{p.body}</p>
            </li>
          );
        })}
      </ul>
    );

  const count = prompts ? `${shown.length} ${shown.length === 1 ? "prompt" : "prompts"}` : "…";
  return (
    <div className="flex flex-col gap-3" data-prompts-page="" onKeyDown={onPageKey}>
      {header}
      <div className="flex items-center gap-2">
        <input
          className="flex-1 rounded border border-[var(--color-stroke)] bg-transparent px-2 py-1 text-sm"
          placeholder="Filter"
          aria-label="Filter prompts"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
        <span className="text-xs opacity-70">{count}</span>
        <button type="button" className="flex items-center gap-1 rounded border border-[var(--color-stroke)] px-2 py-1 text-sm hover:bg-[var(--color-selection-hover)]" onClick={() => open(null)}>
          <Plus size={14} /> Add prompt
        </button>
      </div>
      {error && (
        <p role="alert" className="text-xs text-[var(--color-danger)]">
          {error}
        </p>
      )}
      <div className="flex flex-wrap gap-4">
        <div className="min-w-[16rem] flex-1">{listBody}</div>
        {editing && (
          <section className="min-w-[16rem] flex-1 rounded border border-[var(--color-stroke)] p-3" aria-label={editing.id ? "Edit prompt" : "New prompt"} data-prompt-editor="">
            <div className="mb-2 flex items-center">
              <h3 className="flex-1 font-semibold">{editing.id ? "Edit prompt" : "New prompt"}</h3>
              <button type="button" className={iconButton} aria-label="Close editor" title="Close" onClick={() => setEditing(null)}>
                <X size={14} />
              </button>
            </div>
            <SavedPromptForm
              initial={editing.draft}
              onCancel={() => setEditing(null)}
              onSave={async (d) => {
                await upsertPrompt({ id: editing.id ?? crypto.randomUUID(), ...d });
                await reload();
                setEditing(null);
              }}
            />
          </section>
        )}
      </div>
      <p className="text-xs opacity-70">
        Type <kbd>!</kbd> in any composer to insert a prompt; keep typing to filter. You can also select text in a reply and choose Add to Prompts. Pinned prompts stay on top, then the ones you use most.
      </p>
    </div>
  );
}
