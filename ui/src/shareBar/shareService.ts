// The share bar's one way to the phone-sharing service: the share list (how
// many phones are paired, what went out last) and the sends, all through the
// sharing feature's own client.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { parseShareList, sendShareClipboard, sendShareFiles, sendShareText, type ShareList } from "../share";

export type { ShareList };

export const loadShareList = async (): Promise<ShareList> => parseShareList(await call("mobile_share_list"));
export const sendText = async (text: string): Promise<void> => void (await sendShareText(text));
export const sendClipboard = async (): Promise<void> => void (await sendShareClipboard());
export const sendFiles = async (paths: string[]): Promise<void> => void (await sendShareFiles(paths, null));
export const onShareChanged = (fn: () => void) => listen("orvex-share-changed", fn);
export const onShareBarShown = (fn: () => void) => listen("share_bar_shown", fn);
export const hideShareBar = () => call<void>("share_bar_hide");

/** The id of the newest item that went out, or null. */
export const lastOutgoing = (list: ShareList): string | null => list.items.find((i) => i.direction === "out")?.id ?? null;
