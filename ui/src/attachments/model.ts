// The composer's attachment model: whatever the user attaches (picked,
// dropped or pasted files, clipboard images, folders) becomes a record with a
// path on disk whenever possible, because agents are told to read attachments
// from disk. Bytes without a path are saved through `write_attachment`.

import type { Attachment } from "../harness/types";
import {
  canonicalizeProjectImagePath,
  inspectPaths,
  pickFiles,
  readBinaryFile,
  readFileBase64,
  readProjectImage,
  readProjectImageFile,
  writeAttachment,
} from "../files";

export const MAX_ATTACHMENTS = 20;
export const MAX_INLINE_BYTES = 20 * 1024 * 1024;
export const FOLDER_MIME = "inode/directory";
export const DEFAULT_ATTACHMENT_PROMPT =
  "The user attached these files without saying anything. Use the conversation above to work out what they want done with them, then do that. If the conversation gives you nothing to go on, ask.";

const IGNORED_NAMES = new Set([".ds_store", "thumbs.db", "desktop.ini"]);
const INLINE_IMAGE_TYPES = new Set(["image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp"]);
const OCTET = "application/octet-stream";

export interface ComposerAttachment extends Attachment {
  id: string;
  name: string;
  mimeType: string;
  kind: "image" | "audio" | "file";
  size: number;
  previewUrl?: string;
  file?: File;
}

/** A file the browser hands over; a file dropped from the desktop may carry its path. */
type BrowserFile = File & { path?: string };

// ---- media types ---------------------------------------------------------------

const TYPE_PAIRS: [string, string][] = [
  ["png", "image/png"], ["jpg", "image/jpeg"], ["jpeg", "image/jpeg"], ["gif", "image/gif"], ["webp", "image/webp"],
  ["bmp", "image/bmp"], ["ico", "image/x-icon"], ["svg", "image/svg+xml"], ["tif", "image/tiff"], ["tiff", "image/tiff"],
  ["heic", "image/heic"], ["heif", "image/heif"], ["avif", "image/avif"],
  ["mp3", "audio/mpeg"], ["wav", "audio/wav"], ["m4a", "audio/mp4"], ["aac", "audio/aac"], ["ogg", "audio/ogg"], ["flac", "audio/flac"],
  ["mp4", "video/mp4"], ["mov", "video/quicktime"], ["webm", "video/webm"], ["mkv", "video/x-matroska"],
  ["pdf", "application/pdf"],
  ["md", "text/markdown"], ["markdown", "text/markdown"], ["csv", "text/csv"], ["tsv", "text/tab-separated-values"],
  ["html", "text/html"], ["htm", "text/html"], ["xml", "application/xml"], ["json", "application/json"],
  ["yaml", "text/yaml"], ["yml", "text/yaml"], ["toml", "application/toml"], ["rtf", "application/rtf"],
  ["doc", "application/msword"], ["docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"],
  ["xls", "application/vnd.ms-excel"], ["xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"],
  ["ppt", "application/vnd.ms-powerpoint"], ["pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"],
  ["zip", "application/zip"], ["gz", "application/gzip"], ["tar", "application/x-tar"],
  ["js", "text/javascript"], ["mjs", "text/javascript"], ["cjs", "text/javascript"], ["css", "text/css"], ["py", "text/x-python"],
  ["sql", "application/sql"], ["graphql", "application/graphql"],
];
const PLAIN_TEXT =
  "txt ts tsx jsx rs go java kt swift c h cc cpp hpp cs rb php sh zsh bash rst log cfg ini env lock gradle cmake mk vue svelte astro scss sass less lua r jl ex exs erl hs ml clj scala groovy dart nim zig proto graphqls";
const BY_EXTENSION = new Map<string, string>([...PLAIN_TEXT.split(" ").map((e): [string, string] => [e, "text/plain"]), ...TYPE_PAIRS]);

const lastComponent = (name: string) => name.split(/[\\/]/).pop() ?? "";

/** The lower-cased text after the last "." of the last path component; none when that "." comes first or last. */
export function extensionOf(name: string): string | undefined {
  const last = lastComponent(name);
  const dot = last.lastIndexOf(".");
  if (dot <= 0 || dot === last.length - 1) return undefined;
  return last.slice(dot + 1).toLowerCase();
}

/** The media type of a path, by its extension only. */
export function mimeTypeForName(name: string): string {
  const ext = extensionOf(name);
  return (ext && BY_EXTENSION.get(ext)) || OCTET;
}

