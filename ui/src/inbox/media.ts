// Inbox media: which links of an item's Markdown are GitHub or Linear media,
// their bytes fetched by the core (which adds the user's GitHub token only
// for GitHub's own host) and kept in a small in-page cache, and what kind of
// media the bytes are.

import { call } from "../lib/bridgeCall";
import { imageTypeOfBytes } from "../fileViews";

export const INBOX_MEDIA_CACHE_BYTES = 32 * 1024 * 1024;

const GITHUB_HOST = __GITHUB_HOST__.toLowerCase();
const TRAVERSAL = new Set(["..", "%2e.", ".%2e", "%2e%2e"]);

const hostOrSubdomain = (host: string, domain: string) => host === domain || host.endsWith(`.${domain}`);

/** Whether the link is media the inbox fetches through the core. */
export function isInboxMediaUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text.trim());
  } catch {
    return false;
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "") return false;
  const host = url.hostname.replace(/\.$/, "").toLowerCase();
  // The URL parser resolves dot segments, encoded ones too, so the written path is checked.
  const written = text.trim().replace(/^[a-z][a-z0-9+.-]*:\/\/[^/?#]*/i, "").split(/[?#]/)[0];
  if (written.split("/").some((s) => TRAVERSAL.has(s.toLowerCase()))) return false;
  if (hostOrSubdomain(host, "uploads.linear.app") || hostOrSubdomain(host, "githubusercontent.com")) return true;
  if (host !== GITHUB_HOST && host !== `www.${GITHUB_HOST}`) return false;
  const path = url.pathname.toLowerCase();
  if (path.startsWith("/user-attachments/")) return true;
  const parts = path.split("/").filter((s) => s !== "");
  return parts.length >= 4 && parts[2] === "assets" && /^[0-9]+$/.test(parts[3]);
}

export type InboxMediaKind = { kind: "image" | "video"; mime: string };

const ascii = (bytes: Uint8Array, at: number, text: string) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));

/** Image or video by the first bytes; null for anything else. */
export function classifyInboxMedia(bytes: Uint8Array): InboxMediaKind | null {
  const image = imageTypeOfBytes(bytes);
  if (image) return { kind: "image", mime: image };
  if (bytes.length >= 12 && ascii(bytes, 4, "ftyp")) {
    if (ascii(bytes, 8, "avif") || ascii(bytes, 8, "avis")) return null;
    return { kind: "video", mime: ascii(bytes, 8, "qt  ") ? "video/quicktime" : "video/mp4" };
  }
  if (bytes[0] === 0x1a && bytes[1] === 0x45 && bytes[2] === 0xdf && bytes[3] === 0xa3) return { kind: "video", mime: "video/webm" };
  return null;
}

const cache = new Map<string, Uint8Array>();
let cachedBytes = 0;
const inFlight = new Map<string, Promise<Uint8Array>>();

export function rememberInboxMedia(key: string, bytes: Uint8Array): void {
  if (bytes.length > INBOX_MEDIA_CACHE_BYTES) return;
  const old = cache.get(key);
  if (old) {
    cachedBytes -= old.length;
    cache.delete(key);
  }
  cache.set(key, bytes);
  cachedBytes += bytes.length;
  for (const [k, v] of cache) {
    if (cachedBytes <= INBOX_MEDIA_CACHE_BYTES) break;
    cache.delete(k);
    cachedBytes -= v.length;
  }
}

/** The media's bytes: from the cache, from a fetch already running for the same address, or from the core. */
export function loadInboxMedia(url: string): Promise<Uint8Array> {
  const key = url.trim();
  const hit = cache.get(key);
  if (hit) {
    cache.delete(key);
    cache.set(key, hit);
    return Promise.resolve(hit);
  }
  const running = inFlight.get(key);
  if (running) return running;
  const fetch = call<ArrayBuffer>("fetch_inbox_media", { url: key })
    .then((answer) => {
      const bytes = new Uint8Array(answer);
      rememberInboxMedia(key, bytes);
      return bytes;
    })
    .finally(() => inFlight.delete(key));
  inFlight.set(key, fetch);
  return fetch;
}

/** Only for tests: an empty cache. */
export function forgetInboxMediaForTest(): void {
  cache.clear();
  cachedBytes = 0;
  inFlight.clear();
}

export const inboxMediaCacheSizeForTest = () => cachedBytes;
