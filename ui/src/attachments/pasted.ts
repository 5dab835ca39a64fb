// The read side of the clipboard for attachments: the files a message copied
// from this program carries in its HTML, and the files or image the system
// clipboard holds when the webview hands over only their addresses (or
// nothing at all).

import { clipboardFilePaths, toBytes, workspaceCall } from "../files";
import { decodeBase64 } from "../lib/base64";
import { attachmentsFromFiles, attachmentsFromPaths, MAX_ATTACHMENTS, MAX_INLINE_BYTES, type ComposerAttachment } from "./model";

export const FILES_MARKER = "data-orvex-files";
const MARKER_OPEN = `${FILES_MARKER}="`;
// Base64 of the 20 MiB limit, the attribute (URI-encoded, up to three characters a byte) and the whole HTML.
const BASE64_LIMIT = Math.ceil(MAX_INLINE_BYTES / 3) * 4;
const ATTRIBUTE_LIMIT = 3 * BASE64_LIMIT + 65_536;
const HTML_LIMIT = ATTRIBUTE_LIMIT + BASE64_LIMIT + 65_536;

export const NO_CLIPBOARD_IMAGE = "The clipboard does not contain an image.";
export const CLIPBOARD_IMAGE_NAME = "clipboard-image.png";

/** True when the trimmed text begins with "file:", in any letter case. */
export const isFileUrl = (text: string): boolean => text.trim().toLowerCase().startsWith("file:");

const decodedSize = (data: string) => Math.floor((data.length * 3) / 4) - (data.endsWith("==") ? 2 : data.endsWith("=") ? 1 : 0);

/**
 * The files a message copied with its attachments carries in the HTML of the
 * paste (at most 20 of at most 20 MiB together), or none.
 */
export function readPastedAttachments(transfer: Pick<DataTransfer, "getData"> | null | undefined): File[] | null {
  try {
    const html = transfer?.getData("text/html") ?? "";
    if (!html || html.length > HTML_LIMIT) return null;
    const at = html.indexOf(MARKER_OPEN);
    if (at < 0) return null;
    const start = at + MARKER_OPEN.length;
    const end = html.indexOf('"', start);
    const value = html.slice(start, end < 0 ? undefined : end);
    if (!value || value.length > ATTRIBUTE_LIMIT) return null;
    const list: unknown = JSON.parse(decodeURIComponent(value));
    if (!Array.isArray(list) || list.length > MAX_ATTACHMENTS) return null;
    const entries: { name: string; mimeType: string; data: string }[] = [];
    for (const e of list) {
      const { name, mimeType, data } = (e ?? {}) as Record<string, unknown>;
      if (typeof name !== "string" || typeof mimeType !== "string" || typeof data !== "string") return null;
      entries.push({ name, mimeType, data });
    }
    if (entries.reduce((sum, e) => sum + decodedSize(e.data), 0) > MAX_INLINE_BYTES) return null;
    return entries.map((e) => new File([decodeBase64(e.data) as BlobPart], e.name, { type: e.mimeType }));
  } catch {
    return null;
  }
}

/** The local paths the lines of a text name as "file:" URLs, in order. */
export function fileUrlPaths(text: string): string[] {
  const out: string[] = [];
  for (const raw of text.split(/[\r\n]+/)) {
    const line = raw.trim();
    if (!line || line.startsWith("#") || !isFileUrl(line)) continue;
    try {
      const url = new URL(line);
      if (url.protocol !== "file:" || (url.host && url.host !== "localhost")) continue;
      const path = decodeURIComponent(url.pathname);
      if (path) out.push(path);
    } catch {
      // Not a URL after all.
    }
  }
  return out;
}

/** The clipboard's image as a PNG file. */
export async function readClipboardImage(): Promise<File> {
  let bytes: Uint8Array;
  try {
    bytes = toBytes(await workspaceCall<unknown>("clipboard_image"));
  } catch (e) {
    const message = e instanceof Error ? e.message : typeof e === "string" ? e : "";
    throw new Error(message || "The clipboard could not be read.");
  }
  if (!bytes.length) throw new Error(NO_CLIPBOARD_IMAGE);
  return new File([bytes as BlobPart], CLIPBOARD_IMAGE_NAME, { type: "image/png" });
}

export interface ClipboardPaste {
  records: ComposerAttachment[];
  warning?: string;
}

/**
 * The attachments of a paste that carried no files of its own: the files the
 * clipboard lists (else those its "file:" text names), twenty at most, or,
 * for a paste without text, the clipboard's image.
 */
export async function pasteFromClipboard(text: string): Promise<ClipboardPaste> {
  const listed = await clipboardFilePaths().catch((e: unknown) => {
    if (isFileUrl(text)) return [];
    throw e;
  });
  let paths = listed.filter((p) => p.trim() !== "");
  if (!paths.length && isFileUrl(text)) paths = fileUrlPaths(text);
  if (paths.length) {
    const records: ComposerAttachment[] = [];
    let looked = 0;
    while (records.length < MAX_ATTACHMENTS && looked < paths.length) {
      const slice = paths.slice(looked, looked + MAX_ATTACHMENTS);
      looked += slice.length;
      records.push(...(await attachmentsFromPaths(slice)).slice(0, MAX_ATTACHMENTS - records.length));
    }
    if (!records.length) throw new Error(`Nothing to attach from ${paths.length === 1 ? "that path" : "those paths"} \u2014 the file may have been moved, renamed, or deleted.`);
    return looked < paths.length ? { records, warning: `Attached ${records.length} of ${paths.length} copied files. A turn carries up to ${MAX_ATTACHMENTS}.` } : { records };
  }
  if (text.trim()) return { records: [] };
  try {
    return { records: await attachmentsFromFiles([await readClipboardImage()]) };
  } catch (e) {
    if (e instanceof Error && e.message === NO_CLIPBOARD_IMAGE) return { records: [] };
    throw e;
  }
}