/** A browser file's type: its extension's, else what the browser reports. */
export function mimeTypeForFile(file: { name: string; type?: string }): string {
  const byName = mimeTypeForName(file.name);
  if (byName !== OCTET) return byName;
  return file.type && file.type !== OCTET ? file.type : OCTET;
}

export function kindFor(mimeType: string): ComposerAttachment["kind"] {
  return mimeType.startsWith("image/") ? "image" : mimeType.startsWith("audio/") ? "audio" : "file";
}

export function defaultAttachmentName(mimeType: string): string {
  const type = mimeType.toLowerCase();
  if (type === "image/png") return "image.png";
  if (type === "image/jpeg" || type === "image/jpg") return "image.jpg";
  if (type === "image/gif") return "image.gif";
  if (type === "image/webp") return "image.webp";
  if (type.startsWith("image/")) return "image";
  if (type.startsWith("audio/")) return "audio";
  return "attachment";
}

export const isIgnoredAttachmentName = (name: string) => IGNORED_NAMES.has(lastComponent(name).toLowerCase());
export const isInlineImageType = (mimeType: string | undefined) => !!mimeType && INLINE_IMAGE_TYPES.has(mimeType.toLowerCase());
const normalImageType = (mimeType: string) => (mimeType.toLowerCase() === "image/jpg" ? "image/jpeg" : mimeType.toLowerCase());

/** An image media type from the first bytes, or none. */
export function sniffImageType(bytes: Uint8Array): string | undefined {
  const at = (offset: number, ...values: number[]) => values.every((v, i) => bytes[offset + i] === v);
  const text = (offset: number, s: string) => at(offset, ...[...s].map((c) => c.charCodeAt(0)));
  if (at(0, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return "image/png";
  if (at(0, 0xff, 0xd8, 0xff)) return "image/jpeg";
  if (text(0, "GIF8")) return "image/gif";
  if (text(0, "BM")) return "image/bmp";
  if (at(0, 0, 0, 1, 0)) return "image/x-icon";
  if (text(0, "RIFF") && text(8, "WEBP")) return "image/webp";
  if (text(4, "ftyp") && (text(8, "avif") || text(8, "avis"))) return "image/avif";
  return undefined;
}

// ---- records ---------------------------------------------------------------------

const newId = () => crypto.randomUUID();

/** Records for the paths (blank and repeated ones dropped), through `inspect_paths`. */
export async function attachmentsFromPaths(paths: string[]): Promise<ComposerAttachment[]> {
  const unique = [...new Set(paths.filter((p) => p.trim() !== ""))];
  if (!unique.length) return [];
  const entries = await inspectPaths(unique);
  const out: ComposerAttachment[] = [];
  for (const entry of entries) {
    if (isIgnoredAttachmentName(entry.name)) continue;
    const mimeType = entry.isDir ? FOLDER_MIME : mimeTypeForName(entry.name);
    const record: ComposerAttachment = { id: newId(), name: entry.name, mimeType, kind: kindFor(mimeType), size: entry.size, path: entry.path };
    if (isInlineImageType(mimeType) && entry.size > 0 && entry.size <= MAX_INLINE_BYTES) {
      const data = await readFileBase64(entry.path).catch(() => undefined);
      if (data !== undefined) record.data = data;
    }
    out.push(record);
  }
  return out;
}

/** Records handed over by another view, each with a name; the rest read from what they carry. */
export function handedAttachments(list: unknown): ComposerAttachment[] {
  if (!Array.isArray(list)) return [];
  const out: ComposerAttachment[] = [];
  for (const item of list) {
    if (!item || typeof item !== "object") continue;
    const r = item as Record<string, unknown>;
    const name = typeof r.name === "string" ? r.name.trim() : "";
    if (!name || isIgnoredAttachmentName(name)) continue;
    const text = typeof r.text === "string" ? r.text : undefined;
    const path = typeof r.path === "string" && r.path.trim() ? r.path : undefined;
    if (text === undefined && !path && typeof r.data !== "string") continue;
    const mimeType = typeof r.mimeType === "string" && r.mimeType ? r.mimeType : mimeTypeForName(name);
    const kind = r.kind === "image" || r.kind === "audio" || r.kind === "file" ? r.kind : kindFor(mimeType);
    const size = typeof r.size === "number" && r.size >= 0 ? r.size : text !== undefined ? new TextEncoder().encode(text).length : 0;
    const record: ComposerAttachment = { id: typeof r.id === "string" && r.id ? r.id : newId(), name, mimeType, kind, size };
    if (path) record.path = path;
    if (text !== undefined) record.text = text;
    if (typeof r.data === "string") record.data = r.data;
    out.push(record);
  }
  return out;
}

/** The native dialog "Attach files"; an empty list when nothing is chosen. */
export async function pickAttachments(): Promise<ComposerAttachment[]> {
  const chosen = await pickFiles("Attach files");
  return chosen ? attachmentsFromPaths(chosen) : [];
}

/** A browser file's bytes as base64; none above 20 MiB or on a read failure. */
export async function readFileAsBase64(file: Blob): Promise<string | undefined> {
  if (file.size > MAX_INLINE_BYTES) return undefined;
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === "string" ? reader.result : "";
      const comma = url.indexOf(",");
      resolve(comma < 0 ? undefined : url.slice(comma + 1));
    };
    reader.onerror = () => resolve(undefined);
    reader.readAsDataURL(file);
  });
}

