// Rendered answer blocks back to markdown: a heading's section (from the
// answer's own source when it matches), a list with its numbering and
// indents, a quotation through its tree, an element's plain text, and the
// narrow columns of a table.

/** Blocks that carry their own actions. */
export const OWN_ACTION_BLOCKS =
  "pre,table,[data-quote-actions],[data-overlay-actions],[data-streamdown='code-block'],[data-streamdown='mermaid-block'],[data-streamdown='table-wrapper']";
/** The action bars and buttons, left out of a block's text and HTML. */
export const ACTION_CHROME = "[data-block-actions],button,[data-hover-actions]";

const HEADINGS = "h1,h2,h3,h4,h5,h6";

export const headingLevel = (el: Element) => Number(/^H([1-6])$/.exec(el.tagName)?.[1] ?? 0);
/** A heading inside a list item, quotation or table starts no section. */
export const isNestedHeading = (el: Element) => !!el.parentElement?.closest("li, blockquote, table");

/** A copy of the element without action chrome or hover marks. */
function clean<T extends Element>(el: T): T {
  const copy = el.cloneNode(true) as T;
  copy.querySelectorAll(ACTION_CHROME).forEach((e) => e.remove());
  copy.removeAttribute("data-hover-actions-host");
  copy.querySelectorAll("[data-hover-actions-host]").forEach((e) => e.removeAttribute("data-hover-actions-host"));
  return copy;
}

const textOf = (el: Element) => ((el as HTMLElement).innerText ?? el.textContent ?? "");
const BLOCK_CHILDREN = new Set(["P", "DIV", "H1", "H2", "H3", "H4", "H5", "H6", "UL", "OL", "PRE", "BLOCKQUOTE"]);

/** An element's text: its block children's texts on their own lines, else its whole text. */
export function plainText(el: Element): string {
  const copy = clean(el);
  const blocks = [...copy.children].filter((c) => BLOCK_CHILDREN.has(c.tagName));
  if (blocks.length > 1) return blocks.map((b) => (b.textContent ?? "").trim()).filter(Boolean).join("\n");
  return (copy.textContent ?? "").replace(/[ \t]+\n/g, "\n").trim();
}

export interface SourceSection {
  level: number;
  title: string;
  markdown: string;
}

