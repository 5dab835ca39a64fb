// The share bar's one way to the phone-sharing service: the share list (how
// many phones are paired, what went out last) and the sends. Everything the
// bar shares goes through these calls.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";

export interface ShareListItem {
  id: string;
  direction: "in" | "out";
}
export interface ShareList {
  items: ShareListItem[];
  phones: number;
  limit: number;
}

/** The share list reader: anything that is no list gives an empty one. */
export function readShareList(value: unknown): ShareList {
  const v = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const items = Array.isArray(v.items)
    ? v.items.flatMap((i) => (i && typeof i === "object" && typeof (i as ShareListItem).id === "string" ? [{ id: (i as ShareListItem).id, direction: (i as ShareListItem).direction === "out" ? ("out" as const) : ("in" as const) }] : []))
    : [];
  const phones = typeof v.phones === "number" && v.phones >= 0 ? v.phones : 0;
  const limit = typeof v.limit === "number" ? v.limit : 0;
  return { items, phones, limit };
}

export const loadShareList = async (): Promise<ShareList> => readShareList(await call("mobile_share_list"));
export const sendText = (text: string) => call<void>("mobile_share_send_text", { text, clipboard: false });
export const sendClipboard = () => call<void>("mobile_share_send_clipboard");
export const sendFiles = (paths: string[]) => call<void>("mobile_share_send_files", { paths });
export const onShareChanged = (fn: () => void) => listen("orvex-share-changed", fn);
export const onShareBarShown = (fn: () => void) => listen("share_bar_shown", fn);
export const hideShareBar = () => call<void>("share_bar_hide");

/** The id of the newest item that went out, or null. */
export const lastOutgoing = (list: ShareList): string | null => list.items.find((i) => i.direction === "out")?.id ?? null;