async function attachmentFromBrowserFile(file: BrowserFile, previews?: Map<File, string>): Promise<ComposerAttachment | null> {
  if (isIgnoredAttachmentName(file.name) || file.size < 0) return null;
  const mimeType = mimeTypeForFile(file);
  const kind = kindFor(mimeType);
  const name = file.name.trim() || defaultAttachmentName(mimeType);
  const handed = previews?.get(file);
  const made = kind === "image" && !handed ? URL.createObjectURL(file) : undefined;
  const previewUrl = kind === "image" ? handed ?? made : undefined;
  const release = () => made && URL.revokeObjectURL(made);
  const data = await readFileAsBase64(file);
  if (isInlineImageType(mimeType) && data !== undefined) {
    const path = await writeAttachment(name, data).catch(() => undefined);
    const record: ComposerAttachment = { id: newId(), name, mimeType: normalImageType(mimeType), kind, size: file.size, data };
    if (previewUrl) record.previewUrl = previewUrl;
    if (path) record.path = path;
    return record;
  }
  if (data === undefined) {
    release();
    return null;
  }
  const path = await writeAttachment(name, data).catch(() => undefined);
  if (!path) {
    release();
    return null;
  }
  const record: ComposerAttachment = { id: newId(), name, mimeType, kind, size: file.size, path };
  if (previewUrl) record.previewUrl = previewUrl;
  return record;
}

/** Records for browser files: those with a path through `attachmentsFromPaths`, first; the rest saved. */
export async function attachmentsFromFiles(files: File[], previews?: Map<File, string>): Promise<ComposerAttachment[]> {
  const withPath = (files as BrowserFile[]).filter((f) => typeof f.path === "string" && f.path.trim() !== "");
  const rest = (files as BrowserFile[]).filter((f) => !withPath.includes(f));
  const fromPaths = await attachmentsFromPaths(withPath.map((f) => f.path as string));
  const fromBytes: ComposerAttachment[] = [];
  for (const file of rest) {
    const record = await attachmentFromBrowserFile(file, previews);
    if (record) fromBytes.push(record);
  }
  return [...fromPaths, ...fromBytes];
}

const isPlaceholderTiff = (file: File) =>
  (file.type === "image/tiff" || file.type === "image/tif") && ["", "image.tiff", "image.tif", "image"].includes(file.name.trim().toLowerCase());

/** The files of a drop or paste: the longer of its file list and its file items, placeholder TIFFs dropped beside a real image. */
export function filesFromDataTransfer(transfer: Pick<DataTransfer, "files" | "items"> | null | undefined): File[] {
  if (!transfer) return [];
  const listed = Array.from(transfer.files ?? []);
  const items: File[] = [];
  for (const item of Array.from(transfer.items ?? [])) {
    if (item.kind !== "file") continue;
    const file = item.getAsFile();
    if (file) items.push(file);
  }
  const files = items.length > listed.length ? items : listed;
  const realImage = files.some((f) => f.type.startsWith("image/") && !isPlaceholderTiff(f));
  return realImage ? files.filter((f) => !isPlaceholderTiff(f)) : files;
}

/** Records shown at once while the files are read: id and name, and for images a preview. */
export function quickAttachmentsFromFiles(files: File[]): Pick<ComposerAttachment, "id" | "name" | "previewUrl" | "file">[] {
  return files.map((file) => {
    const mimeType = mimeTypeForFile(file);
    const record: Pick<ComposerAttachment, "id" | "name" | "previewUrl" | "file"> = { id: newId(), name: file.name.trim() || defaultAttachmentName(mimeType) };
    if (kindFor(mimeType) === "image") {
      record.previewUrl = URL.createObjectURL(file);
      record.file = file;
    }
    return record;
  });
}

