// Which media a file holds: image extensions, video types by extension, image
// types by the first bytes and the SVG rule.

import { extensionOf } from "./text";

export const IMAGE_EXTENSIONS = new Set([".png", ".jpg", ".jpeg", ".gif", ".webp", ".avif", ".bmp", ".ico"]);

const VIDEO_TYPES: Record<string, string> = {
  ".mp4": "video/mp4",
  ".m4v": "video/mp4",
  ".mov": "video/quicktime",
  ".webm": "video/webm",
  ".ogv": "video/ogg",
  ".avi": "video/x-msvideo",
  ".mkv": "video/x-matroska",
  ".mpg": "video/mpeg",
  ".mpeg": "video/mpeg",
  ".3gp": "video/3gpp",
  ".3g2": "video/3gpp2",
};

export const videoTypeOf = (path: string): string | null => VIDEO_TYPES[extensionOf(path)] ?? null;
export const hasImageExtension = (path: string): boolean => IMAGE_EXTENSIONS.has(extensionOf(path));
/** A path the media pane shows instead of the editor. */
export const isLocalMedia = (path: string): boolean => hasImageExtension(path) || videoTypeOf(path) !== null;
export const isRemoteMediaPath = (path: string): boolean => path.startsWith("remote://");

const ascii = (bytes: Uint8Array, at: number, text: string) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));

/** The image type the first bytes name, or null. */
export function imageTypeOfBytes(bytes: Uint8Array): string | null {
  const starts = (...values: number[]) => values.every((v, i) => bytes[i] === v);
  if (starts(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return "image/png";
  if (starts(0xff, 0xd8, 0xff)) return "image/jpeg";
  if (ascii(bytes, 0, "GIF8")) return "image/gif";
  if (ascii(bytes, 0, "BM")) return "image/bmp";
  if (starts(0x00, 0x00, 0x01, 0x00)) return "image/x-icon";
  if (ascii(bytes, 0, "RIFF") && ascii(bytes, 8, "WEBP")) return "image/webp";
  if (ascii(bytes, 4, "ftyp") && (ascii(bytes, 8, "avif") || ascii(bytes, 8, "avis"))) return "image/avif";
  return null;
}

/** image/svg+xml for an ".svg" name whose bytes hold no zero and whose first 64 KiB show an svg element. */
export function svgTypeOf(path: string, bytes: Uint8Array): string | null {
  if (extensionOf(path) !== ".svg" || bytes.includes(0)) return null;
  const head = new TextDecoder().decode(bytes.subarray(0, 65536));
  return /<svg[\s>]/i.test(head) ? "image/svg+xml" : null;
}

/** The video type of the extension, else the image type of the bytes (with the SVG rule when asked). */
export function mediaTypeOf(path: string, bytes: Uint8Array, acceptSvg = false): string | null {
  return videoTypeOf(path) ?? imageTypeOfBytes(bytes) ?? (acceptSvg ? svgTypeOf(path, bytes) : null);
}
