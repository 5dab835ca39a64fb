// The media pane: an image or a video of a project in a workspace tab, read
// whole through the file API, with the image viewer's zoom and the video
// player that pauses while the pane is hidden.

import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { ContextMenu, copyFileToClipboard, FileIcon, openPathWithDefaultApp, readBinaryFile, revealPath, watchFileChanges } from "../files";
import { relativePath } from "../lib/paths";
import { isRemoteMediaPath, mediaTypeOf, videoTypeOf } from "./media";
import { baseNameOf, extensionOf, sizeText } from "./text";

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 16;
export const ZOOM_STEP = 1.5;
export type Zoom = "fit" | number;

export const clampZoom = (scale: number): number => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, scale));

/** The wheel's zoom factor: e to the power −0.01 × delta, a line counting 16. */
export const wheelFactor = (deltaY: number, deltaMode: number): number => Math.exp(-0.01 * (deltaMode === 1 ? deltaY * 16 : deltaY));

type Loaded = { kind: "loading" } | { kind: "error"; message: string } | { kind: "unsupported"; size: number } | { kind: "media"; url: string; type: string; size: number };

const ignore = (p: Promise<unknown>) => void p.catch(() => undefined);

function copyPathText(path: string): void {
  ignore(navigator.clipboard.writeText(path));
}

function FileCard({ path, cwd, title, detail, children }: { path: string; cwd?: string | null; title: string; detail: ReactNode; children?: ReactNode }) {
  return (
    <div className="file-card" role="alert">
      <FileIcon name={baseNameOf(path)} size={32} />
      <div className="file-card-title">{title}</div>
      <div className="file-card-detail">{detail}</div>
      <div className="file-card-path">{cwd ? relativePath(path, cwd) : path}</div>
      <div className="file-card-actions">
        {children}
        {!isRemoteMediaPath(path) && (
          <button type="button" className="file-card-button" onClick={() => ignore(revealPath(path))}>
            Reveal
          </button>
        )}
        <button type="button" className="file-card-button" onClick={() => copyPathText(path)}>
          Copy path
        </button>
      </div>
    </div>
  );
}

export interface MediaPaneProps {
  path: string;
  cwd?: string | null;
  visible?: boolean;
}

export function MediaPane({ path, cwd, visible = true }: MediaPaneProps) {
  const name = baseNameOf(path);
  const [reloads, setReloads] = useState(0);
  const [loaded, setLoaded] = useState<Loaded>({ kind: "loading" });

  useEffect(() => {
    let live = true;
    let url: string | null = null;
    setLoaded({ kind: "loading" });
    readBinaryFile(path).then(
      (bytes) => {
        if (!live) return;
        const type = mediaTypeOf(path, bytes);
        if (!type) return setLoaded({ kind: "unsupported", size: bytes.byteLength });
        url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
        setLoaded({ kind: "media", url, type, size: bytes.byteLength });
      },
      (error) => live && setLoaded({ kind: "error", message: error instanceof Error ? error.message : String(error) }),
    );
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [path, reloads]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let first = true;
    const stop = watchFileChanges(path, () => {
      if (first) return void (first = false);
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => setReloads((n) => n + 1), 50);
    });
    return () => {
      stop();
      if (timer) clearTimeout(timer);
    };
  }, [path]);

  const retry = (
    <button type="button" className="file-card-button" onClick={() => setReloads((n) => n + 1)}>
      Retry
    </button>
  );
  const openOutside = videoTypeOf(path) && !isRemoteMediaPath(path) && (
    <button type="button" className="file-card-button" onClick={() => ignore(openPathWithDefaultApp(path))}>
      Open externally
    </button>
  );

  let body: ReactNode;
  if (loaded.kind === "loading") body = <div className="file-editor-state">Opening {name}…</div>;
  else if (loaded.kind === "error")
    body = (
      <FileCard path={path} cwd={cwd} title={`Couldn’t open ${name}`} detail={loaded.message}>
        {retry}
        {openOutside}
      </FileCard>
    );
  else if (loaded.kind === "unsupported") body = <FileCard path={path} cwd={cwd} title={name} detail={`${sizeText(loaded.size)} · not a readable image`} />;
  else if (loaded.type.startsWith("video/"))
    body = <VideoPlayer key={loaded.url} path={path} cwd={cwd} url={loaded.url} size={loaded.size} visible={visible} onRetry={() => setReloads((n) => n + 1)} />;
  else body = <ImageViewer key={loaded.url} path={path} url={loaded.url} type={loaded.type} size={loaded.size} />;
  return (
    <div className="media-pane" data-media-pane={path} data-media-state={loaded.kind}>
      {body}
    </div>
  );
}

