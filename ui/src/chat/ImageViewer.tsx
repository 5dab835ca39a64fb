// The full-screen image viewer: the image fitted to the window, zoomed with
// Ctrl+wheel, double-click, the zoom keys or a trackpad pinch, panned by
// dragging or the wheel while zoomed; Escape or the backdrop closes it.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { X } from "../lib/icons";
import { StackLayer } from "../lib/popover/layers";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { clampZoom, DOUBLE_CLICK_SCALE, IDENTITY, openViewer, STEP, wheelFactor, zoomAt, type Zoom } from "./imageZoom";

export interface ImageViewerProps {
  src: string;
  alt?: string;
  onClose: () => void;
}

const isZoomIn = (e: KeyboardEvent) => (e.ctrlKey || e.metaKey) && (e.key === "+" || e.key === "=" || e.code === "NumpadAdd");
const isZoomOut = (e: KeyboardEvent) => (e.ctrlKey || e.metaKey) && (e.key === "-" || e.key === "_" || e.code === "NumpadSubtract");
const isReset = (e: KeyboardEvent) => (e.ctrlKey || e.metaKey) && e.key === "0";

export function ImageViewer({ src, alt = "", onClose }: ImageViewerProps) {
  const box = useRef<HTMLDivElement>(null);
  const img = useRef<HTMLImageElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const [zoom, setZoom] = useState<Zoom>(IDENTITY);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  const pointer = useRef({ x: 0, y: 0 });
  const drag = useRef<{ id: number; x: number; y: number; start: Zoom } | null>(null);

  const sizes = () => {
    const b = box.current!.getBoundingClientRect();
    const i = img.current!;
    return { image: { width: i.offsetWidth, height: i.offsetHeight }, box: { width: b.width, height: b.height }, rect: b };
  };
  /** A client point relative to the box's centre. */
  const centred = (x: number, y: number) => {
    const r = box.current!.getBoundingClientRect();
    return { x: x - r.left - r.width / 2, y: y - r.top - r.height / 2 };
  };
  const zoomTo = (scale: number, at = { x: 0, y: 0 }) => {
    if (!box.current || !img.current) return;
    const { image, box: b } = sizes();
    setZoom((z) => zoomAt(z, scale, at, image, b));
  };

  // Focus moves in and returns where it was; the trackpad's pinches reach the newest viewer.
  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    closeButton.current?.focus();
    const release = openViewer((value) => zoomTo(zoomRef.current.scale * (1 + value), centred(pointer.current.x, pointer.current.y)));
    return () => {
      release();
      before?.focus?.();
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isZoomIn(e)) {
        e.preventDefault();
        zoomTo(zoomRef.current.scale * STEP);
      } else if (isZoomOut(e)) {
        e.preventDefault();
        zoomTo(zoomRef.current.scale / STEP);
      } else if (isReset(e)) {
        e.preventDefault();
        setZoom(IDENTITY);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  const backdrop = useRef<HTMLDivElement>(null);
  useEscapeLayer(backdrop, () => onClose());

  // Wheel: Ctrl or Meta zooms at the pointer; alone it pans while zoomed.
  useEffect(() => {
    const el = box.current!;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      if (e.ctrlKey || e.metaKey) {
        zoomTo(zoomRef.current.scale * wheelFactor(e.deltaY, e.deltaMode), centred(e.clientX, e.clientY));
      } else if (zoomRef.current.scale > 1) {
        const { image, box: b } = sizes();
        const unit = e.deltaMode === 1 ? 16 : 1;
        setZoom((z) => clampZoom({ ...z, x: z.x - e.deltaX * unit, y: z.y - e.deltaY * unit }, image, b));
      }
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  return createPortal(
    <div
      ref={backdrop}
      role="dialog"
      aria-modal="true"
      aria-label={`Image preview: ${alt}`}
      data-image-zoom
      className="fixed inset-0 flex items-center justify-center bg-black/85"
      style={{ zIndex: StackLayer.dialog }}
      onPointerMove={(e) => (pointer.current = { x: e.clientX, y: e.clientY })}
    >
      <div
        ref={box}
        className="absolute inset-0 flex items-center justify-center overflow-hidden"
        style={{ cursor: zoom.scale > 1 ? (drag.current ? "grabbing" : "grab") : "default" }}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          if (e.target === box.current) return; // the backdrop closes on click
          if (zoom.scale <= 1) return;
          drag.current = { id: e.pointerId, x: e.clientX, y: e.clientY, start: zoom };
          e.currentTarget.setPointerCapture(e.pointerId);
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d || d.id !== e.pointerId) return;
          const { image, box: b } = sizes();
          setZoom(clampZoom({ ...d.start, x: d.start.x + e.clientX - d.x, y: d.start.y + e.clientY - d.y }, image, b));
        }}
        onPointerUp={() => (drag.current = null)}
        onClick={(e) => {
          if (e.target === box.current) onClose();
        }}
        onDoubleClick={(e) => {
          if (e.target !== img.current) return;
          if (zoom.scale > 1) setZoom(IDENTITY);
          else zoomTo(DOUBLE_CLICK_SCALE, centred(e.clientX, e.clientY));
        }}
      >
        <img
          ref={img}
          src={src}
          alt={alt}
          draggable={false}
          className="max-h-full max-w-full select-none object-contain"
          style={{ transform: `translate(${zoom.x}px, ${zoom.y}px) scale(${zoom.scale})`, transition: drag.current ? "none" : "transform 80ms ease-out" }}
        />
      </div>
      <button
        ref={closeButton}
        type="button"
        aria-label="Close image preview"
        title="Close"
        className="absolute right-4 top-4 rounded-full bg-black/50 p-1.5 text-white opacity-80 hover:opacity-100"
        onClick={onClose}
      >
        <X size={16} />
      </button>
    </div>,
    document.body,
  );
}
