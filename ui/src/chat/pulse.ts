// The pulse that shows where a found match or revealed block is: one box per
// line of the range, drawn over the scroller and following its scrolling,
// gone after 1.9 s.

export const PULSE_MS = 1900;

let current: (() => void) | null = null;

/** Pulses `target` inside `scroller`; a newer pulse replaces an older one. Returns its removal. */
export function pulse(scroller: HTMLElement, target: Range | Element): () => void {
  current?.();
  const layer = document.createElement("div");
  layer.className = "transcript-find-pulse-layer";
  const place = () => {
    const r = scroller.getBoundingClientRect();
    Object.assign(layer.style, { left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px`, right: "auto", bottom: "auto" });
    layer.replaceChildren();
    const rects = target instanceof Range ? [...target.getClientRects()] : [target.getBoundingClientRect()];
    for (const rect of rects) {
      if (!rect.width && !rect.height) continue;
      const box = document.createElement("div");
      box.className = "transcript-find-pulse";
      Object.assign(box.style, {
        left: `${rect.left - r.left - 2}px`,
        top: `${rect.top - r.top - 1}px`,
        width: `${rect.width + 4}px`,
        height: `${rect.height + 2}px`,
      });
      layer.appendChild(box);
    }
  };
  place();
  document.body.appendChild(layer);
  scroller.addEventListener("scroll", place, { passive: true });
  const timer = setTimeout(() => remove(), PULSE_MS);
  const remove = () => {
    clearTimeout(timer);
    scroller.removeEventListener("scroll", place);
    layer.remove();
    if (current === remove) current = null;
  };
  current = remove;
  return remove;
}

/** The range of `quote` inside `root`, matched ignoring white space, or nothing. */
export function quoteRange(root: Element, quote: string): Range | null {
  const wanted = quote.replace(/\s+/g, "");
  if (!wanted) return null;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const chars: { node: Text; offset: number }[] = [];
  let squashed = "";
  for (let n = walker.nextNode() as Text | null; n; n = walker.nextNode() as Text | null) {
    const text = n.data;
    for (let i = 0; i < text.length; i += 1) {
      if (/\s/.test(text[i])) continue;
      chars.push({ node: n, offset: i });
      squashed += text[i];
    }
  }
  const at = squashed.indexOf(wanted);
  if (at < 0) return null;
  const start = chars[at];
  const end = chars[at + wanted.length - 1];
  const range = document.createRange();
  range.setStart(start.node, start.offset);
  range.setEnd(end.node, end.offset + 1);
  return range;
}
