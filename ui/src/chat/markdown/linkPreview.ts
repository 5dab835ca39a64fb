// Link previews of external addresses, kept in memory only: a card cache of
// the 100 latest previews with their image reduced to the card's width (least
// recently used out first), and a chip cache of previews without image. A
// failed lookup leaves the cache, so it is asked again next time. Also the
// markdown transform that decides which links of a paragraph become cards.

import { call } from "../../lib/bridgeCall";
import type { HastNode } from "./rehype";

export interface LinkPreview {
  url: string;
  title?: string;
  description?: string;
  siteName?: string;
  favicon?: string;
  image?: string;
}

export const CARD_CACHE_SIZE = 100;
export const JPEG_QUALITY = 0.82;

const text = (v: unknown) => (typeof v === "string" && v.trim() ? v.trim() : undefined);
const dataImage = (v: unknown) => (typeof v === "string" && v.startsWith("data:image/") ? v : undefined);

function fromCore(url: string, r: Record<string, unknown> | null): LinkPreview {
  return {
    url,
    title: text(r?.title),
    description: text(r?.description),
    siteName: text(r?.siteName),
    favicon: dataImage(r?.faviconDataUrl),
    image: dataImage(r?.imageDataUrl),
  };
}

/** Scales an image down to `width` (never up) and writes it as JPEG. */
export type ImageReducer = (dataUrl: string, width: number) => Promise<string>;

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("Could not read the preview image"));
    image.src = src;
  });
}

export const reduceImage: ImageReducer = async (dataUrl, width) => {
  const image = await loadImage(dataUrl);
  const scale = Math.min(1, width / (image.naturalWidth || 1));
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(image.naturalWidth * scale));
  canvas.height = Math.max(1, Math.round(image.naturalHeight * scale));
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Could not draw the preview image");
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return canvas.toDataURL("image/jpeg", JPEG_QUALITY);
};

let reducer: ImageReducer = reduceImage;
/** Sets how card images are reduced; tests without a canvas set their own. */
export function setImageReducer(next: ImageReducer): void {
  reducer = next;
}

const cardCache = new Map<string, Promise<LinkPreview>>();
const chipCache = new Map<string, Promise<LinkPreview>>();

/** The preview for a card or hover card, its image reduced to `imageWidth`; rejects when the lookup failed. */
export function cardPreview(url: string, imageWidth: number): Promise<LinkPreview> {
  const key = `${imageWidth} ${url}`;
  const hit = cardCache.get(key);
  if (hit) {
    cardCache.delete(key);
    cardCache.set(key, hit);
    return hit;
  }
  const request = call<Record<string, unknown>>("fetch_link_preview", { url, includeImage: true }).then(async (r) => {
    const preview = fromCore(url, r);
    if (preview.image) {
      try {
        preview.image = await reducer(preview.image, imageWidth);
      } catch {
        preview.image = undefined;
      }
    }
    return preview;
  });
  request.catch(() => {
    if (cardCache.get(key) === request) cardCache.delete(key);
  });
  cardCache.set(key, request);
  while (cardCache.size > CARD_CACHE_SIZE) cardCache.delete(cardCache.keys().next().value as string);
  return request;
}

/** The preview for a chip, without image; rejects when the lookup failed. */
export function chipPreview(url: string): Promise<LinkPreview> {
  const hit = chipCache.get(url);
  if (hit) return hit;
  const request = call<Record<string, unknown>>("fetch_link_preview", { url }).then((r) => fromCore(url, r));
  request.catch(() => {
    if (chipCache.get(url) === request) chipCache.delete(url);
  });
  chipCache.set(url, request);
  return request;
}

/** The keys of the card cache, oldest first; for tests. */
export function cardCacheKeys(): string[] {
  return [...cardCache.keys()];
}

export function clearLinkPreviewCaches(): void {
  cardCache.clear();
  chipCache.clear();
}

/**
 * Puts a page's preview into the caches as the core would return it.
 * For automation only: the test machine reaches no public site.
 */
