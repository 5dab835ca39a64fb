// The displayable addresses of note assets ("/note-assets/<note>/<file>"):
// each asset's file is asked of the core once and kept for the page's life;
// a failed lookup is forgotten so that a later render asks again.

import { convertFileSrc } from "../../bridge/core";
import { call } from "../../lib/bridgeCall";

export const NOTE_ASSET_PREFIX = "/note-assets/";

const addresses = new Map<string, Promise<string>>();

export const isNoteAsset = (source: string) => source.startsWith(NOTE_ASSET_PREFIX);

/** The webview address of a note asset's file; rejects when the core does not know it. */
export function noteImageUrl(asset: string): Promise<string> {
  let known = addresses.get(asset);
  if (!known) {
    known = call<string>("notes_image_path", { asset }).then(convertFileSrc);
    addresses.set(asset, known);
    known.catch(() => addresses.delete(asset));
  }
  return known;
}
