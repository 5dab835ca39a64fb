// The note a message is sent with: the session's note card.

export interface SessionNoteCard {
  id: string;
  slug?: string;
  title?: string;
  sourceCwd?: string;
  /** The note's text when the card carries it; else the driver reads the note. */
  body?: string;
  [key: string]: unknown;
}

/** Reads a stored note card; anything without an id is none. */
export function readNoteCard(raw: unknown): SessionNoteCard | null {
  if (!raw || typeof raw !== "object") return null;
  const c = raw as Record<string, unknown>;
  if (typeof c.id !== "string" || !c.id.trim()) return null;
  const text = (v: unknown) => (typeof v === "string" ? v : undefined);
  const card: SessionNoteCard = { id: c.id };
  for (const k of ["slug", "title", "sourceCwd", "body"] as const) {
    const v = text(c[k]);
    if (v !== undefined) card[k] = v;
  }
  return card;
}

