// Images put into a note's or a task's markdown: pasted or picked image
// files saved through the note image store, and their markdown put in place
// of the selection as one block with an empty line on both sides.

import { call } from "../lib/bridgeCall";
import { deletePath, writeAttachment } from "../files";

export interface NoteImageRef {
  name: string;
  markdownPath: string;
}

export const NOT_AN_IMAGE = "Add a PNG, JPG, GIF, WebP, or SVG image.";
export const NO_IMAGE_ADDED = "None of the images could be added.";
const IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml"]);

const extensionOf = (type: string) => {
  const sub = type.split("/")[1] ?? "";
  return sub === "jpeg" ? "jpg" : sub === "svg+xml" ? "svg" : sub || "png";
};

/** A pasted file's name: its own, unless it has none or the clipboard's "image.png". */
export const pastedImageName = (file: Pick<File, "name" | "type">, now = Date.now()): string =>
  !file.name || file.name === "image.png" ? `pasted-${now}.${extensionOf(file.type)}` : file.name;

/** "![name](path)", the name on one line with "\\", "[" and "]" escaped. */
export const imageMarkdown = (ref: NoteImageRef): string => `![${ref.name.replace(/[\r\n]+/g, " ").replace(/\\/g, "\\\\").replace(/[[\]]/g, (c) => `\\${c}`)}](${ref.markdownPath})`;

/** The text with the images' markdown in place of the selection, and the cursor after them. */
export function insertImages(text: string, start: number, end: number, images: readonly NoteImageRef[]): { text: string; cursor: number } {
  const from = Math.max(0, Math.min(start, text.length));
  if (!images.length) return { text, cursor: from };
  const to = Math.max(from, Math.min(end, text.length));
  const before = text.slice(0, from);
  const after = text.slice(to);
  const lead = !before || before.endsWith("\n\n") ? "" : before.endsWith("\n") ? "\n" : "\n\n";
  const trail = !after || after.startsWith("\n\n") ? "" : after.startsWith("\n") ? "\n" : "\n\n";
  const block = images.map(imageMarkdown).join("\n\n");
  return { text: before + lead + block + trail + after, cursor: (before + lead + block).length };
}

const base64Of = async (file: Blob): Promise<string> => {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
};

/** A file dropped from the desktop, known by its path. */
export interface DroppedImagePath {
  path: string;
}

export type NoteImageSource = File | DroppedImagePath;

const PATH_TYPES: Record<string, string> = { png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", gif: "image/gif", webp: "image/webp", svg: "image/svg+xml" };
const typeOf = (source: NoteImageSource): string => ("path" in source ? (PATH_TYPES[/\.([^./\\]+)$/.exec(source.path)?.[1]?.toLowerCase() ?? ""] ?? "") : source.type);

/**
 * Saves images for a note (or task) id: picked, dropped or pasted files go
 * through a temporary file, dropped paths are read where they are. The first
 * failure, or "None of the images could be added.", when none was saved.
 */
export async function saveNoteImages(ownerId: string, sources: readonly NoteImageSource[], now = Date.now()): Promise<NoteImageRef[]> {
  const images = sources.filter((f) => IMAGE_TYPES.has(typeOf(f)));
  if (!images.length) throw new Error(NOT_AN_IMAGE);
  const saved: NoteImageRef[] = [];
  let firstFailure: unknown = null;
  for (const [i, source] of images.entries()) {
    let temporary: string | null = null;
    try {
      let sourcePath: string;
      if ("path" in source) sourcePath = source.path;
      else sourcePath = temporary = await writeAttachment(pastedImageName(source, now + i), await base64Of(source));
      const ref = await call<NoteImageRef>("notes_save_image", { noteId: ownerId, sourcePath });
      // A file's markdown names it as the user knows it, not by its temporary copy.
      saved.push("path" in source ? ref : { ...ref, name: pastedImageName(source, now + i) });
    } catch (e) {
      firstFailure ??= e;
    } finally {
      if (temporary) await deletePath(temporary).catch(() => undefined);
    }
  }
  if (!saved.length) throw firstFailure instanceof Error ? firstFailure : new Error(firstFailure ? String(firstFailure) : NO_IMAGE_ADDED);
  return saved;
}

/** The image files of a paste: its files of an image type, else its file items of one. */
export function pastedImages(data: DataTransfer | null): File[] {
  if (!data) return [];
  const files = [...data.files].filter((f) => f.type.startsWith("image/"));
  if (files.length) return files;
  return [...data.items].filter((i) => i.kind === "file" && i.type.startsWith("image/")).flatMap((i) => i.getAsFile() ?? []);
}
