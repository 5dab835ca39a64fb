// The find bar over a rendered preview: matches collected from the preview's
// text per block (a match may cross inline elements, never blocks), marked
// with the page's custom highlights, counted up to the cap.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { isMac } from "../lib/platform";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { counterText, INVALID_REGEX, MATCH_CAP, NO_RESULTS, registerPreviewFind } from "./find";

export const MATCH_HIGHLIGHT = "orvex-file-preview-search-match";
export const CURRENT_HIGHLIGHT = "orvex-file-preview-search-current";
const STYLE_ID = "orvex-file-preview-search-styles";

const BLOCKS = new Set(
  "address article aside blockquote dd details div dl dt figcaption figure footer form h1 h2 h3 h4 h5 h6 header li main nav ol p pre section summary table tbody td tfoot th thead tr ul".split(" "),
);
const SKIPPED = new Set(["SCRIPT", "STYLE", "NOSCRIPT"]);

export interface PreviewQuery {
  text: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  regexp: boolean;
}

export interface PreviewMatches {
  ranges: Range[];
  capped: boolean;
  invalid: boolean;
}

const WORD = /[\p{L}\p{N}_]/u;

/** The matches of the query in the text under `root`, grouped per block. */
export function collectPreviewMatches(root: Element, query: PreviewQuery): PreviewMatches {
  if (!query.text) return { ranges: [], capped: false, invalid: false };
  let pattern: RegExp;
  try {
    const source = query.regexp ? query.text : query.text.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");
    pattern = new RegExp(source, query.caseSensitive ? "gu" : "giu");
  } catch {
    return { ranges: [], capped: false, invalid: true };
  }
  const groups: { block: Element; nodes: Text[] }[] = [];
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
    acceptNode(node) {
      if (!node.nodeValue) return NodeFilter.FILTER_REJECT;
      for (let el = node.parentElement; el && el !== root.parentElement; el = el.parentElement) {
        if (SKIPPED.has(el.tagName) || el.hasAttribute("hidden") || el.getAttribute("aria-hidden") === "true") return NodeFilter.FILTER_REJECT;
        if (el === root) break;
      }
      return NodeFilter.FILTER_ACCEPT;
    },
  });
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    let block: Element = root;
    for (let el = node.parentElement; el && el !== root; el = el.parentElement) {
      if (BLOCKS.has(el.tagName.toLowerCase())) {
        block = el;
        break;
      }
    }
    const last = groups.at(-1);
    if (last && last.block === block) last.nodes.push(node);
    else groups.push({ block, nodes: [node] });
  }
  const ranges: Range[] = [];
  for (const group of groups) {
    const text = group.nodes.map((n) => n.nodeValue ?? "").join("");
    const starts: number[] = [];
    let at = 0;
    for (const n of group.nodes) {
      starts.push(at);
      at += n.nodeValue?.length ?? 0;
    }
    const locate = (offset: number, end: boolean): [Text, number] => {
      let i = starts.length - 1;
      while (i > 0 && (end ? starts[i] >= offset : starts[i] > offset)) i--;
      return [group.nodes[i], offset - starts[i]];
    };
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
      if (m[0] === "") {
        pattern.lastIndex++;
        continue;
      }
      const from = m.index;
      const to = from + m[0].length;
      if (query.wholeWord && ((from > 0 && WORD.test(text[from - 1])) || (to < text.length && WORD.test(text[to])))) continue;
      if (ranges.length >= MATCH_CAP) return { ranges, capped: true, invalid: false };
      const range = root.ownerDocument.createRange();
      const [startNode, startOffset] = locate(from, false);
      const [endNode, endOffset] = locate(to, true);
      range.setStart(startNode, startOffset);
      range.setEnd(endNode, endOffset);
      ranges.push(range);
    }
  }
  return { ranges, capped: false, invalid: false };
}

// ---- highlights ----------------------------------------------------------------

