// Keeping the reader's place in an unpinned transcript: the character under
// the reading line stays at its distance from the top when the width changes,
// and rows above the viewport that change height do not move the text.

const PROBE_DOWN = [32, 48, 64];
const PROBE_ACROSS = [0.25, 0.5, 0.75];
const ANSWER = "[data-chat-message-role='assistant']";

export interface ReadingMark {
  message: Element;
  /** Character offset of the marked character inside the message's text. */
  offset: number;
  /** Its distance from the scroller's top edge. */
  top: number;
}

function caretAt(x: number, y: number): { node: Node; offset: number } | null {
  const d = document as Document & {
    caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
    caretRangeFromPoint?: (x: number, y: number) => Range | null;
  };
  if (d.caretRangeFromPoint) {
    const r = d.caretRangeFromPoint(x, y);
    return r ? { node: r.startContainer, offset: r.startOffset } : null;
  }
  const p = d.caretPositionFromPoint?.(x, y);
  return p ? { node: p.offsetNode, offset: p.offset } : null;
}

function textNodes(root: Element): Text[] {
  const out: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n as Text);
  return out;
}

function charRect(node: Text, offset: number): DOMRect | null {
  const range = document.createRange();
  range.setStart(node, offset);
  range.setEnd(node, Math.min(node.length, offset + 1));
  const rects = range.getClientRects();
  return rects.length ? rects[0] : null;
}

/** The first non-space character of an answer found at the probe points, or null. */
export function probeReadingLine(scroller: HTMLElement): ReadingMark | null {
  const box = scroller.getBoundingClientRect();
  for (const dy of PROBE_DOWN) {
    for (const fx of PROBE_ACROSS) {
      const hit = caretAt(box.left + box.width * fx, box.top + dy);
      if (!hit || hit.node.nodeType !== Node.TEXT_NODE || !scroller.contains(hit.node)) continue;
      const message = hit.node.parentElement?.closest(ANSWER);
      if (!message) continue;
      const text = hit.node.textContent ?? "";
      let at = Math.min(hit.offset, Math.max(0, text.length - 1));
      while (at < text.length && /\s/.test(text[at])) at += 1;
      if (at >= text.length) continue;
      const rect = charRect(hit.node as Text, at);
      if (!rect) continue;
      let offset = at;
      for (const n of textNodes(message)) {
        if (n === hit.node) break;
        offset += n.length;
      }
      return { message, offset, top: rect.top - box.top };
    }
  }
  return null;
}

/** Scrolls so the marked character is back at its distance from the top; false when it is gone. */
export function restoreReadingLine(scroller: HTMLElement, mark: ReadingMark): boolean {
  if (!mark.message.isConnected) return false;
  let left = mark.offset;
  for (const n of textNodes(mark.message)) {
    if (left < n.length) {
      const rect = charRect(n, left);
      if (!rect) return false;
      scroller.scrollTop += rect.top - scroller.getBoundingClientRect().top - mark.top;
      return true;
    }
    left -= n.length;
  }
  return false;
}

/**
 * Watches an unpinned view: probes the reading line 180 ms after scrolling
 * stops, restores it after a width change, and offsets the scroll by the
 * height change of rows above the viewport. Returns the cleanup.
 */
export function keepReadingPlace(scroller: HTMLElement, content: HTMLElement, isPinned: () => boolean): () => void {
  if (typeof ResizeObserver === "undefined") return () => {};
  let mark: ReadingMark | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let width = scroller.clientWidth;
  const probe = () => {
    mark = isPinned() ? null : probeReadingLine(scroller);
  };
  const onScroll = () => {
    clearTimeout(timer);
    timer = setTimeout(probe, 180);
  };
  const heights = new WeakMap<Element, number>();
  const rows = new ResizeObserver((entries) => {
    if (!scroller.clientWidth) return;
    if (isPinned() || scroller.clientWidth !== width) {
      // A width change moves every row: the reading line answers for it.
      for (const e of entries) heights.set(e.target, (e.target as HTMLElement).offsetHeight);
      return;
    }
    const top = scroller.getBoundingClientRect().top;
    let shift = 0;
    for (const e of entries) {
      const el = e.target as HTMLElement;
      const h = el.offsetHeight;
      const before = heights.get(el);
      heights.set(el, h);
      if (before === undefined || before === h) continue;
      if (el.getBoundingClientRect().bottom <= top + 1) shift += h - before;
    }
    if (shift) scroller.scrollTop += shift;
  });
  const watchRows = () => {
    for (const row of content.querySelectorAll(":scope > [data-transcript-turn]")) {
      if (!heights.has(row)) {
        heights.set(row, (row as HTMLElement).offsetHeight);
        rows.observe(row);
      }
    }
  };
  const added = new MutationObserver(watchRows);
  added.observe(content, { childList: true });
  watchRows();
  const size = new ResizeObserver(() => {
    // No box (a hidden tab): the place is kept for when it shows again at its width.
    if (!scroller.clientWidth || scroller.clientWidth === width) return;
    width = scroller.clientWidth;
    if (!isPinned() && mark) restoreReadingLine(scroller, mark);
  });
  size.observe(scroller);
  scroller.addEventListener("scroll", onScroll, { passive: true });
  return () => {
    clearTimeout(timer);
    rows.disconnect();
    size.disconnect();
    added.disconnect();
    scroller.removeEventListener("scroll", onScroll);
  };
}
