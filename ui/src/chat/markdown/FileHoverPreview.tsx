// The hover card of a link to a local image file: opened on hover, it reads
// the file's bytes, shows the image in a 16:9 box through an object URL of
// its own and releases that URL when it closes.

import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { readImageObjectUrl } from "../../attachments";
import { Popover } from "../../lib/popover";

const OPEN_DELAY_MS = 350;
const CLOSE_DELAY_MS = 180;
const PREVIEW_WIDTH = 272;

export const IMAGE_PREVIEW_FAILED = "Can't preview this image";

export interface HoverPreview {
  onPointerEnter(e: React.PointerEvent): void;
  onPointerLeave(): void;
  view: ReactNode;
}

type Shown = { state: "loading" } | { state: "ready"; url: string } | { state: "failed" };

export interface ImageFileHoverCardProps {
  anchor: RefObject<HTMLElement | null>;
  path: string;
  onPointerEnter(): void;
  onPointerLeave(): void;
  onDismiss(): void;
}

export function ImageFileHoverCard({ anchor, path, onPointerEnter, onPointerLeave, onDismiss }: ImageFileHoverCardProps) {
  const [shown, setShown] = useState<Shown>({ state: "loading" });
  useEffect(() => {
    let live = true;
    let url: string | undefined;
    setShown({ state: "loading" });
    void readImageObjectUrl(path).then((read) => {
      if (!live) {
        if (read) URL.revokeObjectURL(read);
        return;
      }
      url = read;
      setShown(read ? { state: "ready", url: read } : { state: "failed" });
    });
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [path]);
  return (
    <Popover anchor={anchor} side="bottom" align="start" width={PREVIEW_WIDTH} onDismiss={onDismiss}>
      <div className="markdown-file-preview" aria-label={`Preview of ${path}`} data-file-preview={path} data-preview-state={shown.state} onPointerEnter={onPointerEnter} onPointerLeave={onPointerLeave}>
        {shown.state === "loading" ? (
          <div className="markdown-file-preview-box markdown-file-preview-loading" role="status" aria-label="Loading image preview" />
        ) : shown.state === "ready" ? (
          <div className="markdown-file-preview-box">
            <img src={shown.url} alt="" draggable={false} />
          </div>
        ) : (
          <div className="markdown-file-preview-failed">{IMAGE_PREVIEW_FAILED}</div>
        )}
      </div>
    </Popover>
  );
}

/** Hover handlers for the element and the card they open; inert without a path. */
export function useImageHoverPreview(anchor: RefObject<HTMLElement | null>, path: string | null): HoverPreview {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => setOpen(false), [path]);
  const leave = () => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
  };
  const enter = (e: React.PointerEvent) => {
    if (!path || e.pointerType === "touch") return;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(true), OPEN_DELAY_MS);
  };
  const view =
    open && path ? <ImageFileHoverCard anchor={anchor} path={path} onPointerEnter={() => clearTimeout(timer.current)} onPointerLeave={leave} onDismiss={() => setOpen(false)} /> : null;
  return { onPointerEnter: enter, onPointerLeave: leave, view };
}
