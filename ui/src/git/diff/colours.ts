// Syntax colours of diff lines: each side of a file (the old text: context and
// deleted lines; the new text: context and added lines) is highlighted as a
// whole by the page's code highlighter, then every line takes its side's
// pieces when they spell exactly its text.

import { highlightCode } from "../../lib/highlight/client";
import type { HighlightTokens } from "../../lib/highlight/highlightCache";
import { TRANSCRIPT_THEMES } from "../../lib/highlight/languages";
import type { DiffBlock, DiffLine } from "./lineDiff";
import type { DiffFileModel } from "./rows";

export type DiffToken = HighlightTokens["tokens"][number][number];
/** The pieces of each coloured line; a line missing from the map is drawn plain. */
export type LineColours = ReadonlyMap<DiffLine, DiffToken[]>;

/** A side longer than this (one extra character per line counted) is drawn without colours. */
export const MAX_COLOURED_SIDE = 250_000;

const BY_NAME: Record<string, string> = {
  "package-lock.json": "json",
  gemfile: "ruby",
  rakefile: "ruby",
  dockerfile: "docker",
  ".bashrc": "shellscript",
  ".bash_profile": "shellscript",
  ".zshrc": "shellscript",
  ".zprofile": "shellscript",
  ".env": "dotenv",
};

const BY_EXTENSION: Record<string, string> = {
  js: "javascript", mjs: "javascript", cjs: "javascript", jsx: "jsx", ts: "typescript", tsx: "tsx",
  json: "json", jsonc: "jsonc",
  css: "css", scss: "scss", sass: "sass", less: "less",
  html: "html", htm: "html", vue: "vue", svelte: "svelte",
  md: "markdown", markdown: "markdown", mdx: "mdx",
  rs: "rust", py: "python", java: "java", php: "php", phtml: "php", sql: "sql",
  c: "c", h: "cpp", cc: "cpp", cpp: "cpp", cxx: "cpp", hh: "cpp", hpp: "cpp", hxx: "cpp",
  xml: "xml", svg: "xml", yaml: "yaml", yml: "yaml", toml: "toml",
  cs: "csharp", dart: "dart", kt: "kotlin", kts: "kotlin", scala: "scala", sc: "scala",
  go: "go", swift: "swift", lua: "lua", r: "r", pl: "perl", pm: "perl",
  ps1: "powershell", psd1: "powershell", psm1: "powershell", proto: "proto",
  rb: "ruby", rake: "ruby", sh: "shellscript", bash: "shellscript", zsh: "shellscript",
  m: "objective-c", mm: "objective-cpp",
};

/** The highlighter's grammar for a file name, or null for plain text. */
export function languageForPath(path: string): string | null {
  const name = path.slice(path.replace(/\\/g, "/").lastIndexOf("/") + 1).toLowerCase();
  if (BY_NAME[name]) return BY_NAME[name];
  if (name.startsWith(".env.")) return "dotenv";
  if (name.startsWith("dockerfile.")) return "docker";
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? (BY_EXTENSION[name.slice(dot + 1)] ?? null) : null;
}

export interface DiffSides {
  oldLines: DiffLine[];
  newLines: DiffLine[];
  oldText: string;
  newText: string;
}

/** The two sides of a file's blocks, or null when it gets no colours (binary, too large, a side past the limit). */
export function diffSides(file: Pick<DiffFileModel, "blocks" | "binary" | "tooLarge">): DiffSides | null {
  if (file.binary || file.tooLarge) return null;
  const oldLines: DiffLine[] = [];
  const newLines: DiffLine[] = [];
  let oldSize = 0;
  let newSize = 0;
  for (const block of file.blocks) {
    for (const line of block.lines) {
      if (line.kind === "hunk") continue;
      if (line.kind !== "add") {
        oldLines.push(line);
        oldSize += line.text.length + 1;
      }
      if (line.kind !== "del") {
        newLines.push(line);
        newSize += line.text.length + 1;
      }
      if (oldSize > MAX_COLOURED_SIDE || newSize > MAX_COLOURED_SIDE) return null;
    }
  }
  const join = (lines: DiffLine[]) => lines.map((l) => l.text).join("\n");
  return { oldLines, newLines, oldText: join(oldLines), newText: join(newLines) };
}

/** Deleted lines take the old side's pieces, the others the new side's; only pieces that spell the line are kept. */
export function lineColours(sides: DiffSides, oldTokens: DiffToken[][], newTokens: DiffToken[][]): LineColours {
  const colours = new Map<DiffLine, DiffToken[]>();
  const take = (lines: DiffLine[], tokens: DiffToken[][], skip: DiffLine["kind"]) =>
    lines.forEach((line, i) => {
      if (line.kind === skip) return;
      const pieces = tokens[i];
      if (pieces && pieces.length > 0 && pieces.map((t) => t.content).join("") === line.text) colours.set(line, pieces);
    });
  take(sides.oldLines, oldTokens, "context");
  take(sides.newLines, newTokens, "del");
  return colours;
}

const coloured = new WeakMap<DiffBlock[], Map<string, LineColours>>();

export function cachedColours(file: DiffFileModel): LineColours | undefined {
  return coloured.get(file.blocks)?.get(file.path);
}

/**
 * Colours one file in the highlighter's worker and calls `done` with the
 * result (cached per block list and path, so a diff is coloured once). Returns
 * the function that abandons the request.
 */
export function colourFile(file: DiffFileModel, done: (colours: LineColours) => void): () => void {
  const hit = cachedColours(file);
  if (hit) {
    done(hit);
    return () => {};
  }
  const store = (colours: LineColours) => {
    let byPath = coloured.get(file.blocks);
    if (!byPath) coloured.set(file.blocks, (byPath = new Map()));
    byPath.set(file.path, colours);
    done(colours);
  };
  const language = languageForPath(file.path);
  const sides = language ? diffSides(file) : null;
  if (!language || !sides) {
    store(new Map());
    return () => {};
  }
  let oldTokens: DiffToken[][] | null = null;
  let newTokens: DiffToken[][] | null = null;
  const settle = () => oldTokens && newTokens && store(lineColours(sides, oldTokens, newTokens));
  const stops = [
    highlightCode({ code: sides.oldText, language, themes: TRANSCRIPT_THEMES }, (r) => ((oldTokens = r.tokens), settle())),
    highlightCode({ code: sides.newText, language, themes: TRANSCRIPT_THEMES }, (r) => ((newTokens = r.tokens), settle())),
  ];
  return () => stops.forEach((stop) => stop());
}
