// Far turns leave the document: a turn row farther than a screen (at least
// 800 px) above or below the viewport keeps its measured height while its
// content waits in a detached holder, so long transcripts stay fast; it
// returns as it comes near. Other code can hold detaching off while it
// measures the page.

let holds = 0;
const releaseListeners = new Set<() => void>();
const detachers = new Set<TurnDetacher>();

/** Holds detaching off (and restores detached turns) until the returned release is called. */
export function holdTranscriptDetach(): () => void {
  holds += 1;
  for (const d of detachers) d.restoreAll();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds -= 1;
    if (holds === 0) for (const l of [...releaseListeners]) l();
  };
}

export const detachHeld = () => holds > 0;

/** The number of document nodes all transcripts currently hold detached. */
export function detachedNodeCount(): number {
  let n = 0;
  for (const d of detachers) n += d.detachedNodes();
  return n;
}

interface Entry {
  row: HTMLElement;
  holder: HTMLElement;
  detached: boolean;
  nodes: number;
}

const countNodes = (el: Element) => el.getElementsByTagName("*").length + 1;

export class TurnDetacher {
  private entries = new Map<string, Entry>();
  private changed = new Set<string>();
  private frame = 0;
  private width = -1;
  liveId: string | undefined;
  /** While set (an open search, a selection in the view) nothing detaches. */
  suspended = false;
  /** Told after a measurement that detached or restored rows. */
  onChange: (() => void) | null = null;
  private moved = false;

  constructor(private readonly scroller: () => HTMLElement | null) {
    detachers.add(this);
    releaseListeners.add(this.schedule);
  }

  dispose(): void {
    cancelAnimationFrame(this.frame);
    this.restoreAll();
    detachers.delete(this);
    releaseListeners.delete(this.schedule);
    this.entries.clear();
  }

  register(id: string, row: HTMLElement, holder: HTMLElement): void {
    if (holder.parentNode !== row) row.appendChild(holder);
    this.entries.set(id, { row, holder, detached: false, nodes: 0 });
    this.schedule();
  }

  unregister(id: string): void {
    const e = this.entries.get(id);
    if (e) this.restore(e);
    this.entries.delete(id);
  }

  /** A turn whose content changed comes back and is measured afresh. */
  markChanged(id: string): void {
    this.changed.add(id);
    const e = this.entries.get(id);
    if (e?.detached) this.restore(e);
    this.schedule();
  }

  schedule = (): void => {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.measure();
    });
  };

  restoreAll(): void {
    for (const e of this.entries.values()) this.restore(e);
  }

  detachedNodes(): number {
    let n = 0;
    for (const e of this.entries.values()) if (e.detached) n += e.nodes;
    return n;
  }

  isDetached(id: string): boolean {
    return !!this.entries.get(id)?.detached;
  }

  private restore(e: Entry): void {
    if (!e.detached) return;
    this.moved = true;
    e.row.appendChild(e.holder);
    e.row.style.removeProperty("height");
    e.row.removeAttribute("data-history-height");
    e.detached = false;
  }

  measure(): void {
    this.moved = false;
    this.measureRows();
    if (this.moved) this.onChange?.();
  }

  private measureRows(): void {
    const scroller = this.scroller();
    if (!scroller) return;
    if (holds > 0 || this.suspended) {
      this.restoreAll();
      return;
    }
    // A scroller without a box (its tab is hidden) has nothing to measure: the rows stay as
    // they are, with the heights of the width they were measured at, until it shows again.
    const width = scroller.clientWidth;
    if (width === 0) return;
    if (width !== this.width) {
      // Heights kept for another width are wrong: everything comes back and is measured afresh.
      this.width = width;
      this.restoreAll();
    }
    // The live turn and turns whose content changed stay in, measured again next time.
    const keep = new Set(this.changed);
    if (this.liveId !== undefined) keep.add(this.liveId);
    this.changed.clear();
    for (const id of keep) {
      const e = this.entries.get(id);
      if (e) this.restore(e);
    }
    // Every rectangle is read before any row changes, so the whole pass costs one layout.
    const view = scroller.getBoundingClientRect();
    const margin = Math.max(800, scroller.clientHeight);
    const leave: { e: Entry; height: number }[] = [];
    const back: Entry[] = [];
    for (const [id, e] of this.entries) {
      if (keep.has(id)) continue;
      const rect = e.row.getBoundingClientRect();
      const far = rect.bottom < view.top - margin || rect.top > view.bottom + margin;
      if (far && !e.detached && rect.height > 0) leave.push({ e, height: rect.height });
      else if (!far && e.detached) back.push(e);
    }
    for (const e of back) this.restore(e);
    for (const { e, height } of leave) {
      e.nodes = countNodes(e.holder);
      e.row.style.height = `${height}px`;
      e.row.setAttribute("data-history-height", String(Math.round(height)));
      e.holder.remove();
      e.detached = true;
      this.moved = true;
    }
  }
}
