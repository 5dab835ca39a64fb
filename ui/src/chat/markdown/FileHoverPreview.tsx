// The hover preview of a file chip that names an image: the image, read on
// the first hover, in a small card below the chip.

import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { imagePreviewUrl } from "../../attachments";
import { Popover } from "../../lib/popover";

const OPEN_DELAY_MS = 350;
const CLOSE_DELAY_MS = 180;
const PREVIEW_WIDTH = 272;

export interface HoverPreview {
  onPointerEnter(e: React.PointerEvent): void;
  onPointerLeave(): void;
  view: ReactNode;
}

/** Hover handlers for the element and the card they open; inert without a path. */
export function useImageHoverPreview(anchor: RefObject<HTMLElement | null>, path: string | null): HoverPreview {
  const [url, setUrl] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const leave = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
  };
  const enter = (e: React.PointerEvent) => {
    if (!path || e.pointerType === "touch") return;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      void imagePreviewUrl(path).then((u) => {
        setUrl(u ?? null);
        setOpen(!!u);
      });
    }, OPEN_DELAY_MS);
  };
  const view =
    open && url && path ? (
      <Popover anchor={anchor} side="bottom" align="start" width={PREVIEW_WIDTH} onDismiss={() => setOpen(false)}>
        <div className="markdown-file-preview" aria-label={`Preview of ${path}`} data-file-preview={path} onPointerEnter={() => clearTimeout(timer.current)} onPointerLeave={leave}>
          <img src={url} alt="" draggable={false} />
        </div>
      </Popover>
    ) : null;
  return { onPointerEnter: enter, onPointerLeave: leave, view };
}
