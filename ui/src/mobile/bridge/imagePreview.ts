// Pictures for the phone: a conversation's image attachment as a preview
// (its own bytes when small enough, else redrawn as a JPEG within the side
// limit), and a project's logo redrawn as a 128-pixel PNG.

import { sniffImageType } from "../../attachments";
import { readBinaryFile } from "../../files";
import type { Session } from "../../workspace";

export const THUMB_SIDE = 320;
export const FULL_SIDE = 1600;
export const SMALL_FILE = 409_600;
export const LOGO_SIDE = 128;

export interface Picture {
  mimeType: string;
  data: string;
  width: number;
  height: number;
}

function base64(bytes: Uint8Array): string {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

function decoded(data: string): Uint8Array | null {
  try {
    return Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

/** Each side scaled by `scale`, rounded, at least 1. */
export const scaledSide = (side: number, scale: number) => Math.max(1, Math.round(side * scale));

interface Loaded {
  image: HTMLImageElement;
  width: number;
  height: number;
}

// Decoded through an image element from a data address: the webview's
// bitmap decoding of blobs is not available everywhere.
function bitmapOf(bytes: Uint8Array, type: string, failure: string): Promise<Loaded> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => (image.naturalWidth > 0 ? resolve({ image, width: image.naturalWidth, height: image.naturalHeight }) : reject(new Error(failure)));
    image.onerror = () => reject(new Error(failure));
    image.src = `data:${type};base64,${base64(bytes)}`;
  });
}

async function drawn(bitmap: Loaded, width: number, height: number, type: string, failure: string, white: boolean): Promise<string> {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error(failure);
  if (white) {
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, width, height);
  }
  context.drawImage(bitmap.image, 0, 0, width, height);
  const url = canvas.toDataURL(type, 0.82);
  const comma = url.indexOf(",");
  if (!url.startsWith(`data:${type}`) || comma < 0) throw new Error(failure);
  return url.slice(comma + 1);
}

/** "conversation.attachment". */
export async function attachmentPreview(session: Session | null, params: Record<string, unknown>): Promise<Picture> {
  const size = params.size ?? "thumb";
  if (size !== "thumb" && size !== "full") throw new Error("Unknown preview size");
  if (!session) throw new Error("This conversation is no longer available");
  const message = session.blocks.find((b) => b.id === params.messageId && b.role === "user");
  const attachment = message?.attachments?.find((a) => a.id === params.attachmentId);
  if (!attachment) throw new Error("This attachment is no longer available");
  if (attachment.kind !== "image") throw new Error("Only images can be previewed on the phone");
  let bytes: Uint8Array | null;
  if (attachment.data) {
    bytes = decoded(attachment.data);
    if (!bytes) throw new Error("This attachment could not be read");
  } else if (attachment.path) {
    bytes = await readBinaryFile(attachment.path).catch(() => null);
    if (!bytes) throw new Error("This attachment's file was moved or deleted");
  } else throw new Error("This attachment was not saved");
  const type = sniffImageType(bytes);
  if (!type) throw new Error("This attachment is not an image");
  const failure = "Desktop could not resize this image";
  const bitmap = await bitmapOf(bytes, type, failure);
  const limit = size === "thumb" ? THUMB_SIDE : FULL_SIDE;
  const scale = Math.min(1, limit / Math.max(bitmap.width, bitmap.height));
  if (scale === 1 && bytes.length <= SMALL_FILE) return { mimeType: type, data: base64(bytes), width: bitmap.width, height: bitmap.height };
  const width = scaledSide(bitmap.width, scale);
  const height = scaledSide(bitmap.height, scale);
  return { mimeType: "image/jpeg", data: await drawn(bitmap, width, height, "image/jpeg", failure, true), width, height };
}

const LOGO_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  svg: "image/svg+xml",
  ico: "image/x-icon",
};

/** "project.logo": the logo file drawn with its longer side 128 pixels, as PNG. */
export async function logoPicture(path: string | null | undefined): Promise<{ mimeType: string; data: string }> {
  if (!path) throw new Error("This project has no logo");
  const type = LOGO_TYPES[(path.split(".").pop() ?? "").toLowerCase()];
  if (!type) throw new Error("This logo's format can't be shown");
  const failure = "Desktop could not draw this logo";
  const bytes = await readBinaryFile(path).catch(() => null);
  if (!bytes) throw new Error(failure);
  const bitmap = await bitmapOf(bytes, type, failure);
  const scale = LOGO_SIDE / Math.max(bitmap.width, bitmap.height);
  return { mimeType: "image/png", data: await drawn(bitmap, scaledSide(bitmap.width, scale), scaledSide(bitmap.height, scale), "image/png", failure, false) };
}