function VideoPlayer({ path, cwd, url, size, visible, onRetry }: { path: string; cwd?: string | null; url: string; size: number; visible: boolean; onRetry(): void }) {
  const video = useRef<HTMLVideoElement>(null);
  const [meta, setMeta] = useState<{ width: number; height: number; duration: number } | null>(null);
  const [failed, setFailed] = useState(false);
  const shown = useRef(visible);
  shown.current = visible;

  useEffect(() => {
    const el = video.current;
    if (!el) return;
    const hold = () => {
      if (!shown.current || document.hidden) el.pause();
    };
    hold();
    el.addEventListener("play", hold);
    document.addEventListener("visibilitychange", hold);
    return () => {
      el.removeEventListener("play", hold);
      document.removeEventListener("visibilitychange", hold);
    };
  }, [visible]);

  useEffect(() => {
    const el = video.current;
    return () => {
      if (!el) return;
      el.pause();
      queueMicrotask(() => {
        el.removeAttribute("src");
        el.load();
      });
    };
  }, []);

  if (failed) {
    return (
      <FileCard path={path} cwd={cwd} title={`Couldn’t play ${baseNameOf(path)}`} detail="This video’s format or codec is unsupported, or the file is damaged.">
        <button type="button" className="file-card-button" onClick={onRetry}>
          Retry
        </button>
        {!isRemoteMediaPath(path) && (
          <button type="button" className="file-card-button" onClick={() => ignore(openPathWithDefaultApp(path))}>
            Open externally
          </button>
        )}
      </FileCard>
    );
  }
  const minutes = meta ? `${Math.floor(meta.duration / 60)}:${String(Math.floor(meta.duration % 60)).padStart(2, "0")}` : "";
  return (
    <div className="media-viewer">
      <div className="media-stage">
        <video
          ref={video}
          src={url}
          controls
          playsInline
          preload="metadata"
          onLoadedMetadata={(e) => setMeta({ width: e.currentTarget.videoWidth, height: e.currentTarget.videoHeight, duration: e.currentTarget.duration })}
          onError={() => setFailed(true)}
        />
      </div>
      <div className="media-footer">
        <span>{meta ? `${meta.width} × ${meta.height}` : "—"}</span>
        {minutes && <span>{minutes}</span>}
        <span>{sizeText(size)}</span>
        <span>{extensionOf(path).slice(1).toUpperCase()}</span>
      </div>
    </div>
  );
}

