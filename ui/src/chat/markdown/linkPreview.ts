// Link previews of external addresses: one request per address (and image
// choice) for the page's life, shared while it runs; a failed lookup shows no
// preview.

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

const cache = new Map<string, Promise<LinkPreview | null>>();

const text = (v: unknown) => (typeof v === "string" && v.trim() ? v.trim() : undefined);
const dataImage = (v: unknown) => (typeof v === "string" && v.startsWith("data:image/") ? v : undefined);

/** The preview of a web address, or null when there is none. */
export function linkPreview(url: string, includeImage = false): Promise<LinkPreview | null> {
  const key = `${includeImage ? "1" : "0"}${url}`;
  let hit = cache.get(key);
  if (!hit) {
    hit = call<Record<string, unknown>>("fetch_link_preview", { url, includeImage }).then(
      (r) => {
        const preview: LinkPreview = {
          url,
          title: text(r?.title),
          description: text(r?.description),
          siteName: text(r?.siteName),
          favicon: dataImage(r?.faviconDataUrl),
          image: dataImage(r?.imageDataUrl),
        };
        return preview.title || preview.description ? preview : null;
      },
      () => null,
    );
    cache.set(key, hit);
  }
  return hit;
}

/**
 * Puts a page's preview into the page's cache as the core would return it.
 * For automation only: the test machine reaches no public site.
 */
export function primeLinkPreview(url: string, preview: Omit<LinkPreview, "url">): void {
  for (const image of ["0", "1"]) cache.set(`${image}${url}`, Promise.resolve({ url, ...preview }));
}

export const isWebAddress = (href: string) => /^https?:\/\//i.test(href);

/** The host of an address without "www.", for a card's site line when the page names none. */
export function hostOf(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, "");
  } catch {
    return url;
  }
}


export const MAX_LINK_CARDS = 4;

/**
 * Marks the web links that stand alone at the end of a paragraph or list item
 * as cards (`data-link-card`; `data-card-below` when text comes before them).
 * The renderer parses a reply a markdown block at a time, so the cap of four
 * cards per reply is kept where the cards are drawn.
 */
export function linkCardStep() {
  return (tree: HastNode) => {
    const visit = (node: HastNode) => {
      if (node.tagName === "p" || node.tagName === "li") {
        const kids = (node.children ?? []).filter((c) => !(c.type === "text" && !c.value?.trim()) && !(c.tagName === "ul" || c.tagName === "ol"));
        const last = kids[kids.length - 1];
        const href = last?.tagName === "a" ? last.properties?.href : undefined;
        if (last && typeof href === "string" && isWebAddress(href)) {
          last.properties = { ...last.properties, dataLinkCard: "true", ...(kids.length > 1 ? { dataCardBelow: "true" } : {}) };
        }
      }
      node.children?.forEach(visit);
    };
    visit(tree);
  };
}
