// The controls of an orvo's look shared by its options menu and its settings
// dialog: the name field (saved trimmed when it changed; Escape restores) and
// the mascot grid.

import { useEffect, useRef, useState } from "react";
import { MASCOT_NAMES, PixelMascot } from "../../mascots";
import { defaultOrvoName, setOrvoMascot, setOrvoName, type OrvoEntry } from "../roster";

export const NAME_MAX = 40;

export function OrvoNameField({ entry }: { entry: OrvoEntry }) {
  const [name, setName] = useState(entry.name ?? "");
  useEffect(() => setName(entry.name ?? ""), [entry.name]);
  const latest = useRef({ name, saved: entry.name ?? "" });
  latest.current = { name, saved: entry.name ?? "" };
  const commit = () => {
    const { name: typed, saved } = latest.current;
    if (typed.trim() !== saved.trim()) setOrvoName(entry.id, typed);
  };
  // A menu closing around the field still saves what was typed.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => commit, []);
  return (
    <input
      className="orvo-name-field"
      aria-label="Name"
      maxLength={NAME_MAX}
      placeholder={defaultOrvoName(entry.mascot)}
      value={name}
      onChange={(e) => setName(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit();
        if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          setName(entry.name ?? "");
        }
      }}
    />
  );
}

export function MascotGrid({ entry }: { entry: OrvoEntry }) {
  return (
    <div className="orvo-mascot-grid" role="radiogroup" aria-label="Mascot">
      {MASCOT_NAMES.map((m) => (
        <button key={m} type="button" role="radio" aria-checked={entry.mascot === m} aria-label={m} className="orvo-mascot-choice" onClick={() => setOrvoMascot(entry.id, m)}>
          <PixelMascot name={m} color={entry.color} still className="size-[18px] shrink-0" />
        </button>
      ))}
    </div>
  );
}
