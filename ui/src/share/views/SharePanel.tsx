// The Share panel: the history with the phone as a conversation, the
// composer, and the Notifications, Files and Settings views.

import { useEffect, useMemo, useRef, useState } from "react";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { Bell, ChevronDown, ChevronUp, Pin, Search, Settings, SmartPhone, Trash2, X } from "../../lib/icons";
import {
  counted,
  FILTER_NAMES,
  formatBytes,
  isPicture,
  matchesFilter,
  matchesSearch,
  shareSections,
  type ShareFilter,
  type ShareItem,
} from "../history";
import {
  clearShares,
  closeSharePanel,
  loadShareHistory,
  newestFromPhone,
  phoneNotificationsView,
  phoneStatusLineView,
  raiseSeenAt,
  runShareAction,
  setShareLimit,
  setShareView,
  shareStorage,
  showShareError,
  takeDrop,
  useShareHistory,
  useSharePanel,
  WIDTH_KEY,
} from "../state";
import { confirmDialog } from "../../lib/dialog";
import { dropPointInPage, subscribeNativeFileDrops } from "../../attachments";
import { PhoneFilesView } from "./PhoneFilesView";
import { FileLine, Picture, Row, SharedText } from "./ShareRow";
import { ShareComposer } from "./ShareComposer";

const PAIR_TEXT = "Pair Orvex on your phone (Settings → Mobile) to send text, links, the clipboard and files both ways.";
const LIMITS = [100, 250, 500, 1000];

function storedWidth(): number {
  const v = Number(localStorage.getItem(WIDTH_KEY));
  return Number.isFinite(v) && v >= 320 ? v : 400;
}

function PinnedStrip({ items, onGo }: { items: ShareItem[]; onGo(item: ShareItem): void }) {
  const [index, setIndex] = useState(0);
  const [open, setOpen] = useState(false);
  if (!items.length) return null;
  const at = Math.min(index, items.length - 1);
  const item = items[at];
  const label = (item.kind === "file" ? (item.name ?? "File") : (item.text ?? "").replace(/\s+/g, " ")).slice(0, 140);
  return (
    <div className="share-pinned" data-share-pinned data-open={open || undefined}>
      <div className="share-pinned-line">
        <Pin size={12} />
        <button type="button" className="share-pinned-text" title="Go to it in the chat" onClick={() => onGo(item)}>
          {label}
        </button>
        {items.length > 1 && (
          <>
            <span className="share-muted">
              {at + 1} of {items.length}
            </span>
            <button type="button" className="share-icon-button" aria-label="Previous pin" onClick={() => setIndex((at - 1 + items.length) % items.length)}>
              ‹
            </button>
            <button type="button" className="share-icon-button" aria-label="Next pin" onClick={() => setIndex((at + 1) % items.length)}>
              ›
            </button>
          </>
        )}
        <button type="button" className="share-icon-button" aria-label={open ? "Fold the pin" : "Open the pin here"} title={open ? "Fold the pin" : "Open the pin here"} aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? <ChevronUp size={12} /> : <ChevronDown size={12} />}
        </button>
      </div>
      {open && (
        <div className="share-pinned-body" data-share-pinned-body>
          {isPicture(item) ? <Picture item={item} tile={false} /> : item.kind === "file" ? <FileLine item={item} /> : <SharedText text={item.text ?? ""} />}
        </div>
      )}
    </div>
  );
}

function SettingsView() {
  const { list, busy, error } = useShareHistory();
  const [storage, setStorage] = useState<{ historyBytes: number; filesBytes: number; files: number } | null>(null);
  const [freed, setFreed] = useState<number | null>(null);
  const reloadStorage = () => void shareStorage().then(setStorage, (e) => showShareError(String(e)));
  useEffect(reloadStorage, []);
  const StatusLine = phoneStatusLineView();
  const paired = (list?.phones ?? 0) > 0;
  return (
    <div className="share-settings" data-share-settings>
      <h3>Phone</h3>
      {paired ? StatusLine ? <StatusLine onError={showShareError} /> : null : <p className="share-muted">Pair Orvex on your phone (Settings → Mobile) to see its battery, storage and network, and to ring it.</p>}
      {error && (
        <p className="share-error" role="alert">
          {error}
        </p>
      )}
      <h3>History</h3>
      <p>
        Keep the last{" "}
        <select
          aria-label="Keep"
          value={list?.limit ?? 100}
          disabled={busy}
          onChange={(e) => void runShareAction(async () => {
            await setShareLimit(Number(e.target.value));
            await loadShareHistory();
          })}
        >
          {LIMITS.map((l) => (
            <option key={l} value={l}>
              {l}
            </option>
          ))}
        </select>{" "}
        items on both. Pinned and saved items don't count.
      </p>
      <h3>Storage on this computer</h3>
      <p data-share-storage>
        {storage
          ? `${storage.files} ${storage.files === 1 ? "file" : "files"} · ${formatBytes(storage.filesBytes)} in Downloads/Orvex · history ${formatBytes(storage.historyBytes)}${freed !== null ? ` · freed ${formatBytes(freed)}` : ""}`
          : "Checking…"}
      </p>
      <button
        type="button"
        className="share-button share-danger"
        title="Delete the history and the received files on this computer and the phone. Pinned and saved items stay."
        disabled={busy}
        onClick={() =>
          void runShareAction(async () => {
            if (!(await confirmDialog("Delete the history and the received files on this computer and the phone? Pinned and saved items stay.", "Delete on both"))) return;
            setFreed(await clearShares());
            reloadStorage();
            await loadShareHistory();
          })
        }
      >
        <Trash2 size={13} /> Delete all
      </button>
    </div>
  );
}

