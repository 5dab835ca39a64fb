// Where a streamed answer may be cut so that no half word shows.

const isSpace = (c: string) => c === " " || c === "\n" || c === "\t" || c === "\r";

/**
 * The reveal position moved forward to the next white space. With none ahead
 * the whole text shows once the stream has ended; while it streams the
 * position moves back to the last white space instead.
 */
export function snapToWord(text: string, position: number, streaming: boolean): number {
  if (position >= text.length) {
    if (!streaming) return text.length;
  } else {
    for (let i = Math.max(0, position); i < text.length; i += 1) if (isSpace(text[i])) return i;
    if (!streaming) return text.length;
  }
  for (let i = Math.min(position, text.length) - 1; i >= 0; i -= 1) if (isSpace(text[i])) return i;
  return 0;
}

/** The text up to its last complete word while streaming; the whole text otherwise. */
export function completeWords(text: string, streaming: boolean): string {
  if (!streaming) return text;
  return text.slice(0, snapToWord(text, text.length, true));
}

/** The paced reveal's next target: it advances by at least 90 characters a second and closes the gap exponentially. */
export function pacedTarget(shown: number, total: number, dtSeconds: number): number {
  const remaining = Math.max(0, total - shown);
  const step = Math.max(90 * dtSeconds, remaining * (1 - Math.exp(-dtSeconds / 0.22)));
  return Math.min(total, shown + Math.ceil(step));
}
