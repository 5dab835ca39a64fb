// The window's session panel client: loads, caches and saves each session's
// panel document, keeps saves of one session in order and reloads a session
// when the core says another window (or the phone) changed it.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { emptyDocument, readDocument, writeDocument, type PanelDocument } from "./panelDoc";

export const PANEL_CHANGED_EVENT = "orvex:session-panel-changed";

type Listener = (doc: PanelDocument) => void;

interface Entry {
  doc: PanelDocument;
  loaded: boolean;
  loading: Promise<PanelDocument> | null;
  listeners: Set<Listener>;
  chain: Promise<unknown>;
}

const entries = new Map<string, Entry>();
let stopListening: (() => void) | null = null;
let listenerCount = 0;

function entry(sessionId: string): Entry {
  let e = entries.get(sessionId);
  if (!e) {
    e = { doc: emptyDocument(), loaded: false, loading: null, listeners: new Set(), chain: Promise.resolve() };
    entries.set(sessionId, e);
  }
  return e;
}

function tell(e: Entry): void {
  for (const l of [...e.listeners]) l(e.doc);
}

function startListening(): void {
  try {
    stopListening = listen<unknown>(PANEL_CHANGED_EVENT, (payload) => {
      if (typeof payload === "string" && entries.get(payload)?.listeners.size) void loadPanel(payload).catch(() => undefined);
    });
  } catch {
    stopListening = null;
  }
}

export function subscribePanel(sessionId: string, listener: Listener): () => void {
  const e = entry(sessionId);
  e.listeners.add(listener);
  if (++listenerCount === 1) startListening();
  if (e.listeners.size === 1 && !e.loaded) {
    loadPanel(sessionId).catch((error) => console.warn("Could not load the session panel:", error));
  }
  return () => {
    if (!e.listeners.delete(listener)) return;
    if (--listenerCount === 0) {
      stopListening?.();
      stopListening = null;
    }
  };
}

export function panelSnapshot(sessionId: string): { data: PanelDocument; loaded: boolean } {
  const e = entries.get(sessionId);
  return e?.loaded ? { data: e.doc, loaded: true } : { data: e?.doc ?? EMPTY, loaded: false };
}
const EMPTY = emptyDocument();

/** Reads the session's document from the core; loads of one session at the same time share one call. */
export function loadPanel(sessionId: string): Promise<PanelDocument> {
  const e = entry(sessionId);
  if (e.loading) return e.loading;
  const loading = call<{ data?: unknown } | null>("session_panel_get", { sessionId })
    .then((panel) => {
      e.doc = readDocument(panel && typeof panel === "object" ? panel.data : undefined);
      e.loaded = true;
      tell(e);
      return e.doc;
    })
    .finally(() => {
      if (e.loading === loading) e.loading = null;
    });
  e.loading = loading;
  return loading;
}

export function getPanel(sessionId: string): Promise<PanelDocument> {
  const e = entries.get(sessionId);
  return e?.loaded ? Promise.resolve(e.doc) : loadPanel(sessionId);
}

/**
 * Applies a change to the latest document and saves it. Updates of one session
 * run one after another, each on the result of the previous one; a refused
 * save leaves the cache as it was and rejects.
 */
export function updatePanel(sessionId: string, change: (doc: PanelDocument) => PanelDocument): Promise<PanelDocument> {
  const e = entry(sessionId);
  const run = async (): Promise<PanelDocument> => {
    const base = e.loaded && e.listeners.size ? e.doc : await loadPanel(sessionId);
    const next = change(base);
    if (next === base) return base;
    await call("session_panel_save", { panel: { sessionId, data: writeDocument(next) } });
    e.doc = next;
    e.loaded = true;
    tell(e);
    return next;
  };
  const result = e.chain.then(run, run);
  e.chain = result.catch(() => undefined);
  return result;
}

/** Forgets every cached document (tests start from a fresh window). */
export function resetPanelClient(): void {
  entries.clear();
  stopListening?.();
  stopListening = null;
  listenerCount = 0;
}