function ShareHistoryView() {
  const { list, loadError, error } = useShareHistory();
  const [search, setSearch] = useState<string | null>(null);
  const [filter, setFilter] = useState<ShareFilter>("all");
  const [flash, setFlash] = useState<string | null>(null);
  const [staged, setStaged] = useState<string[]>([]);
  const [dragging, setDragging] = useState(false);
  const bottom = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const items = list?.items ?? [];
  const shown = useMemo(() => items.filter((i) => matchesFilter(i, filter) && (!search?.trim() || matchesSearch(i, search))), [items, filter, search]);
  const sections = useMemo(() => shareSections(shown), [shown]);
  const pinnedItems = useMemo(() => items.filter((i) => i.pinned).sort((a, b) => a.at - b.at), [items]);
  const newest = shown.reduce((m, i) => Math.max(m, i.at), 0);
  useEffect(() => bottom.current?.scrollIntoView?.({ block: "end" }), [newest, filter, search, !!list]);
  const paired = (list?.phones ?? 0) > 0;
  // While paired, files dropped on the panel are staged.
  useEffect(() => {
    if (!paired) return;
    const inside = (dropX: number, dropY: number) => {
      const r = area.current?.closest("[data-share-panel]")?.getBoundingClientRect();
      const { x, y } = dropPointInPage(dropX, dropY);
      return !!r && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    };
    try {
      return subscribeNativeFileDrops((drop) => {
        if (drop.type === "leave") return setDragging(false);
        const over = inside(drop.x, drop.y);
        if (drop.type === "over") return setDragging(over);
        setDragging(false);
        if (!over || !drop.paths.length || !takeDrop()) return;
        setStaged((now) => [...now, ...drop.paths.filter((p) => !now.includes(p))]);
      });
    } catch (error) {
      console.warn("Share: could not watch for dropped files", error);
    }
  }, [paired]);
  const goTo = (item: ShareItem) => {
    setFilter("all");
    setSearch(null);
    const key = item.groupId ?? item.id;
    setTimeout(() => {
      document.querySelector(`[data-share-row="${CSS.escape(key)}"]`)?.scrollIntoView?.({ block: "center" });
      setFlash(key);
      setTimeout(() => setFlash(null), 1200);
    }, 50);
  };

  return (
    <>
      <div className="share-tools">
        <button type="button" className="share-icon-button" aria-label="Search" aria-pressed={search !== null} onClick={() => setSearch(search === null ? "" : null)}>
          <Search size={13} />
        </button>
        <select aria-label="Show" value={filter} data-marked={filter !== "all" || undefined} onChange={(e) => setFilter(e.target.value as ShareFilter)}>
          {(Object.keys(FILTER_NAMES) as ShareFilter[]).map((f) => (
            <option key={f} value={f}>
              {FILTER_NAMES[f]}
            </option>
          ))}
        </select>
      </div>
      {search !== null && (
        <div className="share-search">
          <input
            autoFocus
            placeholder="Search text, links and file names"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.stopPropagation();
                setSearch(null);
              }
            }}
          />
          {search.trim() && <span className="share-muted">{shown.length}</span>}
          <button type="button" className="share-icon-button" aria-label="Clear search" onClick={() => setSearch(null)}>
            <X size={12} />
          </button>
        </div>
      )}
      <PinnedStrip items={pinnedItems} onGo={goTo} />
      <div className="share-list">
        {!list && !loadError && <div aria-label="Loading Share history" className="share-skeleton" />}
        {!list && loadError && (
          <div role="alert" className="share-alert">
            Couldn't load the Share history. {loadError}
            <button type="button" className="share-button" onClick={() => void loadShareHistory()}>
              Try again
            </button>
          </div>
        )}
        {list && items.length === 0 && (
          <div className="share-empty">
            <p>Nothing shared yet</p>
            <p className="share-muted">{paired ? "Send text, links, the clipboard or files below. Files from the phone go to Downloads/Orvex." : PAIR_TEXT}</p>
          </div>
        )}
        {list && items.length > 0 && shown.length === 0 && (
          <p className="share-muted">
            {search?.trim() ? "No matches." : filter === "saved" ? "Nothing saved yet. Saved items stay when the history fills up or is deleted." : `No ${FILTER_NAMES[filter].toLowerCase()} yet.`}
          </p>
        )}
        {sections.map((s) => (
          <section key={s.label} className="share-day">
            <h4>{s.label}</h4>
            <ul>
              {s.rows.map((r) => (
                <Row key={r.key} row={r} flash={flash === r.key} />
              ))}
            </ul>
          </section>
        ))}
        <div ref={bottom} />
      </div>
      {error && (
        <p className="share-error" role="alert">
          {error}
        </p>
      )}
      {list && (paired ? <ShareComposer staged={staged} onStagedChange={setStaged} /> : items.length > 0 && <p className="share-muted share-pair">{PAIR_TEXT}</p>)}
      <div ref={area} hidden />
      {dragging && paired && <div className="share-drop-overlay">Drop to attach</div>}
    </>
  );
}

