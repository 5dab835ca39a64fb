// The toolbar's menus: Bookmarks and More (zoom, page sizes with the
// new-size form, copying addresses, developer tools, the default browser).

import { useState, useSyncExternalStore, type MouseEvent } from "react";
import { Popover } from "../../lib/popover";
import { Check, X } from "../../lib/icons";
import { openUrl } from "../../lib/drag/opener";
import { call } from "../coreTabs";
import { bookmarks, isBookmarked, removeBookmark, subscribeBookmarks, toggleBookmark } from "../bookmarks";
import { shortAddress } from "../chatTexts";
import { openInBackgroundTab } from "../linkGestures";
import { copyLabelled } from "../pageActions";
import {
  addSize,
  BUILT_IN_SIZES,
  copyToClipboard,
  errorText,
  getBrowserState,
  navigate,
  removeSize,
  setSize,
  setZoom,
  showNotice,
  type BrowserTab,
} from "../store";
import { history } from "../pageControl";
import { isWebAddress } from "../webLinks";

const row = "flex w-full items-center gap-2 rounded px-2 py-1 text-left text-[12px] hover:bg-white/10 disabled:opacity-40";
const hostOf = (url: string) => {
  try {
    return new URL(url).host;
  } catch {
    return "";
  }
};

export function BookmarksMenu({ anchor, tab, onClose }: { anchor: Element; tab: BrowserTab; onClose: () => void }) {
  const list = useSyncExternalStore(subscribeBookmarks, bookmarks);
  const marked = !!tab.url && isBookmarked(tab.url);
  const openMark = (e: MouseEvent, url: string) => {
    if (e.button === 1) {
      e.preventDefault();
      openInBackgroundTab(url);
      return;
    }
    if (e.button !== 0) return;
    if (e.ctrlKey || e.metaKey) openInBackgroundTab(url);
    else navigate(tab.id, url);
    onClose();
  };
  return (
    <Popover anchor={anchor} side="bottom" align="end" gap={4} width={300} onDismiss={onClose}>
      <div role="menu" aria-label="Bookmarks" className="flex flex-col p-1">
        <button type="button" role="menuitem" className={row} disabled={!tab.url} onClick={() => {
          toggleBookmark(tab.url, tab.title);
          onClose();
        }}>
          <span className="flex-1">{marked ? "Remove this page" : "Bookmark this page"}</span>
          <span className="opacity-50">Ctrl+D</span>
        </button>
        <div role="separator" className="my-1 border-t border-edge" />
        {list.length === 0 ? (
          <p className="px-2 py-1 text-[12px] opacity-60">No bookmarks yet. Click the star in the address bar, or press Ctrl+D.</p>
        ) : (
          <div className="max-h-[320px] overflow-auto">
            {list.map((b) => (
              <div key={b.url} className="group flex items-center">
                <button
                  type="button"
                  role="menuitem"
                  className={`${row} min-w-0 flex-1`}
                  title={`${b.url}\nCtrl+click or middle-click: open in a background tab`}
                  onClick={(e) => openMark(e, b.url)}
                  onAuxClick={(e) => openMark(e, b.url)}
                >
                  <span className="min-w-0 flex-1 truncate">{b.title || shortAddress(b.url, 80)}</span>
                  <span className="shrink-0 opacity-50">{hostOf(b.url)}</span>
                </button>
                <button type="button" aria-label={`Remove bookmark ${b.title || b.url}`} className="px-1 opacity-50 hover:opacity-100" onClick={() => removeBookmark(b.url)}>
                  <X size={11} aria-hidden />
                </button>
              </div>
            ))}
          </div>
        )}
      </div>
    </Popover>
  );
}

function NewSizeForm({ tab, onDone }: { tab: BrowserTab; onDone: () => void }) {
  const [name, setName] = useState("");
  const [width, setWidth] = useState("");
  const [height, setHeight] = useState("");
  const [error, setError] = useState("");
  const submit = () => {
    const w = Number(width.trim());
    const h = height.trim() ? Number(height.trim()) : undefined;
    const result = addSize(name, w, h);
    if ("error" in result) {
      setError(result.error);
      return;
    }
    setSize(tab.id, result.size);
    onDone();
  };
  return (
    <form className="flex flex-col gap-1 px-2 py-1 text-[12px]" onSubmit={(e) => {
      e.preventDefault();
      submit();
    }}>
      <input aria-label="Name (optional)" placeholder="Name (optional)" maxLength={40} value={name} onChange={(e) => setName(e.target.value)} className="rounded bg-black/20 px-1" />
      <div className="flex gap-1">
        <input aria-label="Width" placeholder="Width" inputMode="numeric" value={width} onChange={(e) => setWidth(e.target.value)} className="w-0 flex-1 rounded bg-black/20 px-1" />
        <input aria-label="Height" placeholder="Height" inputMode="numeric" value={height} onChange={(e) => setHeight(e.target.value)} className="w-0 flex-1 rounded bg-black/20 px-1" />
        <button type="submit" className="rounded bg-white/10 px-2">Add</button>
      </div>
      {error && <p role="alert" className="text-red-300">{error}</p>}
    </form>
  );
}

