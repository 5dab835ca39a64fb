// The pixel work of the chat background effects, as plain functions over
// RGBA bytes: run by the effects worker, tested here without one.

export type BackgroundEffect = "none" | "dither" | "ascii" | "halftone" | "scanlines" | "gradient-blur";

/** The largest side an image keeps before any effect runs. */
export const MAX_EFFECT_SIDE = 2048;

/** The size an image is loaded at: reduced to fit 2048 × 2048, never enlarged. */
export function scaledSize(width: number, height: number): { width: number; height: number } {
  const factor = Math.min(1, MAX_EFFECT_SIDE / width, MAX_EFFECT_SIDE / height);
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}

/** "none" and "dither" render the same for both schemes. */
export const effectLight = (effect: string, light: boolean) => (effect === "none" || effect === "dither" ? false : light);

/** The number after the first "?v=" or "&v=" of a source key; 0 without one. */
export function sourceVersion(key: string): number {
  const m = /[?&]v=(\d+)/.exec(key);
  return m ? Number(m[1]) : 0;
}

export const renderingKey = (sourceKey: string, effect: string, light: boolean) => `${sourceKey}:${effect}:${effectLight(effect, light)}`;

/** Keeps the entries of the 3 highest versions when the map holds more. */
export function trimVersions<V>(cache: Map<string, V>, versionOf: (key: string) => number = sourceVersion): void {
  const versions = [...new Set([...cache.keys()].map(versionOf))].sort((a, b) => b - a);
  if (versions.length <= 3) return;
  const kept = new Set(versions.slice(0, 3));
  for (const key of [...cache.keys()]) if (!kept.has(versionOf(key))) cache.delete(key);
}

/** One byte a pixel: round(0.2126 R + 0.7152 G + 0.0722 B). */
export function lumaOf(rgba: Uint8ClampedArray): Uint8ClampedArray {
  const out = new Uint8ClampedArray(rgba.length / 4);
  for (let i = 0, p = 0; i < out.length; i++, p += 4) out[i] = Math.round(0.2126 * rgba[p] + 0.7152 * rgba[p + 1] + 0.0722 * rgba[p + 2]);
  return out;
}

const DITHER = [
  [0, 8, 2, 10],
  [12, 4, 14, 6],
  [3, 11, 1, 9],
  [15, 7, 13, 5],
];

const GLYPHS = [
  [0, 0, 0, 0, 0, 0, 0],
  [0, 0, 0, 0, 0, 4, 0],
  [0, 4, 0, 0, 4, 0, 0],
  [0, 0, 0, 14, 0, 0, 0],
  [0, 0, 14, 0, 14, 0, 0],
  [0, 4, 4, 31, 4, 4, 0],
  [0, 21, 14, 31, 14, 21, 0],
  [10, 10, 31, 10, 31, 10, 10],
  [17, 2, 4, 4, 8, 16, 17],
  [14, 17, 23, 21, 23, 16, 14],
];

/** The box-blur radius of "gradient-blur" for an image of this size. */
export const blurRadius = (width: number, height: number) => Math.min(18, Math.max(3, Math.round(Math.min(width, height) * 0.008)));

const smoothstep = (a: number, b: number, t: number) => {
  const u = Math.min(1, Math.max(0, (t - a) / (b - a)));
  return u * u * (3 - 2 * u);
};

export interface SourcePixels {
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
  luma: Uint8ClampedArray;
}

function dither(s: SourcePixels, out: Uint8ClampedArray): void {
  const { width: W, height: H, rgba } = s;
  for (let y0 = 0; y0 < H; y0 += 2) {
    for (let x0 = 0; x0 < W; x0 += 2) {
      const p = (Math.min(y0 + 1, H - 1) * W + Math.min(x0 + 1, W - 1)) * 4;
      const t = DITHER[(y0 / 2) % 4][(x0 / 2) % 4];
      const m = Math.max(rgba[p], rgba[p + 1], rgba[p + 2]);
      const factor = m / 255 > (t + 0.5) / 16 ? 255 / Math.max(m, 1) : 0.08;
      const r = Math.round(rgba[p] * factor);
      const g = Math.round(rgba[p + 1] * factor);
      const b = Math.round(rgba[p + 2] * factor);
      for (let y = y0; y < Math.min(y0 + 2, H); y++)
        for (let x = x0; x < Math.min(x0 + 2, W); x++) {
          const q = (y * W + x) * 4;
          out[q] = r;
          out[q + 1] = g;
          out[q + 2] = b;
          out[q + 3] = rgba[p + 3];
        }
    }
  }
}

