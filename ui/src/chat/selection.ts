// Text selected inside one answer of a transcript, as the selection toolbar
// sees it: the trimmed text, where to anchor, and the answer's id. A
// selection across answers, or outside them, counts as none.

import { useCallback, useEffect, useRef, useState } from "react";

export const SELECTABLE_ATTR = "data-selectable-agent-response";

export interface TextSelection {
  text: string;
  rect: { left: number; top: number; width: number; height: number };
  responseId: string;
}

const selectableOf = (node: Node | null): HTMLElement | null => {
  const el = node instanceof Element ? node : node?.parentElement ?? null;
  return el?.closest<HTMLElement>(`[${SELECTABLE_ATTR}]`) ?? null;
};

/**
 * Reads a range inside `root`: a range that starts in an answer and runs past
 * it over white space only is clipped to the answer's end; both ends must lie
 * in the same answer.
 */
export function readSelection(range: Range | null, root: HTMLElement): TextSelection | null {
  if (!range || range.collapsed || !root.contains(range.commonAncestorContainer)) return null;
  const start = selectableOf(range.startContainer);
  if (!start || !root.contains(start)) return null;
  let r = range;
  if (!start.contains(range.endContainer)) {
    const beyond = range.cloneRange();
    beyond.setStartAfter(start);
    if (beyond.toString().trim() !== "") return null;
    r = range.cloneRange();
    r.setEndAfter(start.lastChild ?? start);
  }
  const end = selectableOf(r.endContainer) ?? (r.endContainer === start || start.contains(r.endContainer) ? start : null);
  if (!end || end.getAttribute(SELECTABLE_ATTR) !== start.getAttribute(SELECTABLE_ATTR)) return null;
  const text = r.toString().trim();
  if (!text) return null;
  const rects = typeof r.getClientRects === "function" ? [...r.getClientRects()] : [];
  const first = rects.find((x) => x.width > 0 || x.height > 0) ?? (typeof r.getBoundingClientRect === "function" ? r.getBoundingClientRect() : null);
  const rect = first ? { left: first.left, top: first.top, width: first.width, height: first.height } : { left: 0, top: 0, width: 0, height: 0 };
  return { text, rect, responseId: start.getAttribute(SELECTABLE_ATTR) ?? "" };
}

/** The current selection inside `root`, re-read as the user selects; waits for the pointer's release when it was pressed inside an answer. */
export function useTextSelection(root: HTMLElement | null, enabled: boolean): { selection: TextSelection | null; dismiss: (clear?: boolean) => void } {
  const [selection, setSelection] = useState<TextSelection | null>(null);
  const pressed = useRef(false);
  const read = useCallback(() => {
    if (!root) return setSelection(null);
    const s = window.getSelection();
    setSelection(readSelection(s && s.rangeCount ? s.getRangeAt(0) : null, root));
  }, [root]);
  useEffect(() => {
    if (!root || !enabled) {
      setSelection(null);
      return;
    }
    const onChange = () => {
      if (!pressed.current) read();
    };
    const onDown = (e: PointerEvent) => {
      pressed.current = !!selectableOf(e.target as Node);
    };
    const onUp = () => {
      if (!pressed.current) return;
      pressed.current = false;
      requestAnimationFrame(read);
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (e.key === "Shift" || (e.shiftKey && e.key.startsWith("Arrow"))) read();
    };
    document.addEventListener("selectionchange", onChange);
    root.addEventListener("pointerdown", onDown);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("keyup", onKeyUp);
    return () => {
      document.removeEventListener("selectionchange", onChange);
      root.removeEventListener("pointerdown", onDown);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("keyup", onKeyUp);
    };
  }, [root, enabled, read]);
  const dismiss = useCallback((clear = false) => {
    if (clear) window.getSelection()?.removeAllRanges();
    setSelection(null);
  }, []);
  return { selection, dismiss };
}