export function previewUrlsByFile(records: { previewUrl?: string; file?: File }[]): Map<File, string> {
  const out = new Map<File, string>();
  for (const r of records) if (r.file && r.previewUrl) out.set(r.file, r.previewUrl);
  return out;
}

/** The list with the new records appended, skipping repeated paths and ids, never past 20. */
export function mergeAttachments<T extends { id?: string; path?: string }>(current: T[], added: T[]): T[] {
  const out = [...current];
  for (const record of added) {
    if (out.length >= MAX_ATTACHMENTS) break;
    if (out.some((r) => (record.path && r.path === record.path) || (record.id && r.id === record.id))) continue;
    out.push(record);
  }
  return out;
}

/** Fills `data` of inline images on disk within 20 MiB; a failed read leaves the record unchanged. */
export async function loadAttachmentImageData(records: ComposerAttachment[]): Promise<ComposerAttachment[]> {
  return Promise.all(
    records.map(async (r) => {
      if (r.data || !r.path || !isInlineImageType(r.mimeType) || r.size > MAX_INLINE_BYTES) return r;
      const data = await readFileBase64(r.path).catch(() => undefined);
      return data === undefined ? r : { ...r, data };
    }),
  );
}

// ---- what is sent --------------------------------------------------------------

export function attachmentPromptText(text: string, records: readonly unknown[]): string {
  const trimmed = text.trim();
  return trimmed === "" && records.length ? DEFAULT_ATTACHMENT_PROMPT : trimmed;
}

export function requireAttachmentPath(record: Pick<ComposerAttachment, "name" | "path">): string {
  if (!record.path || !record.path.trim()) throw new Error(`Cannot attach ${JSON.stringify(record.name)}: no local file path is available. Attach the file again.`);
  return record.path;
}

export function attachmentPathText(record: Pick<ComposerAttachment, "mimeType" | "path" | "text">): string {
  if (record.text !== undefined) return record.text;
  if (record.mimeType === FOLDER_MIME) return `Attached folder (list or read the files inside from this path): ${JSON.stringify(record.path)}`;
  return `Attached file (read from disk): ${JSON.stringify(record.path)}`;
}

export function fileUri(path: string): string {
  const slashed = path.replace(/\\/g, "/");
  const rooted = slashed.startsWith("/") ? slashed : `/${slashed}`;
  return `file://${rooted.split("/").map(encodeURIComponent).join("/")}`;
}

export type AttachmentBlock =
  | { type: "text"; text: string }
  | { type: "image"; mimeType: string; data: string; uri?: string }
  | { type: "resource_link"; uri: string; name: string; mimeType: string; size: number };

export function attachmentContentBlocks(text: string, records: ComposerAttachment[]): AttachmentBlock[] {
  const blocks: AttachmentBlock[] = [];
  const prompt = attachmentPromptText(text, records);
  if (prompt) blocks.push({ type: "text", text: prompt });
  for (const r of records) {
    if (r.mimeType === FOLDER_MIME || r.text !== undefined) blocks.push({ type: "text", text: attachmentPathText(r) });
    else if (r.data && isInlineImageType(r.mimeType)) {
      const block: AttachmentBlock = { type: "image", mimeType: normalImageType(r.mimeType), data: r.data };
      if (r.path) block.uri = fileUri(r.path);
      blocks.push(block);
    } else blocks.push({ type: "resource_link", uri: fileUri(requireAttachmentPath(r)), name: r.name, mimeType: r.mimeType, size: r.size });
  }
  return blocks;
}

/** The form kept with the message in the transcript. */
export function storedAttachment(r: ComposerAttachment): Attachment {
  const out: Attachment = { id: r.id, name: r.name, mimeType: r.mimeType, kind: r.kind, size: r.size };
  if (r.path !== undefined) out.path = r.path;
  if (r.text !== undefined) out.text = r.text;
  return out;
}

/** The forms handed to the turn: stored form, the copy flag, the preview and the inline bytes. */
export function sentAttachments(records: ComposerAttachment[]): (Attachment & { copyFromPath?: boolean; previewUrl?: string })[] {
  return records.map((r) => {
    const out: Attachment & { copyFromPath?: boolean; previewUrl?: string } = storedAttachment(r);
    if (r.path !== undefined) out.copyFromPath = true;
    if (r.previewUrl !== undefined) out.previewUrl = r.previewUrl;
    if (r.data !== undefined) out.data = r.data;
    return out;
  });
}