type HighlightRegistry = Map<string, unknown>;
const highlights = (): HighlightRegistry | null => (typeof CSS !== "undefined" && "highlights" in CSS ? (CSS as unknown as { highlights: HighlightRegistry }).highlights : null);
let owner: object | null = null;

function ensureStyles(): void {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement("style");
  style.id = STYLE_ID;
  style.textContent = `::highlight(${MATCH_HIGHLIGHT}) { background-color: rgba(226, 192, 141, 0.46); background-color: color-mix(in srgb, #e2c08d 46%, transparent); }
::highlight(${CURRENT_HIGHLIGHT}) { background-color: rgba(69, 155, 247, 0.62); background-color: color-mix(in srgb, var(--color-accent, #459bf7) 62%, transparent); }`;
  document.head.appendChild(style);
}

function paint(who: object, ranges: Range[], current: number | null): void {
  const registry = highlights();
  if (!registry) return;
  ensureStyles();
  owner = who;
  const Highlight = (window as unknown as { Highlight: new (...r: Range[]) => unknown }).Highlight;
  registry.set(MATCH_HIGHLIGHT, new Highlight(...ranges));
  registry.set(CURRENT_HIGHLIGHT, new Highlight(...(current !== null && ranges[current] ? [ranges[current]] : [])));
}

function clearPaint(who: object): void {
  if (owner !== who) return;
  owner = null;
  highlights()?.delete(MATCH_HIGHLIGHT);
  highlights()?.delete(CURRENT_HIGHLIGHT);
}

// ---- the bar --------------------------------------------------------------------

const MOD = isMac ? "⌘" : "Ctrl+";
const ALT = isMac ? "⌥" : "Alt+";
const SHIFT = isMac ? "⇧" : "Shift+";

