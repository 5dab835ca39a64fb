// Format on save: Prettier's standalone build with the parser plugins of the
// file's type, loaded on first use.

import { extensionOf } from "./text";

export const FORMAT_LIMIT = 524_288;

type PluginName = "estree" | "babel" | "typescript" | "postcss" | "html" | "markdown";

const PARSERS: Record<string, { parser: string; plugins: PluginName[] }> = {};
for (const ext of [".js", ".jsx", ".mjs", ".cjs"]) PARSERS[ext] = { parser: "babel", plugins: ["estree", "babel"] };
for (const ext of [".ts", ".tsx", ".mts", ".cts"]) PARSERS[ext] = { parser: "typescript", plugins: ["estree", "typescript"] };
PARSERS[".json"] = { parser: "json", plugins: ["estree", "babel"] };
PARSERS[".css"] = { parser: "css", plugins: ["postcss"] };
PARSERS[".html"] = PARSERS[".htm"] = { parser: "html", plugins: ["html"] };
PARSERS[".md"] = PARSERS[".markdown"] = { parser: "markdown", plugins: ["markdown"] };
PARSERS[".mdx"] = { parser: "mdx", plugins: ["markdown"] };

const LOADERS: Record<PluginName, () => Promise<unknown>> = {
  estree: () => import("prettier/plugins/estree"),
  babel: () => import("prettier/plugins/babel"),
  typescript: () => import("prettier/plugins/typescript"),
  postcss: () => import("prettier/plugins/postcss"),
  html: () => import("prettier/plugins/html"),
  markdown: () => import("prettier/plugins/markdown"),
};

export const hasFormatter = (path: string): boolean => extensionOf(path) in PARSERS;

/** The formatted text and cursor, or null when the type has no parser, the text is too long or Prettier fails. */
export async function formatText(path: string, text: string, cursorOffset: number): Promise<{ text: string; cursor: number } | null> {
  const entry = PARSERS[extensionOf(path)];
  if (!entry || text.length > FORMAT_LIMIT) return null;
  try {
    const [prettier, ...plugins] = await Promise.all([import("prettier/standalone"), ...entry.plugins.map((p) => LOADERS[p]())]);
    const result = await prettier.formatWithCursor(text, {
      parser: entry.parser,
      // eslint-disable-next-line @typescript-eslint/no-explicit-any
      plugins: plugins as any[],
      filepath: path,
      cursorOffset: Math.max(0, Math.min(cursorOffset, text.length)),
      endOfLine: "lf",
    });
    return { text: result.formatted, cursor: result.cursorOffset };
  } catch {
    return null;
  }
}
