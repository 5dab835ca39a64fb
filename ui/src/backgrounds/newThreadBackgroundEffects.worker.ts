// The chat background effects worker: loads each source image once (reduced
// to fit 2048 × 2048, with its luma), renders effects as PNG images and keeps
// both, trimmed to the three newest image versions. One message at a time.

import { lumaOf, renderEffectPixels, renderingKey, scaledSize, trimVersions, type SourcePixels } from "./effects";

type Request =
  | { id: number; kind: "load"; sourceKey: string; bytes: ArrayBuffer }
  | { id: number; kind: "render"; sourceKey: string; effect: string; light: boolean };

const sources = new Map<string, SourcePixels>();
const renderings = new Map<string, Blob>();

async function load(sourceKey: string, bytes: ArrayBuffer): Promise<void> {
  const bitmap = await createImageBitmap(new Blob([bytes]));
  const { width, height } = scaledSize(bitmap.width, bitmap.height);
  const context = typeof OffscreenCanvas === "undefined" ? null : new OffscreenCanvas(width, height).getContext("2d", { willReadFrequently: true });
  if (!context) throw new Error("Unable to prepare the background image.");
  context.drawImage(bitmap, 0, 0, width, height);
  bitmap.close();
  const rgba = context.getImageData(0, 0, width, height).data;
  sources.set(sourceKey, { width, height, rgba, luma: lumaOf(rgba) });
  trimVersions(sources);
}

async function render(sourceKey: string, effect: string, light: boolean): Promise<Blob> {
  const source = sources.get(sourceKey);
  if (!source) throw new Error("Background source is not loaded.");
  const key = renderingKey(sourceKey, effect, light);
  const cached = renderings.get(key);
  if (cached) return cached;
  const pixels = renderEffectPixels(source, effect, light);
  const canvas = new OffscreenCanvas(source.width, source.height);
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Unable to render the background effect.");
  context.putImageData(new ImageData(pixels as Uint8ClampedArray<ArrayBuffer>, source.width, source.height), 0, 0);
  const png = await canvas.convertToBlob({ type: "image/png" });
  renderings.set(key, png);
  trimVersions(renderings);
  return png;
}

let queue: Promise<void> = Promise.resolve();

self.onmessage = (event: MessageEvent<Request>) => {
  const request = event.data;
  queue = queue.then(async () => {
    try {
      if (request.kind === "load") {
        await load(request.sourceKey, request.bytes);
        self.postMessage({ id: request.id });
      } else {
        self.postMessage({ id: request.id, result: await render(request.sourceKey, request.effect, request.light) });
      }
    } catch (error) {
      self.postMessage({ id: request.id, error: error instanceof Error ? error.message : String(error) });
    }
  });
};
