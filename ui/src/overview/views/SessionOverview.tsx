// The Session overview beside a chat: the header (label, Auto, update and
// close), the four tabs with the overview-wide search, the status line and
// the resizable left edge; under 440 free pixels it floats over the chat.

import { createPortal } from "react-dom";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import type { SessionPaneViewProps } from "../../workspace";
import type { Session } from "../../workspace";
import { findTextRanges, PANEL_SEARCH_MATCH, setHighlightRanges } from "../../chat";
import { errorMessage } from "../../harness/errors";
import { Clean, Loader, PanelRightToggle, Search, Sparkles, Tag, X, ListBullet } from "../../lib/icons";
import { folderInChat, jumpToBlock, JUMP_FAILED, openChatFile } from "../actions";
import { setAutoOn } from "../autoNotes";
import { filesChanged } from "../entries";
import { useAutoOn, useEditingSummary, useJob, useMetadata, usePanelDocument, usePanelView } from "../hooks";
import { setEditingSummary, tidySummary, undoTidy, updateSummary, writeLabel } from "../jobs";
import { metadataLimitError, saveMetadata } from "../metadata";
import { parseNotes } from "../notes";
import { updatePanel } from "../panelClient";
import { deleteBookmark, deletePoint, editBookmark, editPoint, type PanelDocument } from "../panelDoc";
import { OVERVIEW_TABS, setOverviewOpen, setOverviewTab, setOverviewWidth, TAB_LABELS, toggleOverview, MIN_WIDTH, type OverviewTab } from "../viewPrefs";
import { overviewOffered } from "../offered";
import { BookmarksTab, bookmarkMatches, fileMatches, FilesTab, pointMatches, TimelineTab } from "./EntryTabs";
import { SummaryTab, summaryMatches, topicKey } from "./SummaryTab";

const MIN_CHAT = 440;
export const SHORTCUT = "Ctrl+Shift+O";

