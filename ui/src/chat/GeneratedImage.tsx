// An image the agent generated: its file read and shown with its name and
// size, opening the image viewer on click.

import { useEffect, useState } from "react";
import { readBinaryFile } from "../files";
import { ImageViewer } from "./ImageViewer";

const SIGNATURES: [number[], string][] = [
  [[0x89, 0x50, 0x4e, 0x47], "image/png"],
  [[0xff, 0xd8, 0xff], "image/jpeg"],
  [[0x47, 0x49, 0x46, 0x38], "image/gif"],
  [[0x42, 0x4d], "image/bmp"],
  [[0x00, 0x00, 0x01, 0x00], "image/x-icon"],
];

/** The image type of a file's first bytes, or nothing when they are no image. */
export function imageType(bytes: Uint8Array): string | undefined {
  for (const [sig, type] of SIGNATURES) if (sig.every((b, i) => bytes[i] === b)) return type;
  const ascii = (from: number, to: number) => String.fromCharCode(...bytes.slice(from, to));
  if (ascii(0, 4) === "RIFF" && ascii(8, 12) === "WEBP") return "image/webp";
  if (ascii(4, 8) === "ftyp" && /^avi[fs]$/.test(ascii(8, 12))) return "image/avif";
  const head = new TextDecoder().decode(bytes.slice(0, 256)).trimStart();
  if (head.startsWith("<svg") || (head.startsWith("<?xml") && head.includes("<svg"))) return "image/svg+xml";
  return undefined;
}

const formatSize = (n: number) => (n < 1024 ? `${n} B` : n < 1024 * 1024 ? `${(n / 1024).toFixed(1)} KB` : `${(n / 1024 / 1024).toFixed(1)} MB`);

export function GeneratedImage({ image }: { image: { path: string; name?: string; alt?: string } }) {
  const name = image.name || image.path.split("/").pop() || "image";
  const [state, setState] = useState<{ url: string; size: number } | "loading" | "failed">("loading");
  const [viewing, setViewing] = useState(false);
  useEffect(() => {
    let url: string | null = null;
    let live = true;
    setState("loading");
    readBinaryFile(image.path).then(
      (bytes) => {
        const type = imageType(bytes);
        if (!live) return;
        if (!type) return setState("failed");
        url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
        setState({ url, size: bytes.length });
      },
      () => live && setState("failed"),
    );
    return () => {
      live = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [image.path]);
  if (state === "loading" || state === "failed") {
    return (
      <div className="my-2 rounded-lg border border-edge px-3 py-2 text-[12px] opacity-70" data-generated-image={state}>
        <div>{state === "loading" ? "Loading generated image…" : "Could not open generated image."}</div>
        <div className="opacity-60">{name}</div>
      </div>
    );
  }
  return (
    <figure className="my-2" data-generated-image="ready">
      <button type="button" className="block overflow-hidden rounded-lg border border-edge" aria-label={`Open ${name} full screen`} onClick={() => setViewing(true)}>
        <img src={state.url} alt={image.alt ?? name} className="block max-h-[min(70vh,640px)] max-w-full object-contain" draggable={false} />
      </button>
      <figcaption className="mt-1 text-[11px] opacity-60">
        {name} · {formatSize(state.size)}
      </figcaption>
      {viewing && <ImageViewer src={state.url} alt={image.alt ?? name} onClose={() => setViewing(false)} />}
    </figure>
  );
}
