// The page's side of the highlighting worker: requests queued by priority and
// age, equal requests shared, results cached, abandoned work cancelled, and a
// crashed worker replaced on the next request.

import { ResultCache, TRANSCRIPT_THEMES, normalizeLanguage, requestKey, supportedLanguages, supportsLanguage } from "./languages";
import type { HighlightRequest, HighlightTokens } from "./highlightCache";

type Callback = (result: HighlightTokens) => void;

interface Pending {
  id: number;
  key: string;
  options: HighlightRequest;
  callbacks: Set<Callback>;
  priority: number;
}

export type WorkerFactory = () => Worker;

const defaultFactory: WorkerFactory = () => new Worker(new URL("./highlight.worker.ts", import.meta.url), { type: "module" });

export class HighlightClient {
  private cache = new ResultCache<HighlightTokens>();
  private pending = new Map<string, Pending>();
  private inFlight: Pending | null = null;
  private worker: Worker | null = null;
  private nextId = 1;
  private checkQueued = false;

  constructor(private factory: WorkerFactory | null = typeof Worker === "undefined" ? null : defaultFactory) {}

  cached(options: HighlightRequest): HighlightTokens | undefined {
    return this.cache.get(requestKey(options.language, options.themes, options.code));
  }

  highlightCode(options: HighlightRequest, callback: Callback, priority = 0): () => void {
    const key = requestKey(options.language, options.themes, options.code);
    const hit = this.cache.get(key);
    if (hit) {
      callback(hit);
      return () => {};
    }
    if (!this.factory) return () => {};
    let entry = this.pending.get(key);
    if (!entry) {
      entry = { id: this.nextId++, key, options, callbacks: new Set(), priority };
      this.pending.set(key, entry);
    } else entry.priority = Math.min(entry.priority, priority);
    entry.callbacks.add(callback);
    this.pump();
    const held = entry;
    return () => {
      held.callbacks.delete(callback);
      if (held.callbacks.size === 0 && held !== this.inFlight) this.pending.delete(held.key);
      this.scheduleCancelCheck();
    };
  }

  private pump(): void {
    if (this.inFlight || !this.factory) return;
    let best: Pending | null = null;
    for (const p of this.pending.values()) {
      if (p.callbacks.size === 0) continue;
      if (!best || p.priority < best.priority || (p.priority === best.priority && p.id < best.id)) best = p;
    }
    if (!best) return;
    try {
      if (!this.worker) {
        const w = this.factory();
        w.onmessage = (e: MessageEvent) => this.reply(w, e.data);
        w.onerror = () => this.fail(w);
        this.worker = w;
      }
      this.inFlight = best;
      this.worker.postMessage({ id: best.id, options: best.options });
    } catch {
      this.fail(this.worker);
    }
  }

  private reply(from: Worker, data: { id: number; result?: HighlightTokens; error?: string }): void {
    const current = this.inFlight;
    if (from !== this.worker || !current || data.id !== current.id) return;
    this.inFlight = null;
    this.pending.delete(current.key);
    if (data.result && current.callbacks.size > 0) {
      this.cache.set(current.key, data.result, current.options.code.length);
      for (const cb of current.callbacks) cb(data.result);
    }
    this.pump();
  }

  private fail(worker: Worker | null): void {
    if (worker && worker !== this.worker) return;
    this.worker?.terminate();
    this.worker = null;
    this.inFlight = null;
    this.pending.clear();
  }

  private scheduleCancelCheck(): void {
    if (this.checkQueued) return;
    this.checkQueued = true;
    queueMicrotask(() => {
      this.checkQueued = false;
      const current = this.inFlight;
      if (!current || current.callbacks.size > 0) return;
      const lang = normalizeLanguage(current.options.language);
      const themes = JSON.stringify(current.options.themes);
      const seeds = [...this.pending.values()].some(
        (p) =>
          p !== current &&
          p.callbacks.size > 0 &&
          normalizeLanguage(p.options.language) === lang &&
          JSON.stringify(p.options.themes) === themes &&
          p.options.code.startsWith(current.options.code),
      );
      if (seeds) return;
      this.worker?.terminate();
      this.worker = null;
      this.inFlight = null;
      this.pending.delete(current.key);
      this.pump();
    });
  }
}

let shared: HighlightClient | null = null;
const client = () => (shared ??= new HighlightClient());

/** Highlights code in the page's worker; the callback gets the tokens. Returns the unsubscribe. */
export function highlightCode(options: HighlightRequest, callback: Callback, priority = 0): () => void {
  return client().highlightCode(options, callback, priority);
}

export function cachedHighlight(options: HighlightRequest): HighlightTokens | undefined {
  return client().cached(options);
}

/** The code-highlighter plugin of the markdown renderer. */
export const shikiPlugin = {
  name: "shiki" as const,
  type: "code-highlighter" as const,
  supportsLanguage,
  getSupportedLanguages: supportedLanguages,
  getThemes: (): [string, string] => TRANSCRIPT_THEMES,
  highlight(options: { code: string; language: string; themes?: unknown }, callback?: Callback): HighlightTokens | null {
    const req: HighlightRequest = { code: options.code, language: options.language, themes: TRANSCRIPT_THEMES };
    const hit = cachedHighlight(req);
    if (hit) return hit;
    if (callback) highlightCode(req, callback);
    return null;
  },
};