export function primeLinkPreview(url: string, preview: Omit<LinkPreview, "url">, imageWidths: number[] = [480, 960]): void {
  for (const width of imageWidths) cardCache.set(`${width} ${url}`, Promise.resolve({ url, ...preview }));
  chipCache.set(url, Promise.resolve({ url, ...preview, image: undefined }));
}

export const isWebAddress = (href: string) => /^https?:\/\//i.test(href);

/** The host of an address with its port, without "www.", for a card's site line; the text itself when it does not parse. */
export function hostOf(url: string): string {
  try {
    return new URL(url).host.replace(/^www\./, "");
  } catch {
    return url;
  }
}

/** The label of a card or chip: the link's text unless it only repeats the address. */
export function linkLabel(label: string, url: string): string | undefined {
  const bare = (s: string) => s.trim().replace(/^https?:\/\//i, "").replace(/\/$/, "");
  return label.trim() === "" || bare(label) === bare(url) ? undefined : label;
}

export const MAX_CARDS_BELOW = 4;
const BLOCKS = new Set(["p", "ul", "ol", "div", "pre", "blockquote", "table"]);

const isWebLink = (n: HastNode) => n.type === "element" && n.tagName === "a" && typeof n.properties?.href === "string" && isWebAddress(n.properties.href);

function isBlank(n: HastNode): boolean {
  if (n.type === "comment") return true;
  if (n.type === "text") return !n.value?.trim();
  if (n.type === "element" && (n.tagName === "span" || n.tagName === "br")) return (n.children ?? []).every(isBlank);
  return false;
}

function textOf(n: HastNode): string {
  if (n.type === "text") return n.value ?? "";
  return (n.children ?? []).map(textOf).join("");
}

function webLinksIn(nodes: HastNode[], out: HastNode[] = []): HastNode[] {
  for (const n of nodes) {
    if (n.type !== "element" || n.tagName === "code") continue;
    if (isWebLink(n)) out.push(n);
    else webLinksIn(n.children ?? [], out);
  }
  return out;
}

/**
 * Marks the web links of paragraphs and list items that get preview cards:
 * a lone link at the end of a short text becomes a card in place
 * (`data-link-card="inline"`); otherwise up to four distinct links get a card
 * copy (`data-link-card="below"`) in a row under the text, and the links
 * themselves `data-card-below`.
 */
export function markLinkCards() {
  return (tree: HastNode) => {
    const visit = (node: HastNode) => {
      if (node.type === "element" && (node.tagName === "p" || node.tagName === "li")) mark(node);
      node.children?.forEach(visit);
    };
    visit(tree);
  };
}

function mark(node: HastNode): void {
  const children = node.children ?? [];
  let firstBlock = children.findIndex((c) => c.type === "element" && BLOCKS.has(c.tagName ?? ""));
  if (firstBlock < 0) firstBlock = children.length;
  const inline = children.slice(0, firstBlock);
  const kept = inline.filter((c) => !isBlank(c));
  const last = kept[kept.length - 1];
  if (last && isWebLink(last)) {
    const before = kept.slice(0, -1);
    const prose = before.map(textOf).join("").trim();
    if (webLinksIn(before).length === 0 && [...prose].length <= 48) {
      last.properties = { ...last.properties, dataLinkCard: "inline" };
      return;
    }
  }
  const links = webLinksIn(kept);
  if (!links.length) return;
  const seen = new Set<string>();
  const copies: HastNode[] = [];
  for (const link of links) {
    const href = link.properties?.href as string;
    if (seen.has(href)) continue;
    if (seen.size >= MAX_CARDS_BELOW) break;
    seen.add(href);
    link.properties = { ...link.properties, dataCardBelow: "true" };
    copies.push({
      type: "element",
      tagName: "a",
      properties: { href, dataLinkCard: "below", tabIndex: -1, ariaHidden: "true" },
      children: structuredClone(link.children ?? []),
    });
  }
  const row: HastNode = { type: "element", tagName: "span", properties: { className: ["link-cards-below", "flex", "flex-wrap", "gap-x-2"] }, children: copies };
  node.children = [...children.slice(0, firstBlock), row, ...children.slice(firstBlock)];
}
