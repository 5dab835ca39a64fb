// The whiteboard's live handler: the open view's draw and read, as the app
// actions "whiteboard.draw" and "whiteboard.read" reach them. The most
// recently registered view is the live one; requests made while no view is
// registered wait for one (the caller opens the Whiteboard and bounds the wait).
// A caller that is a sheet's chat has its request's sheet set by `callerSheet`.

import type { DrawAnswer, DrawRequest, ReadAnswer } from "./store";

export interface WhiteboardLiveHandler {
  draw(request: DrawRequest): Promise<DrawAnswer>;
  read(request: { sheetId?: string }): Promise<ReadAnswer>;
}

let live: WhiteboardLiveHandler | null = null;
const waiting: ((handler: WhiteboardLiveHandler) => void)[] = [];

/** Registers the view as the live one; waiting requests run at once. The returned function ends the registration. */
export function registerWhiteboardHandler(handler: WhiteboardLiveHandler): () => void {
  live = handler;
  for (const run of waiting.splice(0)) run(handler);
  return () => {
    if (live === handler) live = null;
  };
}

export const whiteboardHandler = (): WhiteboardLiveHandler | null => live;

/** The live handler, now or once a view registers (the app-action handler opens the tab and times the wait). */
export function whenWhiteboardLive(signal?: AbortSignal): Promise<WhiteboardLiveHandler> {
  if (live) return Promise.resolve(live);
  return new Promise((resolve, reject) => {
    const run = (handler: WhiteboardLiveHandler) => resolve(handler);
    waiting.push(run);
    signal?.addEventListener("abort", () => {
      const at = waiting.indexOf(run);
      if (at >= 0) waiting.splice(at, 1);
      reject(new Error("The Whiteboard did not open."));
    });
  });
}

/** How long a Whiteboard call waits for the view it opened. */
export const WHITEBOARD_WAIT_MS = 20_000;

/**
 * Runs a call on the live view: at once when one is open, else after `open`
 * shows the Whiteboard and its view registers, at most `waitMs` later; past
 * that the call fails with `late` and never runs.
 */
export async function onLiveWhiteboard<T>(open: () => void, run: (h: WhiteboardLiveHandler) => Promise<T>, late: string, waitMs = WHITEBOARD_WAIT_MS): Promise<T> {
  if (live) return run(live);
  open();
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), waitMs);
  try {
    const handler = await whenWhiteboardLive(abort.signal).catch(() => {
      throw new Error(late);
    });
    return await run(handler);
  } finally {
    clearTimeout(timer);
  }
}
