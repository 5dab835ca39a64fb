// Local images and videos that chat messages and documents link to: nothing
// loads until the placeholder nears the screen; videos stream through the
// media address (so their size is not bounded by the read limit), images are
// read whole and shown in a small frame with their copy and open buttons.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { allowVideoStream, readBinaryFile } from "../files";
import { isRemoteMediaPath, mediaTypeOf, videoTypeOf } from "./media";

export const LAZY_MARGIN_PX = 400;

/** True once the element has come within 400 pixels of the visible area. */
function useNearScreen<T extends Element>(): [React.RefObject<T | null>, boolean] {
  const ref = useRef<T>(null);
  const [near, setNear] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || near) return;
    if (typeof IntersectionObserver === "undefined") return setNear(true);
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), { rootMargin: `${LAZY_MARGIN_PX}px` });
    observer.observe(el);
    return () => observer.disconnect();
  }, [near]);
  return [ref, near];
}

async function copyImage(url: string, type: string): Promise<void> {
  let blob = await (await fetch(url)).blob();
  if (type !== "image/png") {
    const bitmap = await createImageBitmap(blob);
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext("2d")!.drawImage(bitmap, 0, 0);
    blob = await new Promise<Blob>((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("Copy failed"))), "image/png"));
  }
  await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
}

export interface LocalMediaPlayerProps {
  path: string;
  label?: string;
  onOpen?(): void;
  /** Shows the image full size (the chat's viewer); absent, a click opens the file. */
  onViewFullSize?(url: string): void;
  fallback: ReactNode;
}

type Shown = { kind: "waiting" } | { kind: "loading" } | { kind: "video"; url: string } | { kind: "image"; url: string; type: string } | { kind: "fallback" };

export function LocalMediaPlayer({ path, label, onOpen, onViewFullSize, fallback }: LocalMediaPlayerProps) {
  const [ref, near] = useNearScreen<HTMLSpanElement>();
  const [shown, setShown] = useState<Shown>({ kind: "waiting" });
  const [note, setNote] = useState<string | null>(null);

  useEffect(() => {
    if (!near) return;
    let live = true;
    let objectUrl: string | null = null;
    setShown({ kind: "loading" });
    const load = async () => {
      if (videoTypeOf(path) && !isRemoteMediaPath(path)) return { kind: "video" as const, url: await allowVideoStream(path) };
      const bytes = await readBinaryFile(path);
      const type = mediaTypeOf(path, bytes);
      if (!type) return { kind: "fallback" as const };
      objectUrl = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
      return type.startsWith("video/") ? { kind: "video" as const, url: objectUrl } : { kind: "image" as const, url: objectUrl, type };
    };
    load().then(
      (next) => live && setShown(next),
      () => live && setShown({ kind: "fallback" }),
    );
    return () => {
      live = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [near, path]);

  const flash = (text: string) => {
    setNote(text);
    setTimeout(() => setNote(null), 1500);
  };

  if (shown.kind === "fallback") return <>{fallback}</>;
  if (shown.kind === "video") {
    return (
      <span ref={ref} className="local-media" data-local-media={path}>
        <video src={shown.url} controls playsInline preload="metadata" aria-label={label} onError={() => setShown({ kind: "fallback" })} />
      </span>
    );
  }
  if (shown.kind === "image") {
    const image = shown;
    return (
      <span ref={ref} className="local-media local-media-image" data-local-media={path}>
        <button type="button" className="local-media-frame" title="View full size" onClick={() => (onViewFullSize ? onViewFullSize(image.url) : onOpen?.())}>
          <img src={image.url} alt={label ?? ""} onError={() => setShown({ kind: "fallback" })} />
        </button>
        <span className="local-media-actions">
          <button type="button" className="file-card-button" onClick={() => copyImage(image.url, image.type).then(() => flash("Copied"), () => flash("Copy failed"))}>
            {note ?? "Copy image"}
          </button>
          {onOpen && (
            <button type="button" className="file-card-button" onClick={onOpen}>
              Open file
            </button>
          )}
        </span>
      </span>
    );
  }
  return <span ref={ref} className="local-media local-media-placeholder" data-local-media={path} aria-busy={shown.kind === "loading"} />;
}
