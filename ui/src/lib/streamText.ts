// Small pure helpers shared by the agent adapters, the transcript reducer,
// the handoff, the file tree and the project groups: merging streamed agent
// text whether a tool sends increments or whole snapshots, the new part of a
// snapshot, cleaning path input, and a stable colour for a name.

// The accumulated text after one more piece: a growing or repeated snapshot
// replaces or keeps the text (a repeated single character is appended), a
// snapshot that only lost trailing white space keeps it, anything else is an
// increment.
export function mergeStreamText(old: string, chunk: string): string {
  return new StreamText(old).add(chunk);
}

// The part of a snapshot that is new against the accumulated text.
export function streamTextDelta(old: string, snapshot: string): string {
  if (!snapshot) return "";
  if (!old) return snapshot;
  if (snapshot === old) return "";
  if (snapshot.startsWith(old)) return snapshot.slice(old.length);
  if (old.startsWith(snapshot)) return "";
  return snapshot;
}

export function textOrEmpty(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// Tabs removed at both ends, then every trailing slash and backslash.
export function trimPathEnds(path: string): string;
export function trimPathEnds(path: string | undefined | null): string | undefined | null;
export function trimPathEnds(path: string | undefined | null): string | undefined | null {
  if (!path) return path;
  return path.replace(/^\t+|\t+$/g, "").replace(/[\\/]+$/, "");
}

export function pathSegments(path: string | undefined | null): string[] {
  return (trimPathEnds(path) ?? "").split(/[\\/]/).filter((s) => s !== "");
}

export const GROUP_COLOURS = [
  "hsl(210 8% 58%)",
  "hsl(211 92% 62%)",
  "hsl(12 80% 58%)",
  "hsl(45 90% 55%)",
  "hsl(142 55% 50%)",
  "hsl(330 70% 62%)",
  "hsl(280 55% 62%)",
  "hsl(175 55% 48%)",
  "hsl(25 85% 58%)",
] as const;

// One of the palette's colours after the grey, chosen by a hash of the name.
export function colourForName(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (Math.imul(h, 31) + name.charCodeAt(i)) >>> 0;
  return GROUP_COLOURS[1 + (h % 8)];
}


const isWhite = (c: number) => c === 32 || (c >= 9 && c <= 13) || c === 160 || c === 0xfeff || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 || c === 0x3000 || c === 0x1680 || c === 0x202f || c === 0x205f;

function trailingWhite(t: string): number {
  let n = 0;
  for (let i = t.length - 1; i >= 0 && isWhite(t.charCodeAt(i)); i--) n++;
  return n;
}

// Folds chunks one after another; lengths and the trailing white space are
// tracked so a long answer is not rescanned for every chunk.
// The last text produced and its trailing white space: the next chunk of a
// growing answer starts from it without reading the whole text again.
let lastStream: { text: string; white: number } | null = null;

export class StreamText {
  private white: number;
  constructor(private text: string) {
    this.white = lastStream && lastStream.text.length === text.length && lastStream.text === text ? lastStream.white : trailingWhite(text);
  }

  add(chunk: string): string {
    const old = this.text;
    if (!chunk) return old;
    let next: string;
    if (!old) next = chunk;
    else if (chunk.length === old.length && chunk === old) next = chunk.length === 1 ? old + chunk : old;
    else if (chunk.length > old.length && chunk.startsWith(old)) next = chunk;
    else if (old.length > chunk.length && old.length - chunk.length <= this.white && old.startsWith(chunk)) next = old;
    else next = old + chunk;
    if (next !== old) {
      if (next === chunk) this.white = trailingWhite(chunk);
      else {
        const tail = trailingWhite(chunk);
        this.white = tail === chunk.length ? this.white + tail : tail;
      }
    }
    this.text = next;
    lastStream = { text: next, white: this.white };
    return next;
  }
}

