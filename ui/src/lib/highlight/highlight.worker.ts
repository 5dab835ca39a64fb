// The code highlighting worker: one reply per message, with the same id. The
// page sends one request at a time, so a failure belongs to the current one.

import { createHighlightCache, type HighlightCache, type HighlightRequest } from "./highlightCache";

interface Job {
  id: number;
  options: HighlightRequest;
}

const post = (msg: unknown) => (self as unknown as Worker).postMessage(msg);
const caches = new Map<string, HighlightCache>();
let failCurrent: ((error: unknown) => void) | null = null;

self.onmessage = (event: MessageEvent<Job>) => {
  const { id, options } = event.data;
  let answered = false;
  const answer = (msg: unknown) => {
    if (answered) return;
    answered = true;
    post(msg);
  };
  failCurrent = (error) => answer({ id, error: String(error instanceof Error ? error.message : error) });
  const key = options.themes.join("\0");
  let cache = caches.get(key);
  if (!cache) {
    cache = createHighlightCache({ themes: options.themes, maxEntries: 1, onError: (e) => failCurrent?.(e) });
    caches.set(key, cache);
  }
  const hit = cache.highlight(options, (result) => answer({ id, result }));
  if (hit) answer({ id, result: hit });
};
