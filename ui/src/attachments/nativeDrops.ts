// Files dropped from the desktop, as the window reports them with their
// paths (the page's own drop event carries only their contents). The page's
// drop that follows the same drop within 250 ms is not taken a second time.

import { hasBridge, listen } from "../bridge/core";

export const NATIVE_DROP_EVENT = "orvex://drag-drop";
const SAME_DROP_MS = 250;

export interface NativeFileDrop {
  type: "over" | "leave" | "drop";
  paths: string[];
  /** Position in the page's pixels. */
  x: number;
  y: number;
}

let lastDropAt = -Infinity;

function parseDrop(payload: unknown): NativeFileDrop | null {
  const raw = typeof payload === "string" ? safeJson(payload) : payload;
  if (!raw || typeof raw !== "object") return null;
  const { type, paths, x, y } = raw as Record<string, unknown>;
  if (type !== "over" && type !== "leave" && type !== "drop") return null;
  const list = Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string" && p.trim() !== "") : [];
  return { type, paths: list, x: Number(x) || 0, y: Number(y) || 0 };
}

function safeJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** Follows the window's file drags; the drop time is kept before the handlers run. */
export function subscribeNativeFileDrops(handler: (drop: NativeFileDrop) => void): () => void {
  if (!hasBridge()) return () => undefined;
  return listen(NATIVE_DROP_EVENT, (payload) => {
    const drop = parseDrop(payload);
    if (!drop) return;
    if (drop.type === "drop") lastDropAt = performance.now();
    handler(drop);
  });
}

/** The window a drop position is read against: its screen scale and its size in the page's pixels. */
export interface DropView {
  scale: number;
  width: number;
  height: number;
}

const currentView = (): DropView => ({ scale: window.devicePixelRatio || 1, width: window.innerWidth, height: window.innerHeight });

/**
 * A drop position in the page's pixels. The window reports page pixels; a
 * position that lies outside the window while the screen scale is not 1 came
 * in device pixels and is divided by the scale.
 */
export function dropPointInPage(x: number, y: number, view: DropView = currentView()): { x: number; y: number } {
  const outside = x < 0 || y < 0 || x > view.width || y > view.height;
  if (!outside || !(view.scale > 0) || view.scale === 1) return { x, y };
  return { x: x / view.scale, y: y / view.scale };
}

/** True for the page's drop event of a drop the window already reported. */
export const droppedNatively = (): boolean => performance.now() - lastDropAt < SAME_DROP_MS;
