// Find in one open file: the editor's find and replace panel on CodeMirror's
// search, the page-wide registry of preview finders, and the one key handler
// that decides which of them a shortcut reaches.

import {
  closeSearchPanel,
  findNext,
  findPrevious,
  getSearchQuery,
  openSearchPanel,
  replaceAll,
  replaceNext,
  search,
  searchPanelOpen,
  SearchQuery,
  setSearchQuery,
} from "@codemirror/search";
import { EditorSelection, StateEffect, type EditorState, type Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, type Panel, type ViewUpdate } from "@codemirror/view";
import { commandMatches } from "../keys";
import { registerInPageFind } from "../lib/inPageFind";
import { escapeLayerEntry, registerEscapeLayer } from "../lib/popover/dismissal";
import { isMac } from "../lib/platform";

export const MATCH_CAP = 999;
export const INVALID_REGEX = "Invalid regex";
export const NO_RESULTS = "No results";

const MOD = isMac ? "⌘" : "Ctrl+";
const ALT = isMac ? "⌥" : "Alt+";
const SHIFT = isMac ? "⇧" : "Shift+";
const titled = (name: string, keys: string) => `${name} (${keys})`;

/** The counter text of a count: "{i} of {n}" or "{n}", "+" after n when capped. */
export function counterText(count: { total: number; capped: boolean; current: number | null }): string {
  const n = `${count.total}${count.capped ? "+" : ""}`;
  return count.current !== null ? `${count.current} of ${n}` : n;
}

/** The matches of the query in the document, counted up to the cap, and the index of the selection among them. */
export function countMatches(state: EditorState, query: SearchQuery): { text: string; invalid: boolean } {
  if (!query.search) return { text: "", invalid: false };
  if (!query.valid) return { text: INVALID_REGEX, invalid: true };
  const starts: number[] = [];
  const ends: number[] = [];
  const cursor = query.getCursor(state);
  let capped = false;
  for (let next = cursor.next(); !next.done; next = cursor.next()) {
    starts.push(next.value.from);
    ends.push(next.value.to);
    if (starts.length >= MATCH_CAP) {
      capped = true;
      break;
    }
  }
  if (starts.length === 0) return { text: NO_RESULTS, invalid: false };
  const sel = state.selection.main;
  let lo = 0;
  let hi = starts.length - 1;
  let current: number | null = null;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid] < sel.from) lo = mid + 1;
    else if (starts[mid] > sel.from) hi = mid - 1;
    else {
      if (ends[mid] === sel.to) current = mid + 1;
      break;
    }
  }
  return { text: counterText({ total: starts.length, capped, current }), invalid: false };
}

const showReplace = StateEffect.define<boolean>();

function button(label: string, title: string, onClick: () => void, className = "file-find-button"): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = className;
  b.textContent = label;
  b.title = title;
  b.setAttribute("aria-label", title.replace(/ \(.*\)$/, ""));
  b.addEventListener("mousedown", (e) => e.preventDefault());
  b.addEventListener("click", onClick);
  return b;
}

/** The first match at or after the selection (else the first), selected and scrolled to. */
function selectFirstMatch(view: EditorView): void {
  const query = getSearchQuery(view.state);
  if (!query.search || !query.valid) return;
  const from = view.state.selection.main.from;
  let cursor = query.getCursor(view.state, from);
  let found = cursor.next();
  if (found.done) {
    cursor = query.getCursor(view.state);
    found = cursor.next();
  }
  if (found.done) return;
  const { from: a, to: b } = found.value;
  const rect = view.coordsAtPos(a);
  const box = view.scrollDOM.getBoundingClientRect();
  const visible = !!rect && rect.top >= box.top + 24 && rect.bottom <= box.bottom - 24;
  view.dispatch({ selection: EditorSelection.single(a, b), effects: EditorView.scrollIntoView(a, visible ? { y: "nearest", yMargin: 24 } : { y: "center" }) });
}

class FindPanel implements Panel {
  dom: HTMLElement;
  top = true;
  private findField: HTMLInputElement;
  private replaceField: HTMLInputElement;
  private counter: HTMLElement;
  private replaceRow: HTMLElement;
  private toggles: Record<"caseSensitive" | "wholeWord" | "regexp", HTMLButtonElement>;
  private composing = false;
  private dropLayer: (() => void) | null = null;

