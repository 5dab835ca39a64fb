// Matches of the transcript search painted through the highlight registry,
// and the shared entries other panels paint their own searches into.

export const SEARCH_MATCH = "orvex-transcript-search-match";
export const SEARCH_CURRENT = "orvex-transcript-search-current";
/** The highlight panel searches paint their matches under. */
export const PANEL_SEARCH_MATCH = "orvex-panel-search-match";
export const MAX_MATCHES = 1000;

export interface HighlightRegistry {
  set(name: string, value: unknown): void;
  delete(name: string): void;
}

/** The page's highlight registry, or null where the platform has none. */
export const registry = (): HighlightRegistry | null => {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  return css?.highlights && typeof (globalThis as { Highlight?: unknown }).Highlight === "function" ? css.highlights : null;
};

/** Ranges per owner, per highlight name: an entry shows the union of its owners' ranges. */
const owned = new Map<string, Map<unknown, readonly Range[]>>();

/**
 * Sets one owner's ranges of a highlight: the registry entry becomes the union
 * of every owner's ranges. An owner with no ranges leaves; an empty union
 * removes the entry.
 */
export function setHighlightRanges(name: string, owner: unknown, ranges: readonly Range[]): void {
  const byOwner = owned.get(name) ?? new Map<unknown, readonly Range[]>();
  if (ranges.length) byOwner.set(owner, ranges);
  else byOwner.delete(owner);
  if (byOwner.size) owned.set(name, byOwner);
  else owned.delete(name);
  const reg = registry();
  if (!reg) return;
  if (!byOwner.size) return reg.delete(name);
  const H = (globalThis as unknown as { Highlight: new (...r: Range[]) => unknown }).Highlight;
  reg.set(name, new H(...[...byOwner.values()].flat()));
}

function hidden(node: Node): boolean {
  const el = node.parentElement;
  return !el || !!el.closest("script, style, [hidden], [aria-hidden='true']");
}

/** Elements whose text reads as one run: a match may cross the inline elements inside them. */
const PARAGRAPH = "p, li, h1, h2, h3, h4, h5, h6, td, th, pre, blockquote, dt, dd, figcaption, summary, div";

/**
 * The ranges of the query's case-insensitive literal matches in a root's
 * visible text, at most 1,000. Within one paragraph-like element a match may
 * span several text nodes (bold, code or links inside a sentence).
 */
export function findTextRanges(root: Element, query: string): Range[] {
  const needle = query.toLowerCase();
  if (!needle) return [];
  const out: Range[] = [];
  let run: Text[] = [];
  let runOwner: Element | null = null;
  const search = () => {
    if (!run.length) return;
    const starts: number[] = [];
    let text = "";
    for (const node of run) {
      starts.push(text.length);
      text += (node.textContent ?? "").toLowerCase();
    }
    // The text node and offset of a position in the run; an end sits at the end of the earlier node.
    const locate = (at: number, end: boolean): [Text, number] => {
      let i = starts.length - 1;
      while (i > 0 && (end ? starts[i] >= at : starts[i] > at)) i -= 1;
      return [run[i], at - starts[i]];
    };
    for (let at = text.indexOf(needle); at >= 0 && out.length < MAX_MATCHES; at = text.indexOf(needle, at + needle.length)) {
      const range = document.createRange();
      range.setStart(...locate(at, false));
      range.setEnd(...locate(at + needle.length, true));
      out.push(range);
    }
    run = [];
  };
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode() as Text | null; node && out.length < MAX_MATCHES; node = walker.nextNode() as Text | null) {
    if (hidden(node)) continue;
    const owner = node.parentElement?.closest(PARAGRAPH) ?? null;
    const within = owner && root.contains(owner) && owner !== root ? owner : root;
    if (within !== runOwner) {
      search();
      runOwner = within;
    }
    run.push(node);
  }
  search();
  return out.slice(0, MAX_MATCHES);
}

// WebKit leaves the old paint of a highlight inside inline boxes with their
// own background (inline code) when its ranges change: those elements get a
// repaint of their own.
let painted: Element[] = [];
function repaint(elements: Element[]): void {
  for (const el of elements) {
    if (!(el instanceof HTMLElement)) continue;
    el.style.opacity = "0.999";
    requestAnimationFrame(() => requestAnimationFrame(() => el.style.removeProperty("opacity")));
  }
}
const owners = (ranges: Range[]) => [...new Set(ranges.map((r) => r.startContainer.parentElement).filter((e): e is HTMLElement => !!e))];

/** Matches inside search items; the first one inside the current item as the current match. */
export function applySearchHighlights(root: Element, query: string): number {
  const reg = registry();
  const items = [...root.querySelectorAll("[data-transcript-search-item]")];
  const ranges: Range[] = [];
  let current: Range | undefined;
  for (const item of items) {
    if (ranges.length >= MAX_MATCHES) break;
    const parts = item.querySelectorAll("[data-selectable-agent-response]");
    const scopes = parts.length ? [...parts] : [item];
    for (const scope of scopes) {
      const found = findTextRanges(scope, query).slice(0, MAX_MATCHES - ranges.length);
      if (!current && item.getAttribute("data-transcript-search-current") === "true" && found.length) current = found[0];
      ranges.push(...found);
    }
  }
  if (reg) {
    const H = (globalThis as unknown as { Highlight: new (...r: Range[]) => unknown }).Highlight;
    reg.set(SEARCH_MATCH, new H(...ranges));
    if (current) reg.set(SEARCH_CURRENT, new H(current));
    else reg.delete(SEARCH_CURRENT);
    const now = owners(ranges);
    repaint([...painted, ...now]);
    painted = now;
  }
  return ranges.length;
}

export function clearSearchHighlights(): void {
  const reg = registry();
  reg?.delete(SEARCH_MATCH);
  reg?.delete(SEARCH_CURRENT);
  repaint(painted);
  painted = [];
}
