// The short form of a description in the narrow panel: its first four lines
// of plain text (at most 360 characters), how many images it holds, and
// whether the full text needs a "Show full description".

export interface ShortDescription {
  /** The lines shown while collapsed, joined by line breaks; empty when only media is left. */
  text: string;
  images: number;
  /** The short form stands in for the full text. */
  shortened: boolean;
}

const LINES = 4;
const LIMIT = 360;

export function shortDescription(markdown: string): ShortDescription {
  const source = markdown.replace(/\r\n?/g, "\n");
  const images = (source.match(/!\[[^\]]*\]\([^)]*\)/g) ?? []).length + (source.match(/<img\b/gi) ?? []).length + (source.match(/<video\b/gi) ?? []).length;
  const hadCode = /^\s*(```|~~~)/m.test(source);
  const hadDetails = /<details\b/i.test(source);
  const hadTable = /^\s*\|.*\|\s*$/m.test(source);
  const plain = source
    .replace(/<!--[\s\S]*?-->/g, "")
    .replace(/^\s*(```|~~~)[\s\S]*?(^\s*\1[^\n]*$|(?![\s\S]))/gm, "")
    .replace(/<details\b[\s\S]*?(<\/details>|(?![\s\S]))/gi, "")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/<[^>]+>/g, "")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1");
  const lines: string[] = [];
  for (const raw of plain.split("\n")) {
    if (/^\s*\|.*\|\s*$/.test(raw) || /^\s*([-*_])(\s*\1){2,}\s*$/.test(raw)) continue;
    const line = raw
      .replace(/^\s*#{1,6}\s+/, "")
      .replace(/^\s*(>\s?)+/, "")
      .replace(/^\s*([-*+]|\d+[.)])\s+/, "")
      .replace(/^\s*\[[ xX]\]\s+/, "")
      .replace(/(\*\*|__|~~|\*|_|`)/g, "")
      .trim();
    if (line) lines.push(line);
  }
  let text = lines.slice(0, LINES).join("\n");
  const chars = [...text];
  const cut = chars.length > LIMIT;
  if (cut) text = `${chars.slice(0, LIMIT).join("").trimEnd()}…`;
  return { text, images, shortened: cut || lines.length > LINES || images > 0 || hadCode || hadTable || hadDetails };
}