  constructor(private view: EditorView) {
    const query = getSearchQuery(view.state);
    this.dom = document.createElement("div");
    this.dom.className = "file-find-panel cm-search";
    this.dom.setAttribute("data-editor-find", "");
    const expand = button("›", titled("Toggle Replace", `${MOD}${ALT}F`), () => this.setReplace(this.replaceRow.hidden), "file-find-expand");
    this.findField = this.field("Find", query.search);
    this.findField.setAttribute("main-field", "true");
    this.counter = document.createElement("span");
    this.counter.className = "file-find-counter";
    this.counter.setAttribute("aria-live", "polite");
    const toggle = (label: string, name: string, key: string, flag: "caseSensitive" | "wholeWord" | "regexp") => {
      const b = button(label, titled(name, `${ALT}${key}`), () => this.flip(flag), "file-find-toggle");
      b.setAttribute("aria-label", name);
      return b;
    };
    this.toggles = {
      caseSensitive: toggle("Aa", "Match Case", "C", "caseSensitive"),
      wholeWord: toggle("ab", "Match Whole Word", "W", "wholeWord"),
      regexp: toggle(".*", "Use Regular Expression", "R", "regexp"),
    };
    const findWrap = document.createElement("div");
    findWrap.className = "file-find-field";
    findWrap.append(this.findField, this.counter);
    const row = document.createElement("div");
    row.className = "file-find-row";
    row.append(
      expand,
      findWrap,
      this.toggles.caseSensitive,
      this.toggles.wholeWord,
      this.toggles.regexp,
      button("↑", titled("Previous Match", `${MOD}${SHIFT}G`), () => findPrevious(view)),
      button("↓", titled("Next Match", `${MOD}G`), () => findNext(view)),
      button("×", titled("Close", "Escape"), () => closeSearchPanel(view)),
    );
    this.replaceField = this.field("Replace", query.replace);
    this.replaceRow = document.createElement("div");
    this.replaceRow.className = "file-find-row file-find-replace";
    this.replaceRow.hidden = true;
    this.replaceRow.append(this.replaceField, button("Replace", "Replace", () => replaceNext(view)), button("All", "Replace All", () => replaceAll(view)));
    this.dom.append(row, this.replaceRow);
    this.dom.addEventListener("keydown", (e) => this.onKey(e));
    this.refresh();
  }

  private field(label: string, value: string): HTMLInputElement {
    const input = document.createElement("input");
    input.className = "file-find-input";
    input.placeholder = label;
    input.setAttribute("aria-label", label);
    input.value = value;
    input.spellcheck = false;
    input.addEventListener("compositionstart", () => (this.composing = true));
    input.addEventListener("compositionend", () => {
      this.composing = false;
      this.commit(input === this.findField);
    });
    input.addEventListener("input", () => !this.composing && this.commit(input === this.findField));
    return input;
  }

  private commit(moveSelection: boolean): void {
    const old = getSearchQuery(this.view.state);
    const query = new SearchQuery({ search: this.findField.value, replace: this.replaceField.value, caseSensitive: old.caseSensitive, wholeWord: old.wholeWord, regexp: old.regexp, literal: true });
    if (query.eq(old)) return;
    this.view.dispatch({ effects: setSearchQuery.of(query) });
    if (moveSelection && !this.view.hasFocus) selectFirstMatch(this.view);
  }

  private flip(flag: "caseSensitive" | "wholeWord" | "regexp"): void {
    const old = getSearchQuery(this.view.state);
    const next = new SearchQuery({ search: old.search, replace: old.replace, caseSensitive: old.caseSensitive, wholeWord: old.wholeWord, regexp: old.regexp, literal: true, [flag]: !old[flag] });
    this.view.dispatch({ effects: setSearchQuery.of(next) });
    if (!this.view.hasFocus) selectFirstMatch(this.view);
  }

  private onKey(e: KeyboardEvent): void {
    if (e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
      const flag = ({ KeyC: "caseSensitive", KeyW: "wholeWord", KeyR: "regexp" } as const)[e.code as "KeyC" | "KeyW" | "KeyR"];
      if (flag) {
        e.preventDefault();
        this.flip(flag);
        return;
      }
    }
    if (e.key === "Enter" && !e.isComposing) {
      e.preventDefault();
      if (e.target === this.replaceField) replaceNext(this.view);
      else if (e.shiftKey) findPrevious(this.view);
      else findNext(this.view);
    }
  }

  setReplace(shown: boolean, focus = false): void {
    this.replaceRow.hidden = !shown;
    this.dom.toggleAttribute("data-replace", shown);
    if (focus && shown) {
      this.replaceField.focus();
      this.replaceField.select();
    }
  }

  private refresh(): void {
    const query = getSearchQuery(this.view.state);
    for (const flag of ["caseSensitive", "wholeWord", "regexp"] as const) this.toggles[flag].setAttribute("aria-pressed", String(query[flag]));
    const count = countMatches(this.view.state, query);
    this.counter.textContent = count.text;
    this.counter.toggleAttribute("data-invalid", count.invalid || count.text === NO_RESULTS);
  }

  update(update: ViewUpdate): void {
    for (const tr of update.transactions) {
      for (const effect of tr.effects) {
        if (effect.is(setSearchQuery)) {
          const q = effect.value;
          if (this.findField.value !== q.search && document.activeElement !== this.findField) this.findField.value = q.search;
        }
        if (effect.is(showReplace)) this.setReplace(effect.value, effect.value);
      }
    }
    if (update.docChanged || update.selectionSet || update.transactions.some((t) => t.effects.some((e) => e.is(setSearchQuery)))) this.refresh();
  }