function ascii(s: SourcePixels, out: Uint8ClampedArray, light: boolean): void {
  const { width: W, height: H, rgba, luma } = s;
  const bg = light ? 255 : 0;
  for (let y = 0; y < H; y++) {
    const sy = Math.min(8 * Math.floor(y / 8) + 4, H - 1);
    for (let x = 0; x < W; x++) {
      const sx = Math.min(6 * Math.floor(x / 6) + 3, W - 1);
      const si = sy * W + sx;
      const f = light ? 255 - luma[si] : luma[si];
      const glyph = GLYPHS[Math.floor(Math.sqrt(f / 255) * 9)];
      const cx = x % 6;
      const cy = y % 8;
      const inked = cx < 5 && cy < 7 && ((glyph[cy] >> (4 - cx)) & 1) === 1;
      const p = (y * W + x) * 4;
      for (let c = 0; c < 3; c++) out[p + c] = rgba[p + c] * 0.6 + (inked ? rgba[si * 4 + c] : bg) * 0.4;
      out[p + 3] = rgba[p + 3];
    }
  }
}

function halftone(s: SourcePixels, out: Uint8ClampedArray, light: boolean): void {
  const { width: W, height: H, rgba, luma } = s;
  const bg = light ? 255 : 0;
  for (let y0 = 0; y0 < H; y0 += 4) {
    for (let x0 = 0; x0 < W; x0 += 4) {
      const l = light ? 255 - luma[y0 * W + x0] : luma[y0 * W + x0];
      const r = 2 * (0.3 + 0.7 * Math.sqrt(l / 255));
      const sp = (Math.min(y0 + 2, H - 1) * W + Math.min(x0 + 2, W - 1)) * 4;
      const alpha = rgba[sp + 3] / 255;
      for (let dy = 0; dy < 4 && y0 + dy < H; dy++)
        for (let dx = 0; dx < 4 && x0 + dx < W; dx++) {
          const d = Math.sqrt((dx - 1.5) ** 2 + (dy - 1.5) ** 2);
          const g = Math.min(1, Math.max(0, r + 0.5 - d)) * alpha;
          const p = ((y0 + dy) * W + x0 + dx) * 4;
          for (let c = 0; c < 3; c++) out[p + c] = rgba[p + c] * 0.6 + (rgba[sp + c] * g + bg * (1 - g)) * 0.4;
          out[p + 3] = rgba[p + 3];
        }
    }
  }
}

function scanlines(s: SourcePixels, out: Uint8ClampedArray, light: boolean): void {
  const { width: W, height: H, rgba } = s;
  for (let y = 0; y < H; y++) {
    const factor = y % 3 === 0 ? 0.52 : 1;
    for (let x = 0; x < W; x++) {
      const p = (y * W + x) * 4;
      for (let c = 0; c < 3; c++) out[p + c] = light ? rgba[p + c] + (255 - rgba[p + c]) * (1 - factor) : rgba[p + c] * factor;
      out[p + 3] = rgba[p + 3];
    }
  }
}

// One pass of the box filter along lines of `count` values `step` apart,
// with running sums (the window shrinks at the line's ends).
function boxPass(src: Uint8ClampedArray, dst: Uint8ClampedArray, lines: number, count: number, lineStep: number, step: number, radius: number): void {
  for (let line = 0; line < lines; line++) {
    const base = line * lineStep;
    for (let c = 0; c < 4; c++) {
      let sum = 0;
      let n = 0;
      for (let i = 0; i <= Math.min(radius, count - 1); i++, n++) sum += src[base + i * step + c];
      for (let i = 0; i < count; i++) {
        dst[base + i * step + c] = Math.round(sum / n);
        const add = i + radius + 1;
        const drop = i - radius;
        if (add < count) {
          sum += src[base + add * step + c];
          n++;
        }
        if (drop >= 0) {
          sum -= src[base + drop * step + c];
          n--;
        }
      }
    }
  }
}

function gradientBlur(s: SourcePixels, out: Uint8ClampedArray): void {
  const { width: W, height: H, rgba } = s;
  const radius = blurRadius(W, H);
  const rows = new Uint8ClampedArray(rgba.length);
  const blurred = new Uint8ClampedArray(rgba.length);
  boxPass(rgba, rows, H, W, W * 4, 4, radius);
  boxPass(rows, blurred, W, H, 4, W * 4, radius);
  for (let y = 0; y < H; y++) {
    const t = H <= 1 ? 1 : y / (H - 1);
    const mix = smoothstep(0.18, 0.76, t);
    const fade = smoothstep(0.58, 0.94, t);
    for (let x = 0; x < W; x++) {
      const p = (y * W + x) * 4;
      for (let c = 0; c < 3; c++) out[p + c] = Math.round(rgba[p + c] * (1 - mix) + blurred[p + c] * mix);
      out[p + 3] = Math.round(rgba[p + 3] * (1 - fade));
    }
  }
}

/** The effect's pixels for the source; unknown effects draw as "scanlines". */
export function renderEffectPixels(source: SourcePixels, effect: string, light: boolean): Uint8ClampedArray {
  const out = new Uint8ClampedArray(source.rgba.length);
  const lit = effectLight(effect, light);
  switch (effect) {
    case "none":
      out.set(source.rgba);
      break;
    case "dither":
      dither(source, out);
      break;
    case "ascii":
      ascii(source, out, lit);
      break;
    case "halftone":
      halftone(source, out, lit);
      break;
    case "gradient-blur":
      gradientBlur(source, out);
      break;
    default:
      scanlines(source, out, lit);
  }
  return out;
}
