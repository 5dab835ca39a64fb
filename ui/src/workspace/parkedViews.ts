// The parked-view cache: chat views of background tabs stay mounted, so a
// tab comes back at once, but only a few and only while they are small. At
// most 4 hidden views stay alive, together within a node budget (50,000
// elements; 10,000 while the pressure switch is on) and 8 MiB of data; past
// that the view parked longest ago is dropped (unmounted) and built again
// when it is shown. A shown view is never dropped, and dropping one loses
// nothing: the session lives in the window's store, not in the view.

export const PARKED_VIEW_LIMIT = 4;
export const PARKED_NODE_BUDGET = 50_000;
export const PRESSURE_NODE_BUDGET = 10_000;
export const PARKED_DATA_LIMIT = 8 * 1024 * 1024;

/** What a hidden view holds: its element count and the bytes of its text and inline media. */
export interface ParkedViewSize {
  nodes: number;
  bytes: number;
}

export interface ParkedViewCache {
  /** The view is shown: it is alive (a dropped one is built again). */
  show(id: string): void;
  /** The view was hidden with this size; the cache trims itself. */
  park(id: string, size: ParkedViewSize): void;
  /** The view is gone for good (its pane closed). */
  forget(id: string): void;
  /** Whether the view may stay mounted. */
  alive(id: string): boolean;
  /** The pressure switch: while on, the node budget is at most 10,000. */
  setPressure(on: boolean): void;
  nodeBudget(): number;
  /** The hidden views kept, parked longest ago first. */
  kept(): string[];
  subscribe(listener: () => void): () => void;
}

export function createParkedViewCache(limits = { views: PARKED_VIEW_LIMIT, nodes: PARKED_NODE_BUDGET, pressureNodes: PRESSURE_NODE_BUDGET, bytes: PARKED_DATA_LIMIT }): ParkedViewCache {
  // Insertion order is parking order: the first entry was parked longest ago.
  const hidden = new Map<string, ParkedViewSize>();
  const dropped = new Set<string>();
  const listeners = new Set<() => void>();
  let pressure = false;

  const notify = () => {
    for (const l of [...listeners]) l();
  };
  const nodeBudget = () => (pressure ? Math.min(limits.pressureNodes, limits.nodes) : limits.nodes);

  /** Drops the oldest hidden views until the rest fit; whether any went. */
  function trim(): boolean {
    let nodes = 0;
    let bytes = 0;
    for (const size of hidden.values()) {
      nodes += size.nodes;
      bytes += size.bytes;
    }
    let changed = false;
    for (const [id, size] of hidden) {
      if (hidden.size <= limits.views && nodes <= nodeBudget() && bytes <= limits.bytes) break;
      hidden.delete(id);
      dropped.add(id);
      nodes -= size.nodes;
      bytes -= size.bytes;
      changed = true;
    }
    return changed;
  }

  return {
    show(id) {
      hidden.delete(id);
      if (dropped.delete(id)) notify();
    },
    park(id, size) {
      if (dropped.has(id)) return;
      hidden.delete(id);
      hidden.set(id, { nodes: Math.max(0, size.nodes), bytes: Math.max(0, size.bytes) });
      if (trim()) notify();
    },
    forget(id) {
      hidden.delete(id);
      dropped.delete(id);
    },
    alive: (id) => !dropped.has(id),
    setPressure(on) {
      if (on === pressure) return;
      pressure = on;
      trim();
      notify();
    },
    nodeBudget,
    kept: () => [...hidden.keys()],
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The window's cache of hidden chat views. */
export const parkedViews = createParkedViewCache();

/**
 * What a mounted view holds: its elements, and as data two bytes per
 * character of its text and of the addresses of its images and media (where
 * inline images keep their data).
 */
export function measureView(root: Element): ParkedViewSize {
  let chars = root.textContent?.length ?? 0;
  for (const media of root.querySelectorAll("img[src], video[src], source[src], image[href]")) chars += (media.getAttribute("src") ?? media.getAttribute("href") ?? "").length;
  return { nodes: root.getElementsByTagName("*").length, bytes: chars * 2 };
}