/** The pane's aside: the toggle, and the overview beside the chat or floating over it. */
export const OverviewAside = memo(function OverviewAside({ session }: SessionPaneViewProps) {
  const view = usePanelView();
  const anchor = useRef<HTMLDivElement>(null);
  const [row, setRow] = useState<RowBox>(NO_ROW);
  const rowWidth = row.width;
  const [floatShown, setFloatShown] = useState(false);
  useLayoutEffect(() => {
    const element = anchor.current?.parentElement;
    if (!element) return;
    const measure = () => {
      const r = element.getBoundingClientRect();
      setRow((old) => (old.left === r.left && old.top === r.top && old.width === r.width && old.height === r.height ? old : { left: r.left, top: r.top, width: r.width, height: r.height }));
    };
    measure();
    const ro = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    ro?.observe(element);
    window.addEventListener("resize", measure);
    return () => {
      ro?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, []);
  useEffect(() => {
    if (!view.open) setFloatShown(false);
  }, [view.open]);
  if (!overviewOffered(session)) return null;
  const floating = rowWidth > 0 && rowWidth - view.width < MIN_CHAT;
  // Floating, it is at most as wide as the row less 16 pixels, never under its least width.
  const floatWidth = Math.max(MIN_WIDTH, Math.min(view.width, rowWidth - 16));
  const outside = floating && floatWidth > rowWidth;
  const toggleTitle = `${view.open ? "Hide" : "Show"} Session overview (${SHORTCUT})`;
  return (
    <>
      <div ref={anchor} className="overview-anchor" aria-hidden="true" />
      <div className="overview-toggles" data-overview-toggles>
        {view.open && floating && !floatShown && (
          <button type="button" className="overview-toggle" aria-label="Show the Session overview" title="Show the Session overview" onClick={() => setFloatShown(true)}>
            <ListBullet size={14} />
          </button>
        )}
        {!(view.open && !floating) && (
          <button type="button" className="overview-toggle" aria-label={toggleTitle} title={toggleTitle} aria-pressed={view.open} onClick={toggleOverview} data-overview-toggle>
            <PanelRightToggle size={14} />
          </button>
        )}
      </div>
      {view.open && (!floating || floatShown) && overview(floating ? floatWidth : view.width)}
    </>
  );
  function overview(width: number) {
    const shown = (
      <SessionOverview
        key={session.id}
        session={session}
        width={width}
        floating={floating}
        outside={outside ? { left: Math.max(0, Math.min(row.left + row.width - width, window.innerWidth - width)), top: row.top, height: row.height } : undefined}
        onClose={floating ? () => setFloatShown(false) : () => setOverviewOpen(false)}
      />
    );
    // A row narrower than the float's least width would clip it: it is laid over the window instead,
    // still at the row's right edge as far as the window allows.
    return outside ? createPortal(shown, document.body) : shown;
  }
});

interface RowBox {
  left: number;
  top: number;
  width: number;
  height: number;
}
const NO_ROW: RowBox = { left: 0, top: 0, width: 0, height: 0 };

interface OverviewProps {
  session: Session;
  width: number;
  floating: boolean;
  /** Laid over the window at this place, outside the row that is too narrow for it. */
  outside?: { left: number; top: number; height: number };
  onClose(): void;
}

const LABEL_TITLE = "Shown in place of the chat title";
const AUTO_TITLE = "A minute after each turn ends, AI adds what is new to the Summary and Timeline. It writes the label only while the chat has none";

function SessionOverview({ session, width, floating, outside, onClose }: OverviewProps) {
  const id = session.id;
  const view = usePanelView();
  const { data: doc, loaded } = usePanelDocument(id);
  const meta = useMetadata(id);
  const notes = meta?.notes ?? "";
  const label = meta?.label ?? "";
  const structure = useMemo(() => parseNotes(notes), [notes]);
  const files = useMemo(() => filesChanged(session.blocks), [session.blocks]);
  const loadedIds = useMemo(() => new Set(session.blocks.map((b) => b.id)), [session.blocks]);
  const auto = useAutoOn(id);
  const summaryRunning = useJob(id, "summary");
  const labelRunning = useJob(id, "label");
  const editing = useEditingSummary(id);
  const busy = !!session.busy;
  const [status, setStatus] = useState("");
  const [undo, setUndo] = useState<{ previous: string; tidied: string } | null>(null);
  const [openTopics, setOpenTopics] = useState<Set<string>>(() => new Set());
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState("");
  const body = useRef<HTMLDivElement>(null);
  const tab = view.tab;

  useEffect(() => () => setEditingSummary(id, false), [id]);

  const say = useCallback((text: string) => setStatus(text), []);
  const saveDoc = useCallback(
    (change: (d: PanelDocument) => PanelDocument) => void updatePanel(id, change).catch((e) => say(`Couldn't save: ${errorMessage(e)}`)),
    [id, say],
  );
  const jump = useCallback((blockId: string, quote?: string) => {
    if (!jumpToBlock(id, blockId, quote)) say(JUMP_FAILED);
  }, [id, say]);

  // Search: counts per tab, and the first tab with a match when the open one has none.
  const q = searching ? query : "";
  const counts = useMemo(() => {
    if (!q.trim()) return null;
    const s = summaryMatches(structure, q);
    return {
      summary: (s.leftOff ? 1 : 0) + s.topics.length,
      timeline: doc.points.filter((p) => pointMatches(p, q)).length,
      bookmarks: doc.bookmarks.filter((b) => bookmarkMatches(b, q, session.blocks)).length,
      files: files.filter((f) => fileMatches(f, q)).length,
    } satisfies Record<OverviewTab, number>;
  }, [q, structure, doc, files, session.blocks]);
  useEffect(() => {
    if (!counts || counts[tab] > 0) return;
    const first = OVERVIEW_TABS.find((t) => counts[t] > 0);
    if (first) setOverviewTab(first);
  }, [counts, tab]);
  useEffect(() => {
    const root = body.current;
    if (!root || !q.trim()) return;
    const owner = {};
    const paint = () => setHighlightRanges(PANEL_SEARCH_MATCH, owner, findTextRanges(root, q.trim()));
    paint();
    const mo = new MutationObserver(paint);
    mo.observe(root, { subtree: true, childList: true, characterData: true });
    return () => {
      mo.disconnect();
      setHighlightRanges(PANEL_SEARCH_MATCH, owner, []);
    };
  }, [q, tab]);

  const closeSearch = () => {
    setSearching(false);
    setQuery("");
  };

  const onTabKey = (e: ReactKeyboardEvent) => {
    if (e.key !== "ArrowRight" && e.key !== "ArrowLeft") return;
    e.preventDefault();
    const at = OVERVIEW_TABS.indexOf(tab);
    const next = OVERVIEW_TABS[(at + (e.key === "ArrowRight" ? 1 : OVERVIEW_TABS.length - 1)) % OVERVIEW_TABS.length];
    setOverviewTab(next);
    requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-overview="${CSS.escape(id)}"] [data-overview-tab="${next}"]`)?.focus());
  };

  // The AI buttons.
  const updateTitle = summaryRunning ? "Updating the summary and timeline…" : busy ? "Wait for the turn to finish" : editing ? "Close the editor first" : "Update the summary and timeline with AI";
  const runUpdate = () => {
    if (summaryRunning || busy || editing) return;
    if (tab === "bookmarks" || tab === "files") setOverviewTab("summary");
    setStatus("");
    updateSummary(id).then(
      (r) => say(r.ok ? (r.added ? "" : "Nothing new since the last update.") : r.message),
      (e) => say(`Couldn't update: ${errorMessage(e)}`),
    );
  };
  const runTidy = () => {
    if (summaryRunning || busy) return;
    setStatus("");
    setUndo(null);
    tidySummary(id).then(
      (r) => {
        if (!r.ok) return say(r.message);
        setOpenTopics(new Set());
        setUndo({ previous: r.previous ?? "", tidied: r.value ?? "" });
        say("Summary tidied.");
      },
      (e) => say(`Couldn't tidy: ${errorMessage(e)}`),
    );
  };
  const runUndo = () => {
    if (!undo || summaryRunning || editing) return;
    const u = undo;
    setUndo(null);
    undoTidy(id, u.previous, u.tidied).then(
      (done) => say(done ? "Summary restored." : "The summary changed since, so Undo is off."),
      (e) => say(`Couldn't undo: ${errorMessage(e)}`),
    );
  };
  const showUndo = !!undo && status === "Summary tidied.";
  const runLabel = () => {
    if (labelRunning || busy) return;
    setStatus("");
    writeLabel(id).then(
      (r) => !r.ok && say(r.message),
      (e) => say(`Couldn't write the label: ${errorMessage(e)}`),
    );
  };
  const saveNotes = async (next: string): Promise<boolean> => {
    const limit = metadataLimitError(label, next);
    if (limit) {
      say(limit);
      return false;
    }
    try {
      await saveMetadata(id, label, next);
      return true;
    } catch (e) {
      say(`Couldn't save: ${errorMessage(e)}`);
      return false;
    }
  };

  const showSummaryTools = tab === "summary" && !editing && !q.trim();
  const tabContext = { doc, loaded, blocks: session.blocks, loadedIds, query: q, jump };
  return (
    <aside
      className={floating ? "session-overview floating" : "session-overview"}
      style={outside ? { width, position: "fixed", left: outside.left, top: outside.top, height: outside.height, right: "auto", bottom: "auto" } : { width }}
      data-overview-outside={outside ? "" : undefined}
      aria-label="Session overview"
      data-overview={id}
      onKeyDown={(e) => {
        if (e.key === "Escape" && searching) {
          e.preventDefault();
          closeSearch();
        }
      }}
    >
      {!floating && <ResizeEdge width={width} />}
      <header className="overview-header">
        <LabelField sessionId={id} label={label} notes={notes} placeholder={session.title || "Label"} disabled={labelRunning} onMessage={say} />
        <button type="button" className="overview-icon" aria-label="Write the label with AI" title={labelRunning ? "Writing the label…" : "Write the label with AI"} disabled={labelRunning || busy} onClick={runLabel}>
          {labelRunning ? <Loader size={13} className="animate-spin" /> : <Tag size={13} />}
        </button>
        <label className="overview-auto" title={AUTO_TITLE}>
          <input type="checkbox" role="switch" aria-label="Auto summary for this chat" checked={auto} onChange={(e) => setAutoOn(id, e.target.checked)} />
          <span>Auto</span>
        </label>
        <button type="button" className="overview-icon" aria-label="Update the summary and timeline with AI" title={updateTitle} disabled={summaryRunning || busy || editing} onClick={runUpdate} data-overview-update>
          {summaryRunning ? <Loader size={13} className="animate-spin" /> : <Sparkles size={13} />}
        </button>
        <button type="button" className="overview-icon" aria-label="Close Session overview" title={`Close Session overview (${SHORTCUT})`} onClick={onClose}>
          <X size={13} />
        </button>
      </header>
      <div className="overview-tabbar">
        <div role="tablist" aria-label="Session overview tabs" className="overview-tabs" onKeyDown={onTabKey}>
          {OVERVIEW_TABS.map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={t === tab}
              tabIndex={t === tab ? 0 : -1}
              data-overview-tab={t}
              className="overview-tab"
              onClick={() => setOverviewTab(t)}
            >
              {TAB_LABELS[t]}
              {counts && <span className="overview-count">{counts[t]}</span>}
            </button>
          ))}
        </div>
        <button
          type="button"
          className="overview-icon"
          aria-label={searching ? "Close search" : "Search the overview"}
          title={searching ? "Close search" : "Search the overview"}
          aria-pressed={searching}
          onClick={() => (searching ? closeSearch() : setSearching(true))}
        >
          <Search size={12} />
        </button>
      </div>
      {showSummaryTools && structure.topics.length > 0 && (
        <div className="overview-tools">
          {structure.topics.length > 1 && (
            <button type="button" className="overview-link" title={busy ? "Wait for the turn to finish" : "Tidy summary: merge repeated headings and drop routine steps"} disabled={summaryRunning || busy} onClick={runTidy}>
              <Clean size={12} /> Tidy summary
            </button>
          )}
          <button type="button" className="overview-link" onClick={() => setOpenTopics(openTopics.size ? new Set() : new Set(structure.topics.map(topicKey)))}>
            {openTopics.size ? "Collapse all" : "Expand all"}
          </button>
        </div>
      )}
      {searching && (
        <input className="overview-search" autoFocus placeholder="Search all tabs" aria-label="Search all tabs" value={query} onChange={(e) => setQuery(e.target.value)} />
      )}
      <div className="overview-body" role="tabpanel" aria-label={TAB_LABELS[tab]} ref={body}>
        {tab === "summary" && (
          <SummaryTab
            notes={notes}
            structure={structure}
            cwd={session.cwd}
            query={q}
            open={openTopics}
            onToggle={(k) => setOpenTopics((s) => {
              const n = new Set(s);
              if (!n.delete(k)) n.add(k);
              return n;
            })}
            editing={editing}
            onEdit={(on) => setEditingSummary(id, on)}
            onSave={saveNotes}
            writeSummary={{ run: runUpdate, disabled: summaryRunning || busy || editing, title: updateTitle }}
          />
        )}
        {tab === "timeline" && (
          <TimelineTab
            {...tabContext}
            onEdit={(pid, t) => saveDoc((d) => editPoint(d, pid, t))}
            onDelete={(pid) => saveDoc((d) => deletePoint(d, pid))}
          />
        )}
        {tab === "bookmarks" && (
          <BookmarksTab
            {...tabContext}
            onEdit={(bid, t) => saveDoc((d) => editBookmark(d, bid, t))}
            onDelete={(bid) => saveDoc((d) => deleteBookmark(d, bid))}
          />
        )}
        {tab === "files" && (
          <FilesTab
            {...tabContext}
            files={files}
            cwd={session.cwd}
            folderOf={(p) => folderInChat(p, session.cwd) ?? p.replace(/\\/g, "/").replace(/\/[^/]*$/, "")}
            onOpen={(p) => openChatFile(p, session.cwd)}
          />
        )}
      </div>
      <div className="overview-status" role="status" aria-live="polite" data-overview-status data-empty={status || showUndo ? undefined : ""}>
        <span>{status}</span>
        {showUndo && (
          <button type="button" className="overview-link" disabled={summaryRunning || editing} onClick={runUndo}>
            Undo
          </button>
        )}
      </div>
    </aside>
  );
}

