// Square thumbnails of saved images: the centre square scaled to at most
// 224 px, encoded as WebP, at most four made at a time, each path's kept for
// the rest of the run until the file is deleted. Where the browser cannot
// make one, the full image serves.

const SIZE = 224;
const AT_ONCE = 4;
const made = new Map<string, Promise<string>>();
const urls = new Map<string, string>();
let running = 0;
const waiting: (() => void)[] = [];

async function slot<T>(work: () => Promise<T>): Promise<T> {
  if (running >= AT_ONCE) await new Promise<void>((resolve) => waiting.push(resolve));
  running += 1;
  try {
    return await work();
  } finally {
    running -= 1;
    waiting.shift()?.();
  }
}

async function render(previewUrl: string): Promise<string> {
  const image = new Image();
  image.src = previewUrl;
  await image.decode();
  const side = Math.min(image.naturalWidth, image.naturalHeight);
  const out = Math.min(SIZE, side);
  const canvas = document.createElement("canvas");
  canvas.width = out;
  canvas.height = out;
  const context = canvas.getContext("2d");
  if (!context || !side) return previewUrl;
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(image, (image.naturalWidth - side) / 2, (image.naturalHeight - side) / 2, side, side, 0, 0, out, out);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/webp", 0.82));
  return blob ? URL.createObjectURL(blob) : previewUrl;
}

/** The path's thumbnail, made from its full preview once. */
export function thumbnailFor(path: string, previewUrl: string): Promise<string> {
  let pending = made.get(path);
  if (!pending) {
    pending = slot(() => render(previewUrl)).then(
      (url) => {
        if (url !== previewUrl) urls.set(path, url);
        return url;
      },
      () => previewUrl,
    );
    made.set(path, pending);
  }
  return pending;
}

export function releaseThumbnails(paths: readonly string[]): void {
  for (const path of paths) {
    const url = urls.get(path);
    if (url) URL.revokeObjectURL(url);
    urls.delete(path);
    made.delete(path);
  }
}
