// Where a double-click in a rendered markdown preview puts the caret in the
// source: the block's first line looked up among the source lines.

export interface PreviewSpot {
  /** The block's first non-empty line of text. */
  blockText: string;
  /** How many earlier blocks of the same tag have the same first line. */
  occurrence: number;
  /** The line within the block at the selection. */
  lineInBlock: number;
  word: string;
}

const PREFIX = /^\s*(?:>\s*)*(?:#{1,6}\s+|(?:[-*+]|\d+[.)])\s+(?:\[[ xX]\]\s+)?)?/;

const normalise = (text: string) => text.replace(/[*_~`\\|]/g, "").replace(/\s+/g, " ").trim().toLowerCase();

function plainForm(line: string): string {
  return line
    .replace(PREFIX, "")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/<[^>]+>/g, "")
    .replace(/\s+#+\s*$/, "");
}

/** The caret offset in `source` for a spot of the preview. */
export function sourceCaretFor(source: string, spot: PreviewSpot): number {
  const lines = source.split("\n");
  const starts: number[] = [];
  let at = 0;
  for (const line of lines) {
    starts.push(at);
    at += line.length + 1;
  }
  const plain = lines.map((l) => normalise(plainForm(l)));
  const raw = lines.map(normalise);
  const wanted = normalise(spot.blockText);
  let index = -1;
  if (wanted) {
    const tests: ((form: string) => boolean)[] = [(f) => f === wanted, (f) => f.startsWith(wanted), (f) => f.includes(wanted)];
    for (const test of tests) {
      const hits = lines.map((_, i) => i).filter((i) => test(plain[i]) || test(raw[i]));
      if (hits.length > 0) {
        index = hits[Math.min(spot.occurrence, hits.length - 1)] + spot.lineInBlock;
        index = Math.min(index, lines.length - 1);
        break;
      }
    }
  }
  if (index < 0 && spot.word) {
    const lower = spot.word.toLowerCase();
    index = lines.findIndex((l) => l.toLowerCase().includes(lower));
  }
  if (index < 0) return source.length;
  const line = lines[index];
  const wordAt = spot.word ? line.toLowerCase().indexOf(spot.word.toLowerCase()) : -1;
  const column = wordAt >= 0 ? wordAt : (PREFIX.exec(line)?.[0].length ?? 0);
  return starts[index] + column;
}

const BLOCK_SELECTOR = "li, p, h1, h2, h3, h4, h5, h6, pre, td, th, dt, dd";

/** The spot of a double-click target inside `root`, or null outside a block. */
export function previewSpotOf(target: Element, root: Element, selection: Selection | null): PreviewSpot | null {
  const block = target.closest(BLOCK_SELECTOR);
  if (!block || !root.contains(block)) return null;
  const firstLine = (el: Element) => ((el as HTMLElement).innerText ?? el.textContent ?? "").split("\n").find((l) => l.trim() !== "")?.trim() ?? "";
  const text = firstLine(block);
  let occurrence = 0;
  for (const other of root.querySelectorAll(block.tagName)) {
    if (other === block) break;
    if (firstLine(other) === text) occurrence++;
  }
  let lineInBlock = 0;
  const anchor = selection?.anchorNode;
  if (anchor && block.contains(anchor)) {
    const range = document.createRange();
    range.setStart(block, 0);
    range.setEnd(anchor, selection!.anchorOffset);
    if (block.tagName === "PRE") lineInBlock = range.toString().split("\n").length - 1;
    else lineInBlock = (range.cloneContents().querySelectorAll("br").length);
  }
  const word = selection?.toString().trim() ?? "";
  return { blockText: text, occurrence, lineInBlock, word };
}
