// The soul editor: a plain markdown field saved on blur with the hash it was
// loaded with; a change made meanwhile offers "Use theirs" or "Keep mine".

import { useEffect, useRef, useState } from "react";
import { OrvoFileConflict, SOUL_FILE, writeAgentFile, type OrvoFiles } from "../files";
import { orvoDisplayName, type OrvoEntry } from "../roster";

export function SoulEditor({ entry, files, onSaved }: { entry: OrvoEntry; files: OrvoFiles; onSaved(): void }) {
  const [text, setText] = useState(files.soul ?? "");
  const [conflict, setConflict] = useState(false);
  const saved = useRef({ text: files.soul ?? "", hash: files.soulHash });

  // The latest loaded soul; it replaces the field only while the field holds
  // no unsaved edit (an edit keeps the hash it started from, so its save
  // meets the change).
  const loaded = useRef({ text: files.soul ?? "", hash: files.soulHash });
  useEffect(() => {
    loaded.current = { text: files.soul ?? "", hash: files.soulHash };
    if (files.soulHash === saved.current.hash) return;
    if (text === saved.current.text && !conflict) {
      saved.current = { ...loaded.current };
      setText(loaded.current.text);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [files.soul, files.soulHash]);

  const save = async (expected: string | null) => {
    const local = text;
    try {
      const hash = await writeAgentFile(entry.id, SOUL_FILE, local, expected);
      saved.current = { text: local, hash };
      setConflict(false);
      onSaved();
    } catch (e) {
      if (e instanceof OrvoFileConflict) setConflict(true);
      else console.warn("[orvex] Could not save the soul", e);
    }
  };

  return (
    <div className="orvo-soul">
      {conflict && (
        <div className="orvo-conflict" role="alert">
          <span>{orvoDisplayName(entry)} changed this while you were editing.</span>
          <button type="button" className="orvo-button" onClick={() => {
            setConflict(false);
            saved.current = { ...loaded.current };
            setText(loaded.current.text);
            onSaved();
          }}>
            Use theirs
          </button>
          <button type="button" className="orvo-button orvo-button-primary" onClick={() => void save(null)}>
            Keep mine
          </button>
        </div>
      )}
      <textarea
        className="orvo-soul-field"
        aria-label="Soul"
        spellCheck={false}
        placeholder="Who it is, and what it should always keep in mind"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => {
          if (text !== saved.current.text && !conflict) void save(saved.current.hash);
        }}
      />
    </div>
  );
}
