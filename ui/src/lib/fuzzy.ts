// A small fuzzy matcher for pickers: every query character must appear in
// order, case-insensitively. Contiguous runs and word starts score higher, so
// "cmp" ranks "compact" above "commit-prompt".

export interface FuzzyMatch {
  score: number;
  /** Indices of the matched characters in the text. */
  positions: number[];
}

const WORD_BREAK = /[\s\-_./:\\]/;

export function fuzzyMatch(query: string, text: string): FuzzyMatch | null {
  const q = query.toLowerCase();
  if (!q) return { score: 0, positions: [] };
  const t = text.toLowerCase();
  const positions: number[] = [];
  let score = 0;
  let from = 0;
  let previous = -2;
  for (const ch of q) {
    let at = t.indexOf(ch, from);
    // Prefer a word start further on when the next occurrence is mid-word.
    const wordStart = findWordStart(t, ch, from);
    if (wordStart >= 0 && at !== previous + 1 && wordStart !== at) at = wordStart;
    if (at < 0) return null;
    if (at === previous + 1) score += 5;
    if (at === 0 || WORD_BREAK.test(t[at - 1])) score += 3;
    score += 1;
    positions.push(at);
    previous = at;
    from = at + 1;
  }
  // Shorter texts and earlier first matches win ties.
  score -= positions[0] * 0.1 + t.length * 0.01;
  return { score, positions };
}

function findWordStart(t: string, ch: string, from: number): number {
  for (let i = from; i < t.length; i++) {
    if (t[i] === ch && (i === 0 || WORD_BREAK.test(t[i - 1]))) return i;
  }
  return -1;
}

/** The items that match, best first; equal scores keep their order. */
export function fuzzyFilter<T>(items: readonly T[], query: string, text: (item: T) => string): { item: T; match: FuzzyMatch }[] {
  const out: { item: T; match: FuzzyMatch; index: number }[] = [];
  items.forEach((item, index) => {
    const match = fuzzyMatch(query, text(item));
    if (match) out.push({ item, match, index });
  });
  out.sort((a, b) => b.match.score - a.match.score || a.index - b.index);
  return out.map(({ item, match }) => ({ item, match }));
}
