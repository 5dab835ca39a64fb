// The address field: the tab's address while not edited; while edited, the
// typed text with the suggestions under it (bookmarks, running local
// servers, recent pages). Inside it: the loading spinner or a globe, the
// bookmark star and the zoom when it is not 100 %.

import { forwardRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import { Globe, Star } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { bookmarks, isBookmarked, subscribeBookmarks, toggleBookmark } from "../bookmarks";
import { recents, setZoom, type BrowserTab } from "../store";
import { addressSuggestions, localServers, type LocalServer, type Suggestion } from "../suggestions";
import { normalizeBrowserAddress } from "../webLinks";

interface Editing {
  text: string;
  servers: LocalServer[];
  recents: { url: string; title: string }[];
  highlight: number;
}

export const AddressField = forwardRef<HTMLInputElement, { tab: BrowserTab; onOpen: (address: string) => void }>(function AddressField(
  { tab, onOpen },
  ref,
) {
  const [editing, setEditing] = useState<Editing | null>(null);
  const marks = useSyncExternalStore(subscribeBookmarks, bookmarks);
  const [wrap, setWrap] = useState<HTMLDivElement | null>(null);
  const tabAddress = tab.url || tab.pending || "";
  const suggestions: Suggestion[] = editing
    ? addressSuggestions(editing.text, tabAddress, { bookmarks: marks, servers: editing.servers, recents: editing.recents })
    : [];
  const input = () => (typeof ref === "object" ? ref?.current : null);
  const open = (address: string) => {
    setEditing(null);
    input()?.blur();
    onOpen(address);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!editing) return;
    const n = suggestions.length;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (!n) return;
      const step = e.key === "ArrowDown" ? 1 : -1;
      const from = editing.highlight < 0 ? (step === 1 ? -1 : n) : editing.highlight;
      setEditing({ ...editing, highlight: (from + step + n) % n });
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      setEditing(null);
      input()?.blur();
    } else if (e.key === "Enter") {
      e.preventDefault();
      const chosen = editing.highlight >= 0 ? suggestions[editing.highlight] : undefined;
      const address = chosen?.url ?? normalizeBrowserAddress(editing.text);
      if (address) open(address);
    }
  };
  const marked = !!tab.url && isBookmarked(tab.url);
  return (
    <div ref={setWrap} className="browser-address relative flex min-w-0 flex-1 items-center gap-1 rounded bg-black/20 px-2 py-0.5">
      {tab.loading ? (
        <span className="browser-spinner h-3 w-3 shrink-0 animate-spin rounded-full border border-current border-t-transparent" aria-hidden />
      ) : (
        <Globe size={12} className="shrink-0 opacity-60" aria-hidden />
      )}
      <input
        ref={ref}
        className="min-w-0 flex-1 bg-transparent text-[12px] outline-none"
        placeholder="Search or type an address"
        aria-label="Address"
        aria-autocomplete="list"
        aria-expanded={!!editing && suggestions.length > 0}
        value={editing ? editing.text : tabAddress}
        onFocus={(e) => {
          const field = e.currentTarget;
          setEditing({ text: tabAddress, servers: [], recents: recents(), highlight: -1 });
          field.select();
          void localServers().then((servers) => setEditing((cur) => (cur ? { ...cur, servers } : cur)));
        }}
        onBlur={(e) => {
          // Late, so a click on a suggestion lands first; not once the field has focus again.
          const field = e.currentTarget;
          setTimeout(() => {
            if (document.activeElement !== field) setEditing(null);
          }, 120);
        }}
        onChange={(e) => {
          const text = e.target.value;
          setEditing((cur) => (cur ? { ...cur, text, highlight: -1 } : cur));
        }}
        onKeyDown={onKey}
      />
      {!!tab.url && !editing && (
        <button
          type="button"
          aria-label={marked ? "Remove bookmark" : "Bookmark this page"}
          title={marked ? "Remove bookmark (Ctrl+D)" : "Bookmark this page (Ctrl+D)"}
          aria-pressed={marked}
          className={marked ? "text-amber-300" : "opacity-60 hover:opacity-100"}
          onClick={() => toggleBookmark(tab.url, tab.title)}
        >
          <Star size={12} aria-hidden fill={marked ? "currentColor" : "none"} />
        </button>
      )}
      {tab.zoom !== 1 && (
        <button type="button" title="Reset zoom" className="text-[11px] opacity-70 hover:opacity-100" onClick={() => setZoom(tab.id, 1)}>
          {Math.round(tab.zoom * 100)}%
        </button>
      )}
      {editing && suggestions.length > 0 && wrap && (
        <Popover anchor={wrap} side="bottom" align="start" gap={4} width={Math.max(260, wrap.getBoundingClientRect().width)} autoFocus={false}>
          <ul role="listbox" aria-label="Suggestions" className="flex flex-col py-1 text-[12px]">
            {suggestions.map((s, i) => (
              <li
                key={s.url}
                role="option"
                aria-selected={i === editing.highlight}
                className={`flex cursor-default items-center gap-2 px-2 py-1 ${i === editing.highlight ? "bg-white/10" : "hover:bg-white/5"}`}
                onMouseDown={(e) => {
                  e.preventDefault();
                  open(s.url);
                }}
              >
                {s.bookmark ? <Star size={11} className="shrink-0 text-amber-300" aria-hidden /> : <Globe size={11} className="shrink-0 opacity-50" aria-hidden />}
                <span className="min-w-0 flex-1 truncate">{s.label}</span>
                <span className="min-w-0 max-w-[50%] truncate opacity-50">{s.detail}</span>
              </li>
            ))}
          </ul>
        </Popover>
      )}
    </div>
  );
});
