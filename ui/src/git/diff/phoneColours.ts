// Colours of file texts and diff lines for the phone's snapshot of files and
// git changes: runs of [text, palette index] per line, from the page's code
// highlighter in the phone's one theme. Long texts are coloured as a job, 400
// lines a step, each step continuing where the previous one stopped.

import { highlightCode } from "../../lib/highlight/client";
import type { HighlightTokens } from "../../lib/highlight/highlightCache";
import { supportsLanguage } from "../../lib/highlight/languages";
import type { DiffLine } from "./lineDiff";
import { sleep } from "../../lib/sleep";

export type ColourRun = [text: string, palette: number];

export interface PhoneColours {
  palette: string[];
  lines: ColourRun[][];
}

const THEMES: [string, string] = ["github-dark", "github-dark"];
export const MAX_HIGHLIGHT_TEXT = 120_000;
export const MAX_COLOURED_LINE = 1_000;
export const JOB_STEP_LINES = 400;
const MAX_JOBS = 4;
const CACHE_ENTRIES = 60;
const CACHE_CHARS = 2_000_000;

const BY_NAME: Record<string, string> = { dockerfile: "docker", makefile: "make", gemfile: "ruby", rakefile: "ruby", "cmakelists.txt": "cmake" };
const BY_EXTENSION: Record<string, string> = { zsh: "shellscript", h: "c", hpp: "cpp", cc: "cpp", cxx: "cpp", kt: "kotlin", mdx: "mdx", lock: "json" };

/** The highlighter language of a file, or null: special names, a few extensions, else the extension when the highlighter knows it. */
export function phoneLanguage(path: string): string | null {
  const name = path.slice(path.lastIndexOf("/") + 1).toLowerCase();
  if (BY_NAME[name]) return BY_NAME[name];
  const dot = name.lastIndexOf(".");
  if (dot < 0) return null;
  const extension = name.slice(dot + 1);
  return BY_EXTENSION[extension] ?? (extension && supportsLanguage(extension) ? extension : null);
}

/** Runs with a shared palette: colours in order of first use, neighbouring runs of one colour merged. */
class PaletteBuilder {
  readonly palette: string[] = [];
  private index = new Map<string, number>();

  colour(colour: string): number {
    let at = this.index.get(colour);
    if (at === undefined) {
      at = this.palette.length;
      this.palette.push(colour);
      this.index.set(colour, at);
    }
    return at;
  }

  line(tokens: HighlightTokens["tokens"][number] | undefined, text: string, fg: string): ColourRun[] {
    if (!tokens || text.length > MAX_COLOURED_LINE) return text ? [[text, this.colour(fg)]] : [];
    const runs: ColourRun[] = [];
    for (const token of tokens) {
      if (!token.content) continue;
      const at = this.colour(token.color ?? (token.htmlStyle as Record<string, string> | undefined)?.color ?? fg);
      const last = runs[runs.length - 1];
      if (last && last[1] === at) last[0] += token.content;
      else runs.push([token.content, at]);
    }
    return runs;
  }
}

/** How long a text may take to colour before it counts as failed (the highlighter answers failures with silence). */
export const HIGHLIGHT_WAIT_MS = 30_000;

/** The highlighter's tokens of a text (lines past the line limit sent blank), or null when it could not colour it. */
function tokensOf(language: string, lines: string[]): Promise<HighlightTokens | null> {
  const code = lines.map((l) => (l.length > MAX_COLOURED_LINE ? "" : l)).join("\n");
  return new Promise((resolve) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = highlightCode({ code, language, themes: THEMES }, (result) => {
      clearTimeout(timer);
      resolve(result);
    });
    const give = () => {
      stop();
      resolve(null);
    };
    if (typeof Worker === "undefined") give();
    else timer = setTimeout(give, HIGHLIGHT_WAIT_MS);
  });
}

function toColours(tokens: HighlightTokens, lines: string[]): PhoneColours {
  const builder = new PaletteBuilder();
  const fg = tokens.fg ?? "#e1e4e8";
  return { palette: builder.palette, lines: lines.map((text, i) => builder.line(tokens.tokens[i], text, fg)) };
}

// Results by language and text, the most recently used last.
const cache = new Map<string, { colours: PhoneColours; size: number }>();
let cachedChars = 0;

