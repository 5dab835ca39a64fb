// A rendered table copied as markdown and as HTML.

const escapeCell = (text: string) =>
  text
    .replace(/[\\|`*_[\]~]/g, (c) => `\\${c}`)
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/\r?\n/g, " ");

function inlineMarkdown(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return escapeCell(node.textContent ?? "");
  if (!(node instanceof Element)) return "";
  const inner = () => [...node.childNodes].map(inlineMarkdown).join("");
  switch (node.tagName.toLowerCase()) {
    case "strong":
    case "b":
      return `**${inner()}**`;
    case "em":
    case "i":
      return `*${inner()}*`;
    case "del":
    case "s":
      return `~~${inner()}~~`;
    case "code":
      return `\`${node.textContent ?? ""}\``;
    case "img":
      return escapeCell(node.getAttribute("alt") ?? "");
    case "br":
      return " ";
    case "a": {
      const href = node.getAttribute("href") ?? "";
      return /^(https?:|mailto:)/i.test(href) ? `[${inner()}](${href})` : inner();
    }
    default:
      return inner();
  }
}

const alignmentMark = (cell: Element) => {
  const align = (cell.getAttribute("align") || (cell as HTMLElement).style?.textAlign || "").toLowerCase();
  return align === "center" ? ":---:" : align === "right" ? "---:" : align === "left" ? ":---" : "---";
};

export interface TableCopy {
  markdown: string;
  html: string;
}

/** The table as markdown and HTML, or the reason it cannot be copied. */
export function tableToCopy(table: HTMLTableElement): TableCopy | { error: string } {
  const rows = [...table.rows];
  if (rows.length === 0) return { error: "This table has no rows to copy." };
  const cells = rows.map((r) => [...r.cells]);
  if (cells.every((r) => r.length === 0)) return { error: "This table has no cells to copy." };
  const [head, ...body] = cells;
  const line = (r: Element[]) => `| ${r.map((c) => inlineMarkdown(c).trim()).join(" | ")} |`;
  const out: string[] = [];
  const caption = table.caption?.textContent?.trim();
  if (caption) out.push(caption, "");
  out.push(line(head), `| ${head.map(alignmentMark).join(" | ")} |`, ...body.map(line));
  return { markdown: out.join("\n"), html: table.outerHTML };
}
