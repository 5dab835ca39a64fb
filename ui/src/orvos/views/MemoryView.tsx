// The memory view: one row per entry of MEMORY.md, added, edited and
// forgotten through read-modify-write of the file, with the usage bar of
// what the context loads.

import { useRef, useState } from "react";
import { OrvoFileConflict, MEMORY_LINE_BUDGET, memoryUsage, updateAgentFile, type OrvoFiles } from "../files";
import { FACT_MAX, MEMORY_KEPT_CHANGING, addMemoryLine, editMemoryLine, lineIndexOnce, parseMemoryEntries, removeMemoryLine, todayDate } from "../memory";
import type { OrvoEntry } from "../roster";

const SHORT_DATE = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" });
const shortDate = (date: string): string => {
  const [y, m, d] = date.split("-").map(Number);
  return SHORT_DATE.format(new Date(y, m - 1, d));
};

// A field that stays open for the next entry empties at once on Enter, so
// what is typed while the save is on its way starts the next entry; a failed
// save puts its text back when nothing new was typed. A field that closes
// after its save commits once: a blur while that save runs adds nothing.
function EntryField({ initial, placeholder, onSave, onClose, keepOpen }: { initial: string; placeholder?: string; onSave(text: string): Promise<boolean>; onClose(): void; keepOpen?: boolean }) {
  const [text, setText] = useState(initial);
  const saving = useRef(false);
  const commit = async (viaEnter: boolean) => {
    const fact = text.replace(/\s+/g, " ").trim();
    if (!fact || fact === initial.trim()) return onClose();
    if (viaEnter && keepOpen) {
      setText("");
      if (!(await onSave(fact))) setText((now) => (now === "" ? fact : now));
      return;
    }
    if (saving.current) return;
    saving.current = true;
    const ok = await onSave(fact);
    saving.current = false;
    if (ok) onClose();
  };
  return (
    <input
      className="orvo-memory-field"
      autoFocus
      maxLength={FACT_MAX}
      placeholder={placeholder}
      aria-label={placeholder ?? "Memory"}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          void commit(true);
        }
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        }
      }}
      onBlur={() => void commit(false)}
    />
  );
}

export function MemoryView({ entry, files }: { entry: OrvoEntry; files: OrvoFiles }) {
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<number | "new" | null>(null);
  const entries = parseMemoryEntries(files.memory);
  const usage = memoryUsage(files.memory);

  const change = async (transform: (text: string) => string): Promise<boolean> => {
    try {
      await updateAgentFile(entry.id, "memory", transform);
      setError(null);
      return true;
    } catch (e) {
      setError(e instanceof OrvoFileConflict ? MEMORY_KEPT_CHANGING : e instanceof Error ? e.message : String(e));
      return false;
    }
  };
  // The entry's line must still be there exactly once.
  const atLine = (line: string, edit: (text: string, index: number) => string) => (text: string) => edit(text, lineIndexOnce(text, line));

  const tone = usage.notLoaded > 0 ? "over" : usage.share >= 0.8 ? "near" : "ok";
  return (
    <div className="orvo-memory">
      {error && (
        <div className="orvo-memory-error" role="alert">
          {error}
        </div>
      )}
      {entries.length === 0 && editing !== "new" && <div className="orvo-settings-hint">Nothing remembered yet</div>}
      <ul className="orvo-memory-list" aria-label="Memory">
        {entries.map((m) => (
          <li key={`${m.index}:${m.line}`} className="orvo-memory-item" data-struck={m.struck || undefined}>
            {editing === m.index ? (
              <EntryField initial={m.text} onClose={() => setEditing(null)} onSave={(fact) => change(atLine(m.line, (t, i) => editMemoryLine(t, i, fact, todayDate())))} />
            ) : (
              <>
                <button type="button" className="orvo-memory-text" disabled={m.struck} onClick={() => setEditing(m.index)}>
                  {m.struck ? <s>{m.text}</s> : m.text}
                </button>
                {m.date && <span className="orvo-memory-date">{shortDate(m.date)}</span>}
                {!m.struck && (
                  <button type="button" className="orvo-link-button" onClick={() => setEditing(m.index)}>
                    Edit
                  </button>
                )}
                <button type="button" className="orvo-link-button" aria-label={`Forget: ${m.text}`} title={`Forget: ${m.text}`} onClick={() => void change(atLine(m.line, removeMemoryLine))}>
                  Forget
                </button>
              </>
            )}
          </li>
        ))}
      </ul>
      {editing === "new" ? (
        <EntryField initial="" keepOpen placeholder="Something it should remember" onClose={() => setEditing(null)} onSave={(fact) => change((t) => addMemoryLine(t, fact))} />
      ) : (
        <button type="button" className="orvo-button" onClick={() => setEditing("new")}>
          Add memory
        </button>
      )}
      <div className="orvo-memory-usage" data-tone={tone}>
        <div className="orvo-memory-bar">
          <div className="orvo-memory-bar-fill" style={{ width: `${Math.round(usage.share * 100)}%` }} />
        </div>
        <span>{usage.notLoaded > 0 ? `${usage.notLoaded} lines not loading` : `${usage.lines} / ${MEMORY_LINE_BUDGET} lines`}</span>
      </div>
    </div>
  );
}