function remember(key: string, size: number, colours: PhoneColours): void {
  cache.set(key, { colours, size });
  cachedChars += size;
  for (const [old, entry] of cache) {
    if (cache.size <= CACHE_ENTRIES && cachedChars <= CACHE_CHARS) break;
    cache.delete(old);
    cachedChars -= entry.size;
  }
}

/** The colours of a whole text, or null without a language, past 120,000 characters, or when the highlighter failed. */
export async function highlightText(path: string, text: string): Promise<PhoneColours | null> {
  const language = phoneLanguage(path);
  if (!language || text.length > MAX_HIGHLIGHT_TEXT) return null;
  const key = `${language}\0${text}`;
  const hit = cache.get(key);
  if (hit) {
    cache.delete(key);
    cache.set(key, hit);
    return hit.colours;
  }
  const lines = text.split("\n");
  const tokens = await tokensOf(language, lines);
  if (!tokens) return null;
  const colours = toColours(tokens, lines);
  remember(key, text.length, colours);
  return colours;
}

interface Job {
  lines: string[];
  colours: PhoneColours;
  done: boolean;
  stopped: boolean;
}

const jobs = new Map<string, Job>();
let nextJob = 1;

/** Starts colouring a long text, 400 lines a step; the job id, or null without a language. At most four jobs are kept. */
export function startHighlightJob(path: string, text: string): string | null {
  const language = phoneLanguage(path);
  if (!language) return null;
  const id = String(nextJob++);
  const job: Job = { lines: text.split("\n"), colours: { palette: [], lines: [] }, done: false, stopped: false };
  jobs.set(id, job);
  while (jobs.size > MAX_JOBS) {
    const [oldest, old] = jobs.entries().next().value!;
    old.stopped = true;
    jobs.delete(oldest);
  }
  void (async () => {
    try {
      for (let end = JOB_STEP_LINES; !job.stopped; end += JOB_STEP_LINES) {
        const upTo = Math.min(end, job.lines.length);
        // Each step sends the text so far: the highlighter continues from the previous step's grammar state.
        const tokens = await tokensOf(language, job.lines.slice(0, upTo));
        if (!tokens || job.stopped) break;
        job.colours = toColours(tokens, job.lines.slice(0, upTo));
        if (upTo >= job.lines.length) break;
        await sleep(0);
      }
    } finally {
      job.done = true;
    }
  })();
  return id;
}

/** The job's palette, its coloured lines from `firstLine` on, and whether it is done; an unknown job reads empty and done. */
export function readHighlightJob(id: string, firstLine: number): PhoneColours & { done: boolean } {
  const job = jobs.get(id);
  if (!job) return { palette: [], lines: [], done: true };
  return { palette: job.colours.palette, lines: job.colours.lines.slice(firstLine), done: job.done };
}

export type PhoneDiffLine = DiffLine & { runs?: ColourRun[] };

/**
 * Diff lines with their runs: deleted lines (and context lines when the new
 * text has no colours) from the old text, added and other context lines from
 * the new one; runs are attached only when they spell the line.
 */
export async function highlightDiffLines(path: string, original: string, current: string, lines: readonly DiffLine[]): Promise<{ palette: string[]; lines: PhoneDiffLine[] } | null> {
  const [before, after] = await Promise.all([highlightText(path, original), highlightText(path, current)]);
  if (!before && !after) return null;
  const palette = [...(after?.palette ?? [])];
  const renumber = (before?.palette ?? []).map((colour) => {
    const at = palette.indexOf(colour);
    return at >= 0 ? at : palette.push(colour) - 1;
  });
  const oldRuns = (n: number | null) => before?.lines[(n ?? 0) - 1]?.map(([text, at]): ColourRun => [text, renumber[at]]);
  const newRuns = (n: number | null) => after?.lines[(n ?? 0) - 1];
  const out = lines.map((line): PhoneDiffLine => {
    if (line.kind === "hunk") return line;
    const fromOld = line.kind === "del" || (line.kind === "context" && !after);
    const runs = fromOld ? oldRuns(line.oldNumber) : newRuns(line.newNumber);
    return runs && runs.map(([text]) => text).join("") === line.text ? { ...line, runs } : line;
  });
  return { palette, lines: out };
}
