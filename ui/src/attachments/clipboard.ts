// The write side of the clipboard: copying text, HTML, images and whole
// messages with their files, which travel inside the HTML flavour (the
// files marker) so that a paste into another composer brings the same files
// back (the read side is pasted.ts).

import { readFileBase64 } from "../files";
import { decodeBase64 } from "../lib/base64";
import { FOLDER_MIME, type ComposerAttachment } from "./model";
import { FILES_MARKER } from "./pasted";

export interface CopiedFile {
  name: string;
  mimeType: string;
  data: string;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : String(error));

function copyThroughSelection(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.left = "-9999px";
  area.style.top = "0";
  area.style.opacity = "0";
  document.body.appendChild(area);
  try {
    area.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

export async function copyText(text: string): Promise<void> {
  try {
    if (!navigator.clipboard?.writeText) throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
  } catch {
    if (!copyThroughSelection(text)) throw new Error("copy failed");
  }
}

export async function copyTextAndHtml(text: string, html: string): Promise<void> {
  try {
    if (typeof ClipboardItem === "undefined" || !navigator.clipboard?.write) throw new Error("no rich clipboard");
    await navigator.clipboard.write([
      new ClipboardItem({ "text/plain": new Blob([text], { type: "text/plain" }), "text/html": new Blob([html], { type: "text/html" }) }),
    ]);
  } catch {
    await copyText(text);
  }
}

async function asPng(image: Blob): Promise<Blob> {
  if (image.type === "image/png") return image;
  const bitmap = await createImageBitmap(image);
  const canvas = document.createElement("canvas");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Could not draw the image");
  context.drawImage(bitmap, 0, 0);
  const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!png) throw new Error("Could not convert the image");
  return png;
}

export async function copyImage(image: Blob): Promise<void> {
  const png = await asPng(image);
  await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
}

const escapeHtml = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

type CopySource = Pick<ComposerAttachment, "name" | "mimeType" | "data" | "path" | "text" | "previewUrl"> & { kind?: string; copyFromPath?: boolean };

/** The HTML flavour of a copied message: its files in the marker, its text, then each file inline. */
export function messageHtml(plain: string, files: CopiedFile[]): string {
  const marker = encodeURIComponent(JSON.stringify(files));
  const parts = files.map((f) => {
    const url = `data:${f.mimeType};base64,${f.data}`;
    return f.mimeType.startsWith("image/") ? `<img src="${url}" alt="${escapeHtml(f.name)}">` : `<a href="${url}" download="${escapeHtml(f.name)}">${escapeHtml(f.name)}</a>`;
  });
  return `<div ${FILES_MARKER}="${marker}"><pre>${escapeHtml(plain)}</pre>${parts.join("")}</div>`;
}

/** Copies a message with its attachments: text, folder paths and text blocks as plain text, files inside the HTML. */
export async function copyWithAttachments(text: string, attachments: readonly CopySource[]): Promise<void> {
  const folders: string[] = [];
  const blocks: string[] = [];
  const files: CopiedFile[] = [];
  for (const a of attachments) {
    const name = a.name || "file";
    const mimeType = a.mimeType || "application/octet-stream";
    if (typeof a.text === "string" && a.text !== "") {
      blocks.push(`${name}\n\n${a.text.trim()}`);
      continue;
    }
    if (mimeType === FOLDER_MIME) {
      if (a.path?.trim()) folders.push(a.path.trim());
      continue;
    }
    let data = a.data;
    if (!data && a.path) {
      const isImage = mimeType.startsWith("image/");
      try {
        data = (await readFileBase64(a.path)) || undefined;
      } catch (error) {
        if (isImage) continue;
        throw new Error(`Could not copy ${name}: ${errorText(error)}`);
      }
      if (!data && isImage) continue;
    }
    if (!data) throw new Error(`Could not copy ${name}: File content is no longer available.`);
    files.push({ name, mimeType, data });
  }
  const lines = text.split(/\r?\n/);
  const plain = [text, ...folders.filter((f) => !lines.includes(f)), blocks.join("\n\n")].filter((p) => p !== "").join("\n");
  if (!files.length) {
    if (!plain) throw new Error("No copyable content is available.");
    await copyText(plain);
    return;
  }
  const flavours: Record<string, Blob> = {
    "text/plain": new Blob([plain], { type: "text/plain" }),
    "text/html": new Blob([messageHtml(plain, files)], { type: "text/html" }),
  };
  const png = files.find((f) => f.mimeType === "image/png");
  if (png) flavours["image/png"] = new Blob([decodeBase64(png.data) as BlobPart], { type: "image/png" });
  await navigator.clipboard.write([new ClipboardItem(flavours)]);
}
