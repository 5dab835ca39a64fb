// A chat message's image of the project, named by its path: read through
// the core only when it lies inside the session's local project folder, and
// shown from the page's project image cache; anything else, or any failure,
// shows a fallback that opens the file.

import { useEffect, useState } from "react";
import { isPathWithin, joinPath, REMOTE_PATH_PREFIX } from "../lib/paths";
import { projectImagePreviewUrl } from "./model";

export interface ProjectImageProps {
  /** The image reference as the message wrote it: a full path, "~/…", or relative to the project. */
  source: string;
  cwd: string | undefined;
  alt?: string;
  onOpenFile?(path: string): void;
  /** Shows the loaded image full size. */
  onView?(url: string, alt: string): void;
  /** The context menu of the shown image (its path). */
  onMenu?(event: React.MouseEvent, path: string): void;
}

/** The full path of a project image reference, or none for remote or blank folders. */
export function projectImagePath(source: string, cwd: string | undefined): string | null {
  if (!cwd || !cwd.trim() || cwd.startsWith(REMOTE_PATH_PREFIX) || source.startsWith(REMOTE_PATH_PREFIX)) return null;
  let path = source.startsWith("file://") ? decodeURIComponent(source.slice("file://".length)) : source;
  if (!path.startsWith("/") && !path.startsWith("~")) path = joinPath(cwd, path);
  return isPathWithin(path, cwd) ? path : null;
}

export function ProjectImage({ source, cwd, alt, onOpenFile, onView, onMenu }: ProjectImageProps) {
  const path = projectImagePath(source, cwd);
  const [url, setUrl] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    if (!path || !cwd) return setUrl(null);
    let live = true;
    void projectImagePreviewUrl(path, cwd).then((u) => live && setUrl(u ?? null));
    return () => {
      live = false;
    };
  }, [path, cwd]);
  const name = alt || source.split("/").pop() || "Image";
  // Outside the project (or without a local one) nothing is read: the alt text alone.
  if (!path) {
    return (
      <span className="markdown-blocked-image" data-blocked-image-source={source}>
        {alt}
      </span>
    );
  }
  if (url) {
    const image = <img src={url} alt={alt ?? ""} loading="lazy" draggable={false} className="project-image" data-project-image={path} onError={() => setUrl(null)} onContextMenu={onMenu ? (e) => onMenu(e, path) : undefined} />;
    if (!onView) return image;
    return (
      <button type="button" className="project-image-view" aria-label={`View ${name}`} onClick={() => onView(url, alt ?? name)}>
        {image}
      </button>
    );
  }
  return (
    <span className="markdown-blocked-image project-image-fallback" data-blocked-image-source={source}>
      {name}
      {onOpenFile && (
        <button type="button" className="project-image-open" aria-label={`Open ${name}`} onClick={() => onOpenFile(path)}>
          Open file
        </button>
      )}
    </span>
  );
}
