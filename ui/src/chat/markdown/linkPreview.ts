// Link previews of external addresses: one request per address for the
// page's life, shared while it runs; a failed lookup shows no preview.

import { call } from "../../lib/bridgeCall";

export interface LinkPreview {
  url: string;
  title?: string;
  description?: string;
  siteName?: string;
  image?: string;
}

const cache = new Map<string, Promise<LinkPreview | null>>();

const text = (v: unknown) => (typeof v === "string" && v.trim() ? v.trim() : undefined);

/** The preview of a web address, or null when there is none. */
export function linkPreview(url: string): Promise<LinkPreview | null> {
  let hit = cache.get(url);
  if (!hit) {
    hit = call<Record<string, unknown>>("fetch_link_preview", { url, includeImage: false }).then(
      (r) => {
        const preview = { url, title: text(r?.title), description: text(r?.description), siteName: text(r?.siteName ?? r?.site_name) };
        return preview.title || preview.description ? preview : null;
      },
      () => null,
    );
    cache.set(url, hit);
  }
  return hit;
}

export const isWebAddress = (href: string) => /^https?:\/\//i.test(href);