function ResizeEdge({ width }: { width: number }) {
  const [drag, setDrag] = useState<{ x: number; w: number; aside: HTMLElement | null } | null>(null);
  const [live, setLive] = useState<number | null>(null);
  useEffect(() => {
    if (!drag) return;
    const aside = drag.aside;
    const move = (e: PointerEvent) => {
      const w = Math.min(520, Math.max(MIN_WIDTH, drag.w + (drag.x - e.clientX)));
      setLive(w);
      if (aside) aside.style.width = `${w}px`;
    };
    const up = (e: PointerEvent) => {
      setOverviewWidth(drag.w + (drag.x - e.clientX));
      setDrag(null);
      setLive(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up, { once: true });
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
  }, [drag]);
  return (
    <div
      className="overview-resize"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize Session overview"
      aria-valuenow={live ?? width}
      onPointerDown={(e) => {
        e.preventDefault();
        setDrag({ x: e.clientX, w: width, aside: e.currentTarget.parentElement });
      }}
    />
  );
}

function LabelField(p: { sessionId: string; label: string; notes: string; placeholder: string; disabled: boolean; onMessage(m: string): void }) {
  const [focused, setFocused] = useState(false);
  const [text, setText] = useState(p.label);
  const skip = useRef(false);
  useEffect(() => {
    if (!focused) setText(p.label);
  }, [p.label, focused]);
  const leave = () => {
    setFocused(false);
    if (skip.current) {
      skip.current = false;
      setText(p.label);
      return;
    }
    if (text.trim() === p.label.trim()) return;
    const limit = metadataLimitError(text, p.notes);
    if (limit) return p.onMessage(limit);
    saveMetadata(p.sessionId, text, p.notes).catch((e) => p.onMessage(`Couldn't save the label: ${errorMessage(e)}`));
  };
  return (
    <input
      className="overview-label"
      aria-label="Chat label"
      title={LABEL_TITLE}
      placeholder={p.placeholder}
      maxLength={120}
      value={text}
      disabled={p.disabled}
      onFocus={() => setFocused(true)}
      onBlur={leave}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          e.currentTarget.blur();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          skip.current = true;
          e.currentTarget.blur();
        }
      }}
    />
  );
}
