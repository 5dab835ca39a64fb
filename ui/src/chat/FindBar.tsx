// The find bar over a transcript: Ctrl+F (Cmd+F) opens it, the query is
// matched against the blocks (and, when the host can, the whole stored
// session), and the current match is handed to the transcript's navigation.

import { useEffect, useMemo, useRef, useState } from "react";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { ChevronDown, ChevronUp, X } from "../lib/icons";
import { registerInPageFind } from "../lib/inPageFind";
import type { TranscriptBlock as Block } from "../transcript/reducer";
import { findStatus, FIND_SEARCH_DELAY_MS, localMatches, mergeMatches, stepMatch } from "./find";

export interface FindBarProps {
  blocks: readonly Block[];
  visible: boolean;
  focused: boolean;
  onNavigate(blockId: string | undefined, query: string): void;
  onSearch?: (query: string) => Promise<string[]>;
  side?: "right" | "left";
}

/** Keys typed in an editor, a terminal, a dialog or the app's search are theirs, not the bar's. */
function foreignElement(el: Element | null): boolean {
  return !!el?.closest(".cm-editor, .orvex-terminal, [role='dialog'], [data-app-search]");
}

/** Keys that belong to something else: text composition, code editors, terminals, dialogs and app searches. */
function foreignTarget(e: KeyboardEvent): boolean {
  return e.isComposing || foreignElement(e.target instanceof Element ? e.target : null);
}

export function FindBar({ blocks, visible, focused, onNavigate, onSearch, side = "right" }: FindBarProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [current, setCurrent] = useState(0);
  const [server, setServer] = useState<{ query: string; ids: string[] } | null>(null);
  const [searching, setSearching] = useState(false);
  const [failed, setFailed] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const navigate = useRef(onNavigate);
  navigate.current = onNavigate;

  const local = useMemo(() => (open ? localMatches(blocks, query) : []), [blocks, query, open]);
  const loaded = useMemo(() => new Set(blocks.map((b) => b.id)), [blocks]);
  const matches = useMemo(() => mergeMatches(server?.query === query ? server.ids : null, local, loaded), [server, query, local, loaded]);
  const index = matches.length ? Math.min(current, matches.length - 1) : 0;

  const close = () => {
    setOpen(false);
    setQuery("");
    setServer(null);
    navigate.current(undefined, "");
  };
  const move = (delta: number) => setCurrent((c) => stepMatch(Math.min(c, Math.max(0, matches.length - 1)), delta, matches.length));

  // The whole-session search runs a moment after the query settles.
  useEffect(() => {
    if (!open || !onSearch || !query.trim()) {
      setSearching(false);
      setFailed(false);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      setSearching(true);
      setFailed(false);
      onSearch(query).then(
        (ids) => live && (setServer({ query, ids }), setSearching(false)),
        () => live && (setFailed(true), setSearching(false)),
      );
    }, FIND_SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [open, onSearch, query]);

  // Every change of the current match or the query moves the transcript on the next frame.
  const target = matches[index];
  useEffect(() => {
    if (!open || !visible) return;
    const frame = requestAnimationFrame(() => navigate.current(target, query));
    return () => cancelAnimationFrame(frame);
  }, [open, visible, target, query]);

  const openFind = () => {
    setOpen(true);
    requestAnimationFrame(() => {
      input.current?.focus();
      input.current?.select();
    });
  };
  // The window's "find" menu item opens this bar while its pane is the focused one.
  useEffect(() => (visible && focused ? registerInPageFind({ open: openFind }) : undefined), [visible, focused]);

  useEffect(() => {
    if (!visible || !focused) return;
    const onKey = (e: KeyboardEvent) => {
      if (foreignTarget(e)) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.altKey && !e.shiftKey && e.key.toLowerCase() === "f") {
        e.preventDefault();
        e.stopPropagation();
        openFind();
        return;
      }
      if (!open) return;
      if (e.key === "F3" || (mod && e.key.toLowerCase() === "g")) {
        e.preventDefault();
        move(e.shiftKey ? -1 : 1);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  });
  const bar = useRef<HTMLDivElement>(null);
  const shownInFocus = useRef(false);
  shownInFocus.current = visible && focused;
  useEscapeLayer(bar, () => close(), { enabled: open, accepts: () => shownInFocus.current && !foreignElement(document.activeElement) });

  if (!open) return null;
  const status = findStatus(query, matches.length, index, searching, failed);
  return (
    <div ref={bar} role="search" aria-label="Find in conversation" className="find-bar" data-find-bar data-side={side}>
      <input
        ref={input}
        className="find-bar-input"
        placeholder="Find in conversation"
        aria-label="Find in conversation"
        autoComplete="off"
        autoCorrect="off"
        spellCheck={false}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setCurrent(0);
        }}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          move(e.shiftKey ? -1 : 1);
        }}
      />
      <span className="find-bar-status" data-find-status>
        {status}
      </span>
      <button type="button" className="find-bar-button" aria-label="Previous match" title="Previous match" disabled={!matches.length} onClick={() => move(-1)}>
        <ChevronUp size={13} />
      </button>
      <button type="button" className="find-bar-button" aria-label="Next match" title="Next match" disabled={!matches.length} onClick={() => move(1)}>
        <ChevronDown size={13} />
      </button>
      <button type="button" className="find-bar-button" aria-label="Close find" title="Close find" onClick={close}>
        <X size={13} />
      </button>
    </div>
  );
}
