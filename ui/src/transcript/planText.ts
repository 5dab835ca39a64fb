// A plan's title and summary as its card shows them.

const strip = (line: string) =>
  line
    .replace(/^\s{0,3}(#{1,6}\s+|[-*+]\s+|\d+[.)]\s+|>\s?)/, "")
    .replace(/[*_`~]+/g, "")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .trim();

/** The plan's first heading, else its first line. */
export function planTitle(text: string): string {
  const lines = text.split("\n").filter((l) => l.trim());
  const heading = lines.find((l) => /^\s{0,3}#{1,6}\s+\S/.test(l));
  return strip(heading ?? lines[0] ?? "") || "Plan";
}

/** The first lines of the plan after its title, without markup. */
export function planSummary(text: string, lines = 3): string {
  const all = text.split("\n").filter((l) => l.trim() && !/^\s*(```|~~~)/.test(l));
  const title = all.findIndex((l) => /^\s{0,3}#{1,6}\s+\S/.test(l));
  const rest = all.slice((title >= 0 ? title : 0) + 1).filter((l) => !/^\s{0,3}#{1,6}\s/.test(l));
  return rest.slice(0, lines).map(strip).filter(Boolean).join(" ");
}
