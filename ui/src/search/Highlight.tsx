// Text with some of its characters marked: by index positions (fuzzy
// matches) or by one range (the first occurrence of a query).

import type { ReactNode } from "react";

export function HighlightPositions({ text, positions, offset = 0 }: { text: string; positions: readonly number[]; offset?: number }) {
  if (positions.length === 0) return <>{text}</>;
  const marked = new Set(positions.map((p) => p - offset));
  const parts: ReactNode[] = [];
  let run = "";
  let runMarked = false;
  const flush = (key: number) => {
    if (!run) return;
    parts.push(runMarked ? <mark key={key} className="search-mark">{run}</mark> : run);
    run = "";
  };
  for (let i = 0; i < text.length; i++) {
    const isMarked = marked.has(i);
    if (isMarked !== runMarked) {
      flush(i);
      runMarked = isMarked;
    }
    run += text[i];
  }
  flush(text.length);
  return <>{parts}</>;
}

export function HighlightRange({ text, range }: { text: string; range: [number, number] | null }) {
  if (!range) return <>{text}</>;
  const [start, end] = range;
  return (
    <>
      {text.slice(0, start)}
      <mark className="search-mark">{text.slice(start, end)}</mark>
      {text.slice(end)}
    </>
  );
}

/** The first case-folded occurrence of the query in the text. */
export function firstOccurrence(text: string, query: string): [number, number] | null {
  const q = query.trim();
  if (!q) return null;
  const at = text.toLowerCase().indexOf(q.toLowerCase());
  return at < 0 ? null : [at, at + q.length];
}