/** The sections of a markdown source, one per heading outside fenced code. */
export function markdownSections(source: string): SourceSection[] {
  const lines = source.split(/\r\n|\r|\n/);
  const heads: { line: number; level: number; title: string }[] = [];
  let fence: { char: string; length: number } | null = null;
  lines.forEach((line, i) => {
    const f = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (f && f[1][0] === fence.char && f[1].length >= fence.length && !line.slice(f[0].length).trim()) fence = null;
      return;
    }
    if (f) {
      fence = { char: f[1][0], length: f[1].length };
      return;
    }
    const h = /^ {0,3}(#{1,6})(?:\s+(.*?))?\s*$/.exec(line);
    if (h) heads.push({ line: i, level: h[1].length, title: (h[2] ?? "").replace(/\s+#+\s*$|^#+\s*$/, "").trim() });
  });
  return heads.map((h, k) => {
    const end = heads.slice(k + 1).find((n) => n.level <= h.level)?.line ?? lines.length;
    return { level: h.level, title: h.title, markdown: lines.slice(h.line, end).join("\n").trim() };
  });
}

const comparableTitle = (t: string) => t.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");

/** A heading's section: the source's markdown when its title matches the heading, else the elements' plain texts. */
export function sectionContent(heading: HTMLElement, root: Element, source: string): { text: string; html: string } {
  const level = headingLevel(heading);
  let top: Element = heading;
  while (top.parentElement && top.parentElement !== root) top = top.parentElement;
  const parts: Element[] = [top];
  const startsSection = (el: Element) => {
    const h = el.matches(HEADINGS) ? el : el.querySelector(HEADINGS);
    return !!h && !isNestedHeading(h) && (el.matches(HEADINGS) || el.firstElementChild === h || el.firstElementChild?.contains(h)) && headingLevel(h) <= level;
  };
  for (let next = top.nextElementSibling; next && !startsSection(next); next = next.nextElementSibling) parts.push(next);
  const html = parts.map((p) => clean(p).outerHTML).join("");
  const rendered = [...root.querySelectorAll(HEADINGS)].filter((h) => !isNestedHeading(h));
  const section = markdownSections(source)[rendered.indexOf(heading)];
  if (section && comparableTitle(section.title) === comparableTitle(textOf(heading))) return { text: section.markdown, html };
  return { text: parts.map(plainText).filter(Boolean).join("\n\n"), html };
}

interface ListModel {
  ordered: boolean;
  start: number;
  items: { text: string; child: ListModel | null }[];
}

function listModel(list: Element): ListModel {
  const start = Number(list.getAttribute("start"));
  return {
    ordered: list.tagName === "OL",
    start: Number.isInteger(start) && start > 0 ? start : 1,
    items: [...list.children]
      .filter((li) => li.tagName === "LI")
      .map((li) => {
        const own = clean(li);
        own.querySelectorAll(":scope > ul, :scope > ol").forEach((n) => n.remove());
        const child = [...li.children].find((c) => c.tagName === "UL" || c.tagName === "OL");
        return { text: textOf(own), child: child ? listModel(child) : null };
      }),
  };
}

function modelMarkdown(m: ListModel): string {
  return m.items
    .map((item, i) => {
      const marker = m.ordered ? `${m.start + i}.` : "-";
      const indent = " ".repeat(marker.length + 1);
      const lines = item.text.split("\n").map((l) => l.trim()).filter(Boolean);
      let out = `${marker} ${lines.join(`\n${indent}`)}`;
      if (item.child) out += `\n${modelMarkdown(item.child).split("\n").map((l) => indent + l).join("\n")}`;
      return out;
    })
    .join("\n");
}

/** A rendered list as markdown: its numbering from its start, nested items under their marker's width. */
export const listMarkdown = (list: Element): string => modelMarkdown(listModel(list));

// ---- quotations ------------------------------------------------------------------------

const BLOCK_TAGS = new Set(["BLOCKQUOTE", "DIV", "H1", "H2", "H3", "H4", "H5", "H6", "HR", "LI", "OL", "P", "PRE", "SECTION", "TABLE", "UL"]);

function inline(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  if (!(node instanceof Element)) return "";
  if (node.matches(ACTION_CHROME)) return "";
  const inner = () => [...node.childNodes].map(inline).join("");
  switch (node.tagName) {
    case "BR":
      return "\n";
    case "CODE":
      return `\`${node.textContent ?? ""}\``;
    case "STRONG":
    case "B":
      return `**${inner()}**`;
    case "EM":
    case "I":
      return `*${inner()}*`;
    case "DEL":
    case "S":
      return `~~${inner()}~~`;
    case "A": {
      const text = inner();
      const href = node.getAttribute("href") ?? "";
      return href && href !== text ? `[${text}](${href})` : text;
    }
    case "IMG":
      return node.getAttribute("alt") ?? "";
    default:
      return inner();
  }
}

function blocksOf(el: Element): string[] {
  const out: string[] = [];
  let run: Node[] = [];
  const flush = () => {
    const text = run.map(inline).join("").trim();
    if (text) out.push(text);
    run = [];
  };
  for (const node of el.childNodes) {
    if (node instanceof Element && node.matches(ACTION_CHROME)) continue;
    if (node instanceof Element && BLOCK_TAGS.has(node.tagName)) {
      flush();
      const block = blockMarkdown(node);
      if (block) out.push(block);
    } else run.push(node);
  }
  flush();
  return out;
}

function listBlock(list: Element): string {
  const ordered = list.tagName === "OL";
  const start = Number(list.getAttribute("start"));
  const first = Number.isInteger(start) && start > 0 ? start : 1;
  return [...list.children]
    .filter((li) => li.tagName === "LI")
    .map((li, i) => {
      const marker = ordered ? `${first + i}. ` : "- ";
      const body = blocksOf(li).join("\n\n").split("\n");
      return marker + body.map((l, k) => (k ? " ".repeat(marker.length) + l : l)).join("\n");
    })
    .join("\n");
}

function blockMarkdown(el: Element): string {
  const level = headingLevel(el);
  if (level) return `${"#".repeat(level)} ${[...el.childNodes].map(inline).join("").trim()}`;
  switch (el.tagName) {
    case "P":
      return [...el.childNodes].map(inline).join("").trim();
    case "HR":
      return "---";
    case "PRE": {
      const code = el.querySelector("code");
      const language = /(?:^|\s)language-(\S+)/.exec(code?.className ?? "")?.[1] ?? "";
      return `\`\`\`${language}\n${(code ?? el).textContent?.replace(/\n$/, "") ?? ""}\n\`\`\``;
    }
    case "UL":
    case "OL":
      return listBlock(el);
    case "BLOCKQUOTE":
      return blocksOf(el)
        .join("\n\n")
        .split("\n")
        .map((l) => (l ? `> ${l}` : ">"))
        .join("\n");
    case "TABLE":
      return [...el.querySelectorAll("tr")].map((tr) => `| ${[...tr.children].map((c) => [...c.childNodes].map(inline).join("").trim()).join(" | ")} |`).join("\n");
    default:
      return blocksOf(el).join("\n\n");
  }
}

/** A rendered quotation as markdown: every line under "> ". */
export const quoteMarkdown = (quote: Element): string => blockMarkdown(quote).trim();

/** Marks the cells of each column whose longest cell text has at most 18 characters. */
export function markNarrowColumns(table: HTMLTableElement): void {
  const rows = [...table.rows];
  const columns = Math.max(0, ...rows.map((r) => r.cells.length));
  for (let c = 0; c < columns; c++) {
    const cells = rows.map((r) => r.cells[c]).filter((cell): cell is HTMLTableCellElement => !!cell);
    const narrow = Math.max(0, ...cells.map((cell) => (cell.textContent ?? "").trim().length)) <= 18;
    for (const cell of cells) cell.toggleAttribute("data-narrow", narrow);
  }
}
