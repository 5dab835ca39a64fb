// The fuzzy match score of file names, paths, titles and project names: each
// query token a subsequence of the text, with bonuses for runs of taken
// characters and for characters that start a word.

export interface FuzzyMatch {
  score: number;
  /** Indexes of the matched characters in the text, ascending. */
  positions: number[];
}

const WORD_STARTS = new Set(["/", "\\", "-", "_", ".", " "]);
const isUpper = (c: string | undefined) => c !== undefined && c >= "A" && c <= "Z";

function matchToken(token: string, text: string): FuzzyMatch | null {
  const wanted = token.toLowerCase();
  const positions: number[] = [];
  let score = 0;
  let streak = 0;
  let next = 0;
  for (let i = 0; i < text.length && next < wanted.length; i++) {
    const c = text[i];
    if (c.toLowerCase() !== wanted[next]) {
      streak = 0;
      continue;
    }
    streak += 1;
    score += 1 + 4 * streak;
    const before = i > 0 ? text[i - 1] : undefined;
    if (before === undefined || WORD_STARTS.has(before)) score += 14;
    else if (isUpper(c) && !isUpper(before)) score += 10;
    positions.push(i);
    next += 1;
  }
  if (next < wanted.length) return null;
  return { score: score - (text.length - token.length), positions };
}

/** Whether every lower-cased token occurs in the text as a subsequence, ignoring case; the unscored test of `matchTokens`. */
export function containsTokens(tokens: readonly string[], text: string): boolean {
  const hay = text.toLowerCase();
  for (const token of tokens) {
    let at = 0;
    for (let i = 0; i < token.length; i++) {
      at = hay.indexOf(token[i], at);
      if (at < 0) return false;
      at++;
    }
  }
  return true;
}

/** Every white-space separated token of the query matched in the text, ignoring case; null when one fails. */
export function matchTokens(query: string, text: string): FuzzyMatch | null {
  const tokens = query.split(/\s+/).filter(Boolean);
  if (tokens.length === 0) return { score: 0, positions: [] };
  let score = 0;
  const positions = new Set<number>();
  for (const token of tokens) {
    const match = matchToken(token, text);
    if (!match) return null;
    score += match.score;
    for (const p of match.positions) positions.add(p);
  }
  return { score, positions: [...positions].sort((a, b) => a - b) };
}

/** A match on the final name scores 400 more (positions moved to index the relative path); else the whole path. */
export function matchPath(query: string, relative: string, name: string): FuzzyMatch | null {
  const trimmed = query.trim();
  if (trimmed === "") return { score: 0, positions: [] };
  const onName = matchTokens(trimmed, name);
  if (onName) {
    const shift = relative.length - name.length;
    return { score: onName.score + 400, positions: onName.positions.map((p) => p + shift) };
  }
  return matchTokens(trimmed, relative);
}
