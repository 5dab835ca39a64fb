// The unified-diff worker: one answer per request, with the request's id.

import { computeUnifiedDiff } from "./lineDiff";

self.onmessage = (event: MessageEvent<{ id: number; original: string; current: string }>) => {
  const { id, original, current } = event.data;
  try {
    (self as unknown as Worker).postMessage({ id, result: computeUnifiedDiff(original, current) });
  } catch (error) {
    (self as unknown as Worker).postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
