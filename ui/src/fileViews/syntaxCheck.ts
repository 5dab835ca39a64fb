// The syntax check of the editor: error nodes of the language's syntax tree
// as diagnostics, with the exceptions that keep valid code of newer syntax
// from being marked.

import { ensureSyntaxTree } from "@codemirror/language";
import type { Diagnostic } from "@codemirror/lint";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { extensionOf } from "./text";

export const CHECK_LIMIT = 524_288;
export const MAX_DIAGNOSTICS = 50;
const PARSE_MS = 150;

const CHECKED = new Set([".js", ".jsx", ".mjs", ".cjs", ".ts", ".tsx", ".json", ".css", ".html", ".htm", ".py"]);
export const hasSyntaxCheck = (path: string): boolean => CHECKED.has(extensionOf(path));

const TYPE_PREDICATE = /:\s*(?:asserts\s+)?(?:[A-Za-z_$][\w$]*|this)\s+is\b/;
const TYPEOF_IMPORT = /<[^>]*typeof\s+import\s*\(/;
const CSS_AT_RULES = new Set(["source", "plugin", "theme", "utility", "custom-variant", "reference", "config"]);

function quoted(text: string): string {
  let t = text.replace(/\s+/g, " ");
  if (t.length > 24) t = t.slice(0, 24) + "…";
  return `"${t}"`;
}

function insideExcused(node: SyntaxNode, state: EditorState): boolean {
  for (let n: SyntaxNode | null = node.parent; n; n = n.parent) {
    if (n.name === "CatchClause") {
      const text = state.sliceDoc(n.from, Math.min(n.to, n.from + 200));
      if (/catch\s*\(\s*[\w$]+\s*:/.test(text)) return true;
    }
    if (n.name === "JSXEscape" && state.sliceDoc(n.from, n.from + 3) === "{/*") return true;
    if (n.name === "AtRule") {
      const name = /^@([\w-]+)/.exec(state.sliceDoc(n.from, n.from + 40))?.[1];
      if (name && CSS_AT_RULES.has(name)) return true;
    }
  }
  return false;
}

/** The diagnostics of the document's syntax errors (none for unchecked types and long documents). */
export function syntaxDiagnostics(state: EditorState, path: string): Diagnostic[] {
  if (!hasSyntaxCheck(path) || state.doc.length > CHECK_LIMIT || state.doc.length === 0) return [];
  const tree = ensureSyntaxTree(state, state.doc.length, PARSE_MS);
  if (!tree || tree.length === 0) return [];
  const parsedTo = tree.length;
  const out: Diagnostic[] = [];
  const docLength = state.doc.length;
  tree.iterate({
    enter: (ref) => {
      if (out.length >= MAX_DIAGNOSTICS) return false;
      if (!ref.type.isError) return undefined;
      if (ref.from > parsedTo || (parsedTo < docLength && ref.from >= parsedTo)) return false;
      const line = state.doc.lineAt(ref.from);
      if (TYPE_PREDICATE.test(line.text) || TYPEOF_IMPORT.test(line.text) || insideExcused(ref.node, state)) return false;
      let from = ref.from;
      let to = ref.to;
      let message: string;
      if (to > from) message = "Unexpected " + quoted(state.sliceDoc(from, to));
      else {
        const ahead = state.sliceDoc(from, Math.min(docLength, from + 25));
        const word = /^\s*(\w+|\S)/.exec(ahead)?.[1];
        if (from >= docLength) message = "Unexpected end of file";
        else if (!word || from === line.to) message = word && from !== line.to ? "Unexpected " + quoted(word) : "Unexpected end of line";
        else message = "Unexpected " + quoted(word);
        // An empty node widens to one character so that it can be underlined.
        if (from < line.to) to = from + 1;
        else if (from > line.from) from = from - 1;
        else if (from < docLength) to = from + 1;
        else if (from > 0) from = from - 1;
      }
      out.push({ from, to, severity: "error", message, source: "syntax" });
      return false;
    },
  });
  return out;
}
