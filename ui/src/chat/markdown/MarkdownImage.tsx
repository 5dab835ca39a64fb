// Images of rendered markdown that come from files: project images (by path
// or by the project-image address), note assets, and the images a previewed
// document names relative to itself. Nothing outside the project is read;
// whatever cannot be shown leaves its alt text.

import { createContext, useContext, useEffect, useState, type MouseEvent, type ReactNode } from "react";
import { documentImagePreviewUrl, ProjectImage } from "../../attachments";
import { resolveImageReference, resolveLinkPath } from "../../lib/paths";
import { ImageViewer } from "../ImageViewer";
import { PROJECT_IMAGE_PROTOCOL } from "./rehype";
import { isNoteAsset, noteImageUrl } from "./noteImages";

/** Set when the text is a markdown file on disk: its images resolve against it, kept inside the root. */
export interface DocumentImages {
  documentPath: string;
  root: string;
}

export const DocumentImagesContext = createContext<DocumentImages | null>(null);

const PROJECT_IMAGE_PREFIX = `${PROJECT_IMAGE_PROTOCOL}:`;

/** The path a project-image address names, or null when it does not decode. */
export function projectImageAddressPath(source: string): string | null {
  if (!source.startsWith(PROJECT_IMAGE_PREFIX)) return null;
  try {
    return decodeURIComponent(source.slice(PROJECT_IMAGE_PREFIX.length)) || null;
  } catch {
    return null;
  }
}

/** The alt text in place of an image that is not loaded; nothing without one. */
export function BlockedImage({ alt, source, title }: { alt?: string; source?: string; title?: string }) {
  if (!alt) return null;
  return (
    <span className="markdown-blocked-image" data-blocked-image-source={source ?? ""} title={title}>
      {alt}
    </span>
  );
}

function NoteImage({ asset, alt }: { asset: string; alt?: string }) {
  const [url, setUrl] = useState<string | undefined>(undefined);
  useEffect(() => {
    let live = true;
    noteImageUrl(asset).then(
      (u) => live && setUrl(u),
      () => live && setUrl(undefined),
    );
    return () => {
      live = false;
    };
  }, [asset]);
  return <img src={url} alt={alt ?? ""} data-note-image={asset} />;
}

function DocumentImage({ source, alt, title, document }: { source: string; alt?: string; title?: string; document: DocumentImages }) {
  const image = resolveImageReference(source, document.documentPath, document.root);
  const [url, setUrl] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    if (!image) return setUrl(null);
    let live = true;
    void documentImagePreviewUrl(document.root, image.relative).then((u) => live && setUrl(u ?? null));
    return () => {
      live = false;
    };
  }, [image?.relative, document.root]); // eslint-disable-line react-hooks/exhaustive-deps
  if (!url) return <BlockedImage alt={alt} source={source} title={title} />;
  return <img src={url} alt={alt ?? ""} title={title} data-document-image={image?.relative} onError={() => setUrl(null)} />;
}

/** A project image that opens the full-screen viewer when clicked. */
function ViewableProjectImage(props: { path: string; cwd?: string; alt?: string; onOpenFile?: (path: string) => void; onMenu?: (event: MouseEvent, path: string) => void }) {
  const [viewing, setViewing] = useState<{ url: string; alt: string } | null>(null);
  return (
    <>
      <ProjectImage source={props.path} cwd={props.cwd} alt={props.alt} onOpenFile={props.onOpenFile} onView={(url, alt) => setViewing({ url, alt })} onMenu={props.onMenu} />
      {viewing && <ImageViewer src={viewing.url} alt={viewing.alt} onClose={() => setViewing(null)} />}
    </>
  );
}

export interface FileImageProps {
  source: string;
  alt?: string;
  title?: string;
  cwd?: string;
  onOpenFile?: (path: string) => void;
  /** Opens the file menu of a shown project image. */
  onMenu?: (event: MouseEvent, path: string) => void;
}

/** A reference to an image file on this machine: a path or a file address, not a web or data address. */
export function isLocalImageReference(source: string): boolean {
  if (!source || source.startsWith("data:") || source.startsWith(PROJECT_IMAGE_PREFIX) || isNoteAsset(source)) return false;
  return source.startsWith("file://") || !/^[a-z][a-z0-9+.-]*:/i.test(source);
}

/** The file of this machine an image source names (a project-image address, a path or a file address), or null. */
export function localImagePath(source: string, cwd: string | undefined): string | null {
  if (source.startsWith(PROJECT_IMAGE_PREFIX)) return projectImageAddressPath(source);
  return isLocalImageReference(source) ? resolveLinkPath(source, cwd) : null;
}

/**
 * The image of a markdown image element: file-backed sources here, any other
 * (data and remote addresses) as the caller's fallback.
 */
export function MarkdownImage({ source, alt, title, cwd, onOpenFile, onMenu, fallback }: FileImageProps & { fallback: ReactNode }) {
  const document = useContext(DocumentImagesContext);
  if (isNoteAsset(source)) return <NoteImage asset={source} alt={alt} />;
  if (source.startsWith(PROJECT_IMAGE_PREFIX)) {
    const path = projectImageAddressPath(source);
    if (!path) return <BlockedImage alt={alt} source={source} />;
    return <ViewableProjectImage path={path} cwd={cwd} alt={alt} onOpenFile={onOpenFile} onMenu={onMenu} />;
  }
  if (document && !source.startsWith("data:image/")) return <DocumentImage source={source} alt={alt} title={title} document={document} />;
  if (!document && isLocalImageReference(source)) return <ViewableProjectImage path={source} cwd={cwd} alt={alt} onOpenFile={onOpenFile} onMenu={onMenu} />;
  return <>{fallback}</>;
}