function ImageViewer({ path, url, type, size }: { path: string; url: string; type: string; size: number }) {
  const stage = useRef<HTMLDivElement>(null);
  const img = useRef<HTMLImageElement>(null);
  const [zoom, setZoom] = useState<Zoom>("fit");
  const [natural, setNatural] = useState<{ width: number; height: number } | null>(null);
  const [copied, setCopied] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const copyOriginal = () => copyFileToClipboard(path).then(() => (setCopied(true), setTimeout(() => setCopied(false), 1500)), () => undefined);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  /** The scale the image shows at now ("fit" measured). */
  const currentScale = useCallback((): number => {
    const z = zoomRef.current;
    if (z !== "fit") return z;
    const el = img.current;
    return el && natural ? el.getBoundingClientRect().width / natural.width : 1;
  }, [natural]);

  /** Zooms to `scale`, keeping the image point under the anchor (client coordinates) in place. */
  const zoomAround = useCallback(
    (scale: number, clientX?: number, clientY?: number) => {
      const box = stage.current;
      const el = img.current;
      if (!box || !el) return;
      const next = clampZoom(scale);
      const before = el.getBoundingClientRect();
      const stageBox = box.getBoundingClientRect();
      const ax = clientX ?? stageBox.left + stageBox.width / 2;
      const ay = clientY ?? stageBox.top + stageBox.height / 2;
      const fx = (ax - before.left) / Math.max(1, before.width);
      const fy = (ay - before.top) / Math.max(1, before.height);
      setZoom(next);
      requestAnimationFrame(() => {
        const after = el.getBoundingClientRect();
        box.scrollLeft += after.left + fx * after.width - ax;
        box.scrollTop += after.top + fy * after.height - ay;
      });
    },
    [],
  );

  useEffect(() => {
    const box = stage.current;
    if (!box) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      zoomAround(currentScale() * wheelFactor(e.deltaY, e.deltaMode), e.clientX, e.clientY);
    };
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || !box.matches(":hover")) return;
      if (e.key === "=" || e.key === "+") zoomAround(currentScale() * ZOOM_STEP);
      else if (e.key === "-") zoomAround(currentScale() / ZOOM_STEP);
      else if (e.key === "0") setZoom("fit");
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    box.addEventListener("wheel", onWheel, { passive: false });
    window.addEventListener("keydown", onKey, true);
    return () => {
      box.removeEventListener("wheel", onWheel);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [zoomAround, currentScale]);

  const style = zoom === "fit" || !natural ? undefined : { width: natural.width * zoom, height: natural.height * zoom, maxWidth: "none", maxHeight: "none" };
  return (
    <div
      className="media-viewer"
      onContextMenu={(e) => {
        e.preventDefault();
        setMenu({ x: e.clientX, y: e.clientY });
      }}
    >
      <div ref={stage} className="media-stage media-checkerboard" data-zoom={zoom === "fit" ? "fit" : String(zoom)}>
        <img
          ref={img}
          src={url}
          alt={baseNameOf(path)}
          style={style}
          data-fit={zoom === "fit" || undefined}
          onLoad={(e) => setNatural({ width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight })}
          onClick={(e) => (zoom === "fit" ? zoomAround(1, e.clientX, e.clientY) : setZoom("fit"))}
        />
      </div>
      <div className="media-footer">
        <span>{natural ? `${natural.width} × ${natural.height}` : "—"}</span>
        <span>{sizeText(size)}</span>
        <span>{type.split("/")[1].replace(/^x-/, "").replace("+xml", "").toUpperCase()}</span>
        <span className="media-footer-spacer" />
        <button type="button" className="file-card-button" onClick={() => void copyOriginal()}>
          {copied ? "Copied" : "Copy original file"}
        </button>
        <button type="button" className="file-card-button" aria-label="Zoom out" title="Zoom out" onClick={() => zoomAround(currentScale() / ZOOM_STEP)}>
          −
        </button>
        <button type="button" className="file-card-button" title="Fit to window" data-zoom-label onClick={() => setZoom("fit")}>
          {zoom === "fit" ? "Fit" : `${Math.round(zoom * 100)}%`}
        </button>
        <button type="button" className="file-card-button" aria-label="Zoom in" title="Zoom in" onClick={() => zoomAround(currentScale() * ZOOM_STEP)}>
          +
        </button>
      </div>
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          items={[{ kind: "item", id: "copy-original", label: "Copy Original File" }]}
          ariaLabel="Image actions"
          onPick={() => {
            setMenu(null);
            void copyOriginal();
          }}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}