export function SharePanel() {
  const { open, view, focusKey } = useSharePanel();
  const { list } = useShareHistory();
  const [width, setWidth] = useState(storedWidth);
  useEffect(() => {
    if (open) void loadShareHistory();
  }, [open]);
  useEffect(() => {
    if (open && list) raiseSeenAt(newestFromPhone(list.items));
  }, [open, list]);
  // Escape closes the panel while the focus is inside it, as a layer over what is beside it.
  const panel = useRef<HTMLElement>(null);
  useEscapeLayer(panel, () => closeSharePanel(), { enabled: open, accepts: () => !!panel.current?.contains(document.activeElement) });
  if (!open) return null;
  const paired = (list?.phones ?? 0) > 0;
  const shownView = !paired && (view === "notifications" || view === "files") ? "share" : view;
  const Notifications = phoneNotificationsView();
  const maxWidth = Math.max(320, Math.round(window.innerWidth * 0.6));
  const items = list?.items ?? [];
  const startResize = (e: React.PointerEvent) => {
    const startX = e.clientX;
    const startWidth = width;
    let latest = startWidth;
    const move = (ev: PointerEvent) => {
      latest = Math.max(320, startWidth + (startX - ev.clientX));
      setWidth(latest);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      localStorage.setItem(WIDTH_KEY, String(Math.round(latest)));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <aside
      ref={panel}
      className="share-panel"
      aria-label="Share panel"
      data-share-panel
      style={{ width: Math.min(width, maxWidth) }}
    >
      <div className="share-resize" role="separator" aria-label="Resize Share panel" onPointerDown={startResize} />
      <header className="share-header">
        <div role="tablist" aria-label="Share views" className="share-tabs">
          <button type="button" role="tab" aria-selected={shownView === "share"} onClick={() => setShareView("share")}>
            <SmartPhone size={13} /> Share
          </button>
          {paired && (
            <button type="button" role="tab" aria-selected={shownView === "notifications"} onClick={() => setShareView("notifications")}>
              {width < 380 ? <Bell size={13} aria-label="Notifications" /> : "Notifications"}
            </button>
          )}
          {paired && (
            <button type="button" role="tab" aria-selected={shownView === "files"} onClick={() => setShareView("files")}>
              Files
            </button>
          )}
        </div>
        {shownView === "share" && list && (
          <span className="share-counter" title={`${counted(items)} of ${list.limit} kept. Pinned and saved items don't count and never roll off. Change it in Settings.`}>
            {counted(items)} / {list.limit}
          </span>
        )}
        <span className="flex-1" />
        <button type="button" className="share-icon-button" aria-label="Settings" aria-pressed={shownView === "settings"} onClick={() => setShareView(shownView === "settings" ? "share" : "settings")}>
          <Settings size={13} />
        </button>
        <button type="button" className="share-icon-button" aria-label="Close Share" onClick={closeSharePanel}>
          <X size={13} />
        </button>
      </header>
      <div className="share-body">
        {shownView === "share" && <ShareHistoryView />}
        {shownView === "settings" && <SettingsView />}
        {shownView === "files" && <PhoneFilesView onError={showShareError} />}
        {shownView === "notifications" && (Notifications ? <Notifications focusKey={focusKey} /> : <p className="share-muted">The phone's notifications show here.</p>)}
      </div>
    </aside>
  );
}