/** The tab links "Copy all tab links" copies: each tab's web address (else its waiting one), once. */
export function tabLinks(tabs: BrowserTab[]): string[] {
  const links = tabs.map((t) => t.url || t.pending || "").filter((u) => u && isWebAddress(u));
  return [...new Set(links)];
}

export function MoreMenu({ anchor, tab, onClose }: { anchor: Element; tab: BrowserTab; onClose: () => void }) {
  const [form, setForm] = useState(false);
  const sizes = [...BUILT_IN_SIZES, ...getBrowserState().customSizes];
  const same = (s: { width: number; height?: number }) => tab.size?.width === s.width && tab.size?.height === s.height;
  const links = tabLinks(getBrowserState().tabs);
  const address = tab.url || tab.pending || "";
  const close = () => {
    setForm(false);
    onClose();
  };
  const run = (action: () => void) => () => {
    action();
    close();
  };
  return (
    <Popover anchor={anchor} side="bottom" align="end" gap={4} width={240} onDismiss={close}>
      <div role="menu" aria-label="More" className="flex flex-col p-1 text-[12px]">
        <div className="flex items-center gap-1 px-2 py-1">
          <span className="flex-1">Zoom</span>
          <button type="button" aria-label="Zoom out" disabled={!tab.opened} className="rounded px-2 hover:bg-white/10 disabled:opacity-40" onClick={() => setZoom(tab.id, tab.zoom - 0.1)}>−</button>
          <button type="button" aria-label="Reset zoom" disabled={!tab.opened} className="w-12 rounded text-center hover:bg-white/10 disabled:opacity-40" onClick={() => setZoom(tab.id, 1)}>{Math.round(tab.zoom * 100)}%</button>
          <button type="button" aria-label="Zoom in" disabled={!tab.opened} className="rounded px-2 hover:bg-white/10 disabled:opacity-40" onClick={() => setZoom(tab.id, tab.zoom + 0.1)}>+</button>
        </div>
        <div role="separator" className="my-1 border-t border-edge" />
        <div className="px-2 pb-0.5 text-[11px] font-semibold uppercase opacity-60">Page size</div>
        <button type="button" role="menuitemradio" aria-checked={!tab.size} className={row} onClick={run(() => setSize(tab.id, null))}>
          <span className="flex-1">Fit</span>
          {!tab.size && <Check size={12} aria-hidden />}
        </button>
        {sizes.map((s) => (
          <div key={s.id} className="group flex items-center">
            <button type="button" role="menuitemradio" aria-checked={same(s)} className={`${row} flex-1`} onClick={run(() => setSize(tab.id, s))}>
              <span className="flex-1">{s.name}</span>
              <span className="opacity-50">{`${s.width} × ${s.height ?? "auto"}`}</span>
              {same(s) ? <Check size={12} aria-hidden /> : <span className="w-3" />}
            </button>
            {s.own && (
              <button type="button" aria-label={`Remove size ${s.name}`} className="px-1 opacity-50 hover:opacity-100" onClick={() => removeSize(s.id)}>
                <X size={11} aria-hidden />
              </button>
            )}
          </div>
        ))}
        {form ? <NewSizeForm tab={tab} onDone={close} /> : (
          <button type="button" role="menuitem" className={row} onClick={() => setForm(true)}>New size…</button>
        )}
        <div role="separator" className="my-1 border-t border-edge" />
        <button type="button" role="menuitem" className={row} disabled={!tab.opened} onClick={run(() => history(tab.id, "hardReload"))}>Reload without cache</button>
        <button type="button" role="menuitem" className={row} disabled={!address} onClick={run(() => void copyLabelled(address, "Address"))}>Copy address</button>
        <button
          type="button"
          role="menuitem"
          className={row}
          disabled={!links.length}
          onClick={run(() => {
            copyToClipboard(links.join("\n")).then(
              () => showNotice(links.length === 1 ? "Copied 1 tab link" : `Copied ${links.length} tab links`),
              () => showNotice("Couldn't copy the tab links", "error"),
            );
          })}
        >
          Copy all tab links
        </button>
        <button type="button" role="menuitem" className={row} disabled={!tab.opened} onClick={run(() => {
          call("browser_devtools", { tab: tab.id }).catch((error: unknown) => showNotice(errorText(error), "error"));
        })}>Inspect (DevTools)</button>
        <button type="button" role="menuitem" className={row} disabled={!address} onClick={run(() => {
          openUrl(address).catch((error: unknown) => showNotice(errorText(error), "error"));
        })}>Open in default browser</button>
      </div>
    </Popover>
  );
}
