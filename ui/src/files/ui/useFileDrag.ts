// The file drag hook: a press and a move of at least five pixels starts a
// drag of the element's path; a preview with the item's name follows the
// pointer, and the drag is announced on the window as
// "orvex:explorer-file-pointer-drag" events (move, drop, end).

import { useCallback, useEffect, useRef, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { beginGestureFeedback, CLICK_SWALLOW_MS, DRAG_THRESHOLD } from "../../lib/drag";

export const FILE_DRAG_EVENT = "orvex:explorer-file-pointer-drag";

export type FileDragDetail =
  | { type: "move" | "drop"; path: string; x: number; y: number }
  | { type: "end"; path: string };

const PREVIEW_OFFSET_X = 12;
const PREVIEW_OFFSET_Y = 13;
const PREVIEW_MARGIN = 8;

let dragRunning = false;

function announce(detail: FileDragDetail): void {
  window.dispatchEvent(new CustomEvent<FileDragDetail>(FILE_DRAG_EVENT, { detail }));
}

/** Listens to the window's file drag events. */
export function subscribeFileDrag(listener: (detail: FileDragDetail) => void): () => void {
  const handler = (event: Event) => listener((event as CustomEvent<FileDragDetail>).detail);
  window.addEventListener(FILE_DRAG_EVENT, handler);
  return () => window.removeEventListener(FILE_DRAG_EVENT, handler);
}

function makePreview(source: Element, name: string): HTMLElement {
  const preview = document.createElement("div");
  preview.className = "explorer-file-drag-preview";
  const image = source.querySelector("img");
  if (image?.src) {
    const thumb = document.createElement("img");
    thumb.src = image.src;
    thumb.width = 16;
    thumb.height = 16;
    thumb.style.objectFit = "cover";
    preview.appendChild(thumb);
  }
  const label = document.createElement("span");
  label.textContent = name;
  preview.appendChild(label);
  document.body.appendChild(preview);
  return preview;
}

function placePreview(preview: HTMLElement, x: number, y: number): void {
  const width = preview.offsetWidth;
  const height = preview.offsetHeight;
  const left = Math.max(PREVIEW_MARGIN, Math.min(x - PREVIEW_OFFSET_X, window.innerWidth - width - PREVIEW_MARGIN));
  const top = Math.max(PREVIEW_MARGIN, Math.min(y - PREVIEW_OFFSET_Y, window.innerHeight - height - PREVIEW_MARGIN));
  preview.style.transform = `translate(${left}px, ${top}px)`;
}

export interface FileDragOptions {
  path: string;
  name: string;
  disabled?: boolean;
}

/** Handlers for the draggable element: spread them on it. */
export function useFileDrag({ path, name, disabled = false }: FileDragOptions) {
  const stop = useRef<(() => void) | null>(null);
  const swallowUntil = useRef(0);
  useEffect(() => () => stop.current?.(), []);

  const onPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      if (disabled || event.button !== 0 || dragRunning) return;
      const element = event.currentTarget;
      const startX = event.clientX;
      const startY = event.clientY;
      let preview: HTMLElement | null = null;
      let release: (() => void) | null = null;

      const finish = (drop: { x: number; y: number } | null) => {
        window.removeEventListener("pointermove", onMove, true);
        window.removeEventListener("pointerup", onUp, true);
        window.removeEventListener("pointercancel", onCancel, true);
        window.removeEventListener("keydown", onKey, true);
        window.removeEventListener("blur", onCancel);
        stop.current = null;
        if (!preview) return;
        if (drop) announce({ type: "drop", path, x: drop.x, y: drop.y });
        announce({ type: "end", path });
        preview.remove();
        preview = null;
        release?.();
        document.documentElement.classList.remove("is-explorer-file-dragging");
        dragRunning = false;
        swallowUntil.current = Date.now() + CLICK_SWALLOW_MS;
      };
      const onMove = (move: PointerEvent) => {
        if (!preview) {
          if (Math.hypot(move.clientX - startX, move.clientY - startY) < DRAG_THRESHOLD || dragRunning) return;
          dragRunning = true;
          release = beginGestureFeedback(true);
          document.documentElement.classList.add("is-explorer-file-dragging");
          window.getSelection()?.removeAllRanges();
          preview = makePreview(element, name);
        }
        move.preventDefault();
        placePreview(preview, move.clientX, move.clientY);
        announce({ type: "move", path, x: move.clientX, y: move.clientY });
      };
      const onUp = (up: PointerEvent) => finish({ x: up.clientX, y: up.clientY });
      const onCancel = () => finish(null);
      const onKey = (key: KeyboardEvent) => {
        if (key.key !== "Escape" || !preview) return;
        key.preventDefault();
        key.stopPropagation();
        finish(null);
      };
      window.addEventListener("pointermove", onMove, true);
      window.addEventListener("pointerup", onUp, true);
      window.addEventListener("pointercancel", onCancel, true);
      window.addEventListener("keydown", onKey, true);
      window.addEventListener("blur", onCancel);
      stop.current = () => finish(null);
    },
    [disabled, path, name],
  );

  const onClickCapture = useCallback((event: ReactMouseEvent<HTMLElement>) => {
    if (Date.now() < swallowUntil.current) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, []);

  return { onPointerDown, onClickCapture };
}
