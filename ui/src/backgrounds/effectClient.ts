// The page's side of the background effects: one worker for the page's
// life, each source image loaded into it once, renderings asked for by
// source version, effect and scheme, and both cached as the worker does.

import { effectLight, renderingKey, trimVersions } from "./effects";

interface Reply {
  id: number;
  result?: Blob;
  error?: string;
}

export interface EffectWorker {
  postMessage(message: unknown, transfer?: Transferable[]): void;
  onmessage: ((event: MessageEvent<Reply>) => void) | null;
}

const defaultFactory = (): EffectWorker =>
  new Worker(new URL("./newThreadBackgroundEffects.worker.ts", import.meta.url), { type: "module", name: "newThreadBackgroundEffects.worker" });

let factory: () => EffectWorker = defaultFactory;
let worker: EffectWorker | null = null;
let nextId = 0;
const pending = new Map<number, { resolve(r: Reply): void; reject(e: Error): void }>();
const loads = new Map<string, Promise<void>>();
const renderings = new Map<string, Promise<Blob>>();

/** Test hook: the worker the client starts (a real one by default); forgets every cache. */
export function setEffectWorkerFactory(next: (() => EffectWorker) | null): void {
  factory = next ?? defaultFactory;
  worker = null;
  pending.clear();
  loads.clear();
  renderings.clear();
}

function ask(message: Record<string, unknown>, transfer: Transferable[] = []): Promise<Reply> {
  if (!worker) {
    worker = factory();
    worker.onmessage = (event) => {
      const entry = pending.get(event.data.id);
      if (!entry) return;
      pending.delete(event.data.id);
      if (event.data.error !== undefined) entry.reject(new Error(event.data.error));
      else entry.resolve(event.data);
    };
  }
  const id = ++nextId;
  return new Promise<Reply>((resolve, reject) => {
    pending.set(id, { resolve, reject });
    worker!.postMessage({ id, ...message }, transfer);
  });
}

function cachedPromise<T>(cache: Map<string, Promise<T>>, key: string, make: () => Promise<T>): Promise<T> {
  const existing = cache.get(key);
  if (existing) return existing;
  const made = make();
  cache.set(key, made);
  trimVersions(cache);
  made.catch(() => {
    if (cache.get(key) === made) cache.delete(key);
  });
  return made;
}

function loadSource(sourceKey: string, address: string): Promise<void> {
  return cachedPromise(loads, sourceKey, async () => {
    const response = await fetch(address);
    if (!response.ok) throw new Error("Unable to read the background image.");
    const bytes = await response.arrayBuffer();
    await ask({ kind: "load", sourceKey, bytes }, [bytes]);
  });
}

/** The image at `address` drawn with the effect, as a PNG; cached per source version, effect and scheme. */
export function renderBackgroundEffect(sourceKey: string, address: string, effect: string, light: boolean): Promise<Blob> {
  const lit = effectLight(effect, light);
  return cachedPromise(renderings, renderingKey(sourceKey, effect, lit), async () => {
    await loadSource(sourceKey, address);
    const reply = await ask({ kind: "render", sourceKey, effect, light: lit });
    if (!reply.result) throw new Error("The background effect returned no image.");
    return reply.result;
  });
}

/** What the caches hold, for tests. */
export const effectCacheKeys = () => ({ loads: [...loads.keys()], renderings: [...renderings.keys()] });