/** Wraps a rendered preview with its find bar; the preview registers as a find target while mounted. */
export function PreviewFind({ active, version, children }: { active: boolean; version?: unknown; children: ReactNode }) {
  const content = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const me = useRef({});
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState<PreviewQuery>({ text: "", caseSensitive: false, wholeWord: false, regexp: false });
  const [found, setFound] = useState<PreviewMatches>({ ranges: [], capped: false, invalid: false });
  const [current, setCurrent] = useState<number | null>(null);
  const [mutations, setMutations] = useState(0);
  const scrollWanted = useRef(false);
  const state = useRef({ open, active, found, current });
  state.current = { open, active, found, current };

  const close = useCallback(() => {
    setOpen(false);
    clearPaint(me.current);
    content.current?.closest<HTMLElement>("[aria-label='Markdown preview']")?.focus();
  }, []);
  const bar = useRef<HTMLDivElement>(null);
  useEscapeLayer(bar, close, { enabled: open, accepts: () => state.current.active });
  const step = useCallback((by: 1 | -1) => {
    const n = state.current.found.ranges.length;
    if (n === 0) return;
    scrollWanted.current = true;
    setCurrent((c) => (c === null ? 0 : (c + by + n) % n));
  }, []);

  useEffect(
    () =>
      registerPreviewFind({
        root: () => content.current,
        active: () => state.current.active,
        open: () => {
          setOpen(true);
          scrollWanted.current = true;
          requestAnimationFrame(() => {
            input.current?.focus();
            input.current?.select();
          });
        },
        close,
        isOpen: () => state.current.open,
        next: () => step(1),
        previous: () => step(-1),
      }),
    [close, step],
  );
  useEffect(() => {
    if (!active && open) close();
  }, [active, open, close]);
  // The shell around the preview moves its actions below an open bar.
  useEffect(() => {
    const shell = content.current?.closest(".markdown-view-shell");
    shell?.toggleAttribute("data-file-preview-search-open", open);
    return () => shell?.removeAttribute("data-file-preview-search-open");
  }, [open]);

  // The rendered content is watched while the bar is open.
  useEffect(() => {
    const el = content.current;
    if (!open || !el) return;
    const observer = new MutationObserver(() => setMutations((n) => n + 1));
    observer.observe(el, { childList: true, characterData: true, subtree: true });
    return () => observer.disconnect();
  }, [open]);

  const lastQuery = useRef(query);
  useLayoutEffect(() => {
    if (!open || !content.current) return;
    const next = collectPreviewMatches(content.current, query);
    const newQuery = lastQuery.current !== query;
    lastQuery.current = query;
    setFound(next);
    setCurrent((c) => (next.ranges.length === 0 ? null : newQuery || c === null ? 0 : Math.min(c, next.ranges.length - 1)));
  }, [open, query, version, mutations]);

  useEffect(() => {
    if (!open) return;
    paint(me.current, found.ranges, current);
    if (scrollWanted.current && current !== null) {
      scrollWanted.current = false;
      const range = found.ranges[current];
      const scroller = content.current?.closest<HTMLElement>("[data-preview-scroll]") ?? content.current;
      if (range && scroller) {
        const r = range.getBoundingClientRect();
        const box = scroller.getBoundingClientRect();
        if (r.top < box.top || r.bottom > box.bottom) scroller.scrollTop += r.top - box.top - (box.height - r.height) / 2;
      }
    }
  }, [open, found, current]);
  useEffect(() => () => clearPaint(me.current), []);

  const change = (patch: Partial<PreviewQuery>) => {
    scrollWanted.current = true;
    setQuery((q) => ({ ...q, ...patch }));
  };
  const counter = !query.text ? "" : found.invalid ? INVALID_REGEX : found.ranges.length === 0 ? NO_RESULTS : counterText({ total: found.ranges.length, capped: found.capped, current: current === null ? null : current + 1 });
  const bad = counter === INVALID_REGEX || counter === NO_RESULTS;
  const toggle = (label: string, name: string, key: string, flag: "caseSensitive" | "wholeWord" | "regexp") => (
    <button type="button" className="file-find-toggle" title={`${name} (${ALT}${key})`} aria-label={name} aria-pressed={query[flag]} onMouseDown={(e) => e.preventDefault()} onClick={() => change({ [flag]: !query[flag] })}>
      {label}
    </button>
  );
  const plain = (label: string, name: string, keys: string, run: () => void) => (
    <button type="button" className="file-find-button" title={`${name} (${keys})`} aria-label={name} onMouseDown={(e) => e.preventDefault()} onClick={run}>
      {label}
    </button>
  );
  return (
    <>
      {open && (
        <div
          ref={bar}
          className="file-find-panel preview-find-bar"
          role="search"
          aria-label="Find in preview"
          onKeyDown={(e) => {
            if (e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
              const flag = ({ KeyC: "caseSensitive", KeyW: "wholeWord", KeyR: "regexp" } as const)[e.code as "KeyC"];
              if (flag) {
                e.preventDefault();
                change({ [flag]: !query[flag] });
              }
            } else if (e.key === "Enter") {
              e.preventDefault();
              step(e.shiftKey ? -1 : 1);
            }
          }}
        >
          <div className="file-find-row">
            <div className="file-find-field" data-invalid={bad || undefined}>
              <input ref={input} className="file-find-input" placeholder="Find" aria-label="Find" value={query.text} spellCheck={false} onChange={(e) => change({ text: e.target.value })} />
              <span className="file-find-counter" data-invalid={bad || undefined}>
                {counter}
              </span>
            </div>
            {toggle("Aa", "Match Case", "C", "caseSensitive")}
            {toggle("ab", "Match Whole Word", "W", "wholeWord")}
            {toggle(".*", "Use Regular Expression", "R", "regexp")}
            {plain("↑", "Previous Match", `${MOD}${SHIFT}G`, () => step(-1))}
            {plain("↓", "Next Match", `${MOD}G`, () => step(1))}
            {plain("×", "Close", "Escape", close)}
          </div>
        </div>
      )}
      <div ref={content} className="preview-find-content">
        {children}
      </div>
    </>
  );
}