  mount(): void {
    this.findField.focus();
    this.findField.select();
    // Escape closes the panel as a layer over its editor, while the editor is shown.
    const view = this.view;
    this.dropLayer = registerEscapeLayer(
      escapeLayerEntry({
        element: () => this.dom,
        onEscape: () => {
          closeSearchPanel(view);
          view.focus();
        },
      }),
    );
  }

  destroy(): void {
    this.dropLayer?.();
  }
}

// ---- the page's editors and previews -------------------------------------------

const editors = new Set<EditorView>();

const tracked = ViewPlugin.define((view) => {
  editors.add(view);
  return { destroy: () => editors.delete(view) };
});

/** The search extension of the file editor with its panel. */
export function editorFind(): Extension {
  return [search({ top: true, literal: true, createPanel: (view) => new FindPanel(view) }), tracked];
}

export function openEditorFind(view: EditorView, replace = false): void {
  openSearchPanel(view);
  view.dispatch({ effects: showReplace.of(replace) });
  if (!replace) {
    const field = view.dom.querySelector<HTMLInputElement>(".file-find-panel input[main-field]");
    field?.focus();
    field?.select();
  }
}

function hiddenUp(el: Element | null): boolean {
  for (let e = el; e; e = e.parentElement) {
    if (e.classList.contains("hidden") || e.classList.contains("invisible") || e.hasAttribute("hidden") || e.getAttribute("aria-hidden") === "true") return true;
  }
  return false;
}

function targetEditor(): EditorView | null {
  const all = [...editors];
  return all.find((v) => v.hasFocus || v.dom.contains(document.activeElement)) ?? all.find((v) => !hiddenUp(v.dom) && v.dom.getClientRects().length > 0) ?? null;
}

export interface PreviewFindTarget {
  root(): Element | null;
  active(): boolean;
  open(): void;
  close(): void;
  isOpen(): boolean;
  next(): void;
  previous(): void;
}

const previews: PreviewFindTarget[] = [];

export function registerPreviewFind(target: PreviewFindTarget): () => void {
  previews.push(target);
  return () => {
    const at = previews.indexOf(target);
    if (at >= 0) previews.splice(at, 1);
  };
}

function targetPreview(): PreviewFindTarget | null {
  for (let i = previews.length - 1; i >= 0; i--) {
    const p = previews[i];
    if (p.active() && !hiddenUp(p.root())) return p;
  }
  return null;
}

const PICKERS = "[data-file-picker], [data-model-picker], [data-branch-picker], [data-skill-picker], [data-mention-picker]";
const modOf = (e: KeyboardEvent) => (isMac ? e.metaKey : e.ctrlKey);
const isF = (e: KeyboardEvent) => e.code === "KeyF" || e.key.toLowerCase() === "f";
const isG = (e: KeyboardEvent) => e.code === "KeyG" || e.key.toLowerCase() === "g";

/** The file views' share of the window's find keys: true when a finder took the key. */
export function handleFindKey(e: KeyboardEvent): boolean {
  if (e.isComposing) return false;
  if (e.target instanceof Element && e.target.closest(PICKERS)) return false;
  const mod = modOf(e);
  const modF = mod && isF(e) && !e.altKey && !e.shiftKey;
  const modAltF = mod && isF(e) && e.altKey && !e.shiftKey;
  const step = e.key === "F3" || (mod && isG(e) && !e.altKey);
  const preview = targetPreview();
  if (preview) {
    if (modF) {
      if (commandMatches("Editor: Find", e, true)) preview.open();
      return true;
    }
    if (preview.isOpen()) {
      if (step) {
        if (e.shiftKey) preview.previous();
        else preview.next();
        return true;
      }
    }
  }
  const view = targetEditor();
  if (!view) return false;
  if (modAltF) {
    if (commandMatches("Editor: Replace", e, true)) openEditorFind(view, true);
    return true;
  }
  if (modF) {
    if (commandMatches("Editor: Find", e, true)) openEditorFind(view);
    return true;
  }
  if (step && searchPanelOpen(view.state)) {
    if (e.shiftKey) findPrevious(view);
    else findNext(view);
    return true;
  }
  return false;
}

/** The "find" menu command: the preview bar when a preview is shown, else the editor's panel. */
export function openFileFind(): boolean {
  const preview = targetPreview();
  if (preview) {
    preview.open();
    return true;
  }
  const view = targetEditor();
  if (!view) return false;
  openEditorFind(view);
  return true;
}

/** Offers the window's find keys to the file views while one is shown. */
export const registerFileFind = (): (() => void) => registerInPageFind({ open: () => void openFileFind(), handleKey: handleFindKey });
