// The image viewer's zoom and pan: scale 1 to 8 about a fixed point, the
// offset clamped so the image never leaves a gap at an edge, and the core's
// trackpad zoom switched on while at least one viewer is open.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";

export const MIN_SCALE = 1;
export const MAX_SCALE = 8;
export const STEP = 1.25;
export const DOUBLE_CLICK_SCALE = 2.5;

export interface Zoom {
  scale: number;
  x: number;
  y: number;
}

export const IDENTITY: Zoom = { scale: 1, x: 0, y: 0 };

export interface Size {
  width: number;
  height: number;
}

/** The offset clamped so that the scaled image (centred in the box) covers what it can of the box. */
export function clampZoom(z: Zoom, image: Size, box: Size): Zoom {
  const limit = (img: number, view: number) => Math.max(0, (img * z.scale - view) / 2);
  const lx = limit(image.width, box.width);
  const ly = limit(image.height, box.height);
  return { scale: z.scale, x: Math.min(lx, Math.max(-lx, z.x)), y: Math.min(ly, Math.max(-ly, z.y)) };
}

/**
 * Zooms to `scale` keeping the point `at` (relative to the box's centre)
 * fixed on screen.
 */
export function zoomAt(z: Zoom, scale: number, at: { x: number; y: number }, image: Size, box: Size): Zoom {
  const next = Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
  if (next === MIN_SCALE) return { ...IDENTITY };
  const k = next / z.scale;
  return clampZoom({ scale: next, x: at.x - (at.x - z.x) * k, y: at.y - (at.y - z.y) * k }, image, box);
}

/** The scale factor of a wheel turn with Ctrl or Meta (line deltas count 16 px). */
export const wheelFactor = (deltaY: number, deltaMode: number) => Math.exp(-0.01 * (deltaMode === 1 ? deltaY * 16 : deltaY));

// ---- trackpad zoom -----------------------------------------------------------------------

type Magnify = (factor: number) => void;
const viewers: Magnify[] = [];
let unlisten: (() => void) | null = null;

/** Registers an open viewer; the newest one takes the trackpad's pinches. Returns its release. */
export function openViewer(onMagnify: Magnify): () => void {
  viewers.push(onMagnify);
  if (viewers.length === 1) {
    void call("set_trackpad_zoom_enabled", { enabled: true }).catch(() => {});
    try {
      unlisten = listen<number | { value?: number }>("trackpad_magnify", (payload) => {
        const value = typeof payload === "number" ? payload : Number(payload?.value);
        if (Number.isFinite(value)) viewers[viewers.length - 1]?.(value);
      });
    } catch {
      unlisten = null;
    }
  }
  return () => {
    const i = viewers.lastIndexOf(onMagnify);
    if (i >= 0) viewers.splice(i, 1);
    if (viewers.length === 0) {
      void call("set_trackpad_zoom_enabled", { enabled: false }).catch(() => {});
      unlisten?.();
      unlisten = null;
    }
  };
}