export function attachmentPreviewUrl(r: Pick<ComposerAttachment, "previewUrl" | "kind" | "data" | "mimeType">): string | undefined {
  if (r.previewUrl) return r.previewUrl;
  if (r.kind === "image" && r.data) return `data:${r.mimeType};base64,${r.data}`;
  return undefined;
}

export function releaseAttachmentPreview(r: { previewUrl?: string }): void {
  if (r.previewUrl) URL.revokeObjectURL(r.previewUrl);
}

// ---- image preview caches -------------------------------------------------------

const PREVIEW_CACHE_LIMIT = 50;

interface CachedPreview {
  url: string;
  users: number;
}

/** An object URL of image bytes, typed by their content; none when they are no image. */
function imageObjectUrl(bytes: Uint8Array): string | undefined {
  const type = sniffImageType(bytes);
  return type ? URL.createObjectURL(new Blob([bytes as BlobPart], { type })) : undefined;
}

/** The image at the path as an object URL of its own, which the caller releases; none for an unknown type or a failed read. */
export async function readImageObjectUrl(path: string): Promise<string | undefined> {
  try {
    return imageObjectUrl(await readBinaryFile(path));
  } catch {
    return undefined;
  }
}

class PreviewCache {
  private entries = new Map<string, CachedPreview>();
  private loading = new Map<string, Promise<string | undefined>>();

  constructor(private readonly retaining: boolean) {}

  get size(): number {
    return this.entries.size;
  }

  async get(key: string, load: () => Promise<Uint8Array>): Promise<string | undefined> {
    const hit = this.entries.get(key);
    if (hit) {
      this.entries.delete(key);
      this.entries.set(key, hit);
      return hit.url;
    }
    const pending = this.loading.get(key);
    if (pending) return pending;
    const next = load().then(
      (bytes) => {
        const url = imageObjectUrl(bytes);
        if (!url) return undefined;
        this.entries.set(key, { url, users: this.retained.get(key) ?? 0 });
        this.evict();
        return url;
      },
      () => undefined,
    );
    this.loading.set(key, next);
    void next.finally(() => this.loading.delete(key));
    return next;
  }

  private retained = new Map<string, number>();

  retain(key: string): () => void {
    this.retained.set(key, (this.retained.get(key) ?? 0) + 1);
    const entry = this.entries.get(key);
    if (entry) entry.users += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      const left = (this.retained.get(key) ?? 1) - 1;
      if (left > 0) this.retained.set(key, left);
      else this.retained.delete(key);
      const current = this.entries.get(key);
      if (current) current.users = Math.max(0, current.users - 1);
      this.evict();
    };
  }

  private evict(): void {
    for (const [key, entry] of this.entries) {
      if (this.entries.size <= PREVIEW_CACHE_LIMIT) break;
      if (this.retaining && entry.users > 0) continue;
      URL.revokeObjectURL(entry.url);
      this.entries.delete(key);
    }
  }
}

const imagePreviews = new PreviewCache(true);
const projectPreviews = new PreviewCache(false);

/** A cached object URL of the image at the path, or none for an unknown type or a failed read. */
export const imagePreviewUrl = (path: string) => imagePreviews.get(path, () => readBinaryFile(path));

/** Marks the path's cached preview as in use; the release function counts once. */
export const retainImagePreview = (path: string) => imagePreviews.retain(path);

export const imagePreviewCacheSize = () => imagePreviews.size;

/** A cached object URL of a previewed document's image, given relative to the project root (the core keeps it inside). */
export function documentImagePreviewUrl(root: string, relative: string): Promise<string | undefined> {
  return projectPreviews.get(`${root}\u0000document\u0000${relative}`, () => readProjectImage(root, relative));
}

/** A cached object URL of a project image, checked by the core to lie inside the project. */
export async function projectImagePreviewUrl(path: string, cwd: string): Promise<string | undefined> {
  if (!cwd.trim() || path.startsWith("remote://") || cwd.startsWith("remote://")) return undefined;
  try {
    const { root, path: resolved } = await canonicalizeProjectImagePath(path, cwd);
    return await projectPreviews.get(`${root}\u0000${resolved}`, () => readProjectImageFile(path, cwd));
  } catch {
    return undefined;
  }
}
