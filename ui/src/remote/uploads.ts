// Attachments of a message for a session on another machine: each one is
// sent to the host in Base64 pieces through "attachments.upload" before the
// message that names it.

import type { Attachment } from "../harness/types";
import { encodeBase64 } from "../lib/base64";
import type { HostRequest } from "./sync";

export const MAX_UPLOADS = 20;
export const MAX_UPLOAD_BYTES = 20 * 1024 * 1024;
/** Base64 characters per piece: whole groups of four for 512 KiB of bytes at most. */
export const UPLOAD_PIECE_CHARS = 4 * Math.floor(524_288 / 3);
export const TOO_MANY_ATTACHMENTS = "Too many attachments";

/** What a message names of an uploaded attachment. */
export interface UploadedAttachment {
  id: string;
  name: string;
  mimeType: string;
  kind: string;
  size: number;
}

const nameOf = (a: Attachment) => a.name || a.path?.split(/[\\/]/).pop() || "attachment";

/** The byte count of a Base64 text. */
export function base64Bytes(data: string): number {
  const padding = data.endsWith("==") ? 2 : data.endsWith("=") ? 1 : 0;
  return Math.max(0, (data.length / 4) * 3 - padding);
}

/**
 * Uploads every attachment and gives the descriptors the message carries.
 * `read` reads a local file as Base64 (for attachments that hold only their path).
 */
export async function uploadAttachments(
  request: HostRequest,
  attachments: readonly Attachment[],
  read: (path: string) => Promise<string>,
  newId: () => string = () => crypto.randomUUID(),
): Promise<UploadedAttachment[]> {
  if (attachments.length > MAX_UPLOADS) throw new Error(TOO_MANY_ATTACHMENTS);
  const tooLarge = attachments.find((a) => typeof a.size === "number" && a.size > MAX_UPLOAD_BYTES);
  if (tooLarge) throw new Error(`${nameOf(tooLarge)} is too large to send to a remote machine (20 MB maximum)`);
  const out: UploadedAttachment[] = [];
  for (const attachment of attachments) out.push(await uploadOne(request, attachment, read, newId));
  return out;
}

async function uploadOne(request: HostRequest, attachment: Attachment, read: (path: string) => Promise<string>, newId: () => string): Promise<UploadedAttachment> {
  const name = nameOf(attachment);
  let data = attachment.data;
  if (typeof data !== "string" && attachment.path) data = await read(attachment.path).catch(() => undefined);
  if (typeof data !== "string" && typeof attachment.text === "string") data = encodeBase64(attachment.text);
  if (typeof data !== "string") throw new Error(`Cannot read ${name} for remote upload`);
  data = data.replace(/^data:[^,]*,/, "");
  const size = base64Bytes(data);
  if (size > MAX_UPLOAD_BYTES) throw new Error(`${name} is too large to send to a remote machine (20 MB maximum)`);
  const id = attachment.id || newId();
  const unfinished = new Error(`Could not finish uploading ${name}`);
  let offset = 0;
  let at = 0;
  do {
    const piece = data.slice(at, at + UPLOAD_PIECE_CHARS);
    at += piece.length;
    const reply = await request("attachments.upload", { id, offset, size, data: piece });
    const next = (reply as { offset?: unknown } | null)?.offset;
    // The host's count of bytes held moves forward and never past the size.
    if (typeof next !== "number" || !Number.isFinite(next) || next > size || (next <= offset && piece !== "")) throw unfinished;
    offset = next;
  } while (at < data.length);
  if (offset !== size) throw unfinished;
  return { id, name, mimeType: attachment.mimeType || "application/octet-stream", kind: attachment.kind, size };
}

