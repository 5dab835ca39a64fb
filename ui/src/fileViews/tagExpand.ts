// Tag abbreviations expanded by Tab: "ul>li.item*3" becomes a list of three
// items, the cursor in the first.

import { syntaxTree } from "@codemirror/language";
import type { EditorState, TransactionSpec } from "@codemirror/state";
import { extensionOf } from "./text";

const HTML_TAGS = new Set(
  ("a abbr address area article aside audio b base bdi bdo blockquote body br button canvas caption cite code col colgroup data datalist dd del details dfn dialog div dl dt em embed fieldset figcaption figure footer form h1 h2 h3 h4 h5 h6 head header hgroup hr html i iframe img input ins kbd label legend li link main map mark menu meta meter nav noscript object ol optgroup option output p param picture pre progress q rp rt ruby s samp script search section select slot small source span strong style sub summary sup table tbody td template textarea tfoot th thead time title tr track u ul var video wbr " +
    "svg circle clipPath defs ellipse feBlend feGaussianBlur filter foreignObject g image line linearGradient marker mask path pattern polygon polyline radialGradient rect stop symbol text textPath tspan use").split(" "),
);
const VOID = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"]);
const KEYWORDS = new Set(["const", "let", "var", "function", "class", "import", "export", "typeof", "new", "await", "void", "yield", "case", "throw", "else", "of", "in", "as", "from"]);
const BLOCKED_NODES = new Set(
  "ArrayExpression AssignmentExpression Attribute AttributeValue BlockComment Comment ImportDeclaration JSXAttribute JSXAttributeValue JSXCloseTag JSXEscape JSXOpenTag JSXSelfClosingTag LineComment MemberExpression ObjectExpression OpenTag Property PropertyDefinition PropertyName String TagName TemplateString TypeAnnotation VariableDefinition".split(" "),
);
const BLOCKED_AFTER_TEXT = new Set(["ArgList", "CallExpression", "ParamList"]);

interface Level {
  tag: string;
  id: string | null;
  classes: string[];
  repeat: number;
}

function parseLevel(text: string, jsx: boolean): Level | null {
  const m = /^([A-Za-z][\w-]*)?((?:[#.][\w-]+)*)(?:\*(\d+))?$/.exec(text);
  if (!m || (!m[1] && !m[2])) return null;
  const tag = m[1] ?? "div";
  if (m[1] && !HTML_TAGS.has(tag) && !(jsx && /^[A-Z]/.test(tag))) return null;
  const repeat = m[3] ? Number(m[3]) : 1;
  if (repeat < 1) return null;
  let id: string | null = null;
  const classes: string[] = [];
  for (const part of m[2].match(/[#.][\w-]+/g) ?? []) {
    if (part[0] === "#") id = part.slice(1);
    else classes.push(part.slice(1));
  }
  return { tag, id, classes, repeat };
}

/** The expansion of an abbreviation and the cursor offset in it, or null when the text is none. */
export function expandAbbreviation(abbr: string, { jsx = false, indent = "  " } = {}): { text: string; cursor: number } | null {
  if (!/^[.#A-Za-z]/.test(abbr)) return null;
  const levels = abbr.split(">").map((l) => parseLevel(l, jsx));
  if (levels.some((l) => !l)) return null;
  const parts = levels as Level[];
  let cursor = -1;
  const build = (depth: number, pad: string, out: string[]): void => {
    const level = parts[depth];
    const attrs = (level.id ? ` id="${level.id}"` : "") + (level.classes.length ? ` ${jsx ? "className" : "class"}="${level.classes.join(" ")}"` : "");
    const innermost = depth === parts.length - 1;
    for (let i = 0; i < level.repeat; i++) {
      const before = out.join("").length;
      if (innermost && VOID.has(level.tag)) {
        const tag = `${pad}<${level.tag}${attrs}${jsx ? " />" : " />"}`;
        out.push(tag);
        if (cursor < 0) cursor = before + tag.length;
      } else if (innermost) {
        const open = `${pad}<${level.tag}${attrs}>`;
        out.push(open + `</${level.tag}>`);
        if (cursor < 0) cursor = before + open.length;
      } else {
        out.push(`${pad}<${level.tag}${attrs}>\n`);
        build(depth + 1, pad + indent, out);
        out.push(`\n${pad}</${level.tag}>`);
      }
      if (i < level.repeat - 1) out.push("\n");
    }
  };
  const out: string[] = [];
  build(0, "", out);
  const text = out.join("");
  return text === abbr ? null : { text, cursor };
}

const EXPANDING = new Set([".html", ".htm", ".md", ".mdx", ".markdown", ".jsx", ".tsx"]);

/** The transaction Tab makes at the cursor, or null to let Tab indent. */
export function tagExpansionAt(state: EditorState, path: string, indent: string): TransactionSpec | null {
  const ext = extensionOf(path);
  if (!EXPANDING.has(ext) || state.readOnly || state.selection.ranges.length !== 1 || !state.selection.main.empty) return null;
  const pos = state.selection.main.head;
  if (/\w/.test(state.sliceDoc(pos, pos + 1))) return null;
  const line = state.doc.lineAt(pos);
  const before = state.sliceDoc(line.from, pos);
  const start = Math.max(...[..."\t =;,{()\"'`"].map((c) => before.lastIndexOf(c)), before.search(/\s\S*$/)) + 1;
  const abbr = before.slice(start);
  if (!abbr) return null;
  const lead = before.slice(0, start);
  const previousWord = /(\w+)\s*$/.exec(lead)?.[1];
  if (previousWord && KEYWORDS.has(previousWord)) return null;
  const from = line.from + start;
  const jsx = ext === ".jsx" || ext === ".tsx";
  for (let node: ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null = syntaxTree(state).resolveInner(from, 1); node; node = node.parent) {
    if (BLOCKED_NODES.has(node.name)) return null;
    if (lead.trim() !== "" && BLOCKED_AFTER_TEXT.has(node.name)) return null;
  }
  const lineIndent = /^\s*/.exec(line.text)?.[0] ?? "";
  const expansion = expandAbbreviation(abbr, { jsx, indent });
  if (!expansion) return null;
  const text = expansion.text.replace(/\n/g, "\n" + lineIndent);
  const cursorLines = expansion.text.slice(0, expansion.cursor).split("\n").length - 1;
  return { changes: { from, to: pos, insert: text }, selection: { anchor: from + expansion.cursor + cursorLines * lineIndent.length }, userEvent: "input.complete" };
}
