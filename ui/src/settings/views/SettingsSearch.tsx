// The search box of the settings header: a combobox over every setting row
// and section, its results in a popover under it.

import { useEffect, useId, useMemo, useRef, useState } from "react";
import { Search, X } from "../../lib/icons";
import { prefs } from "../../lib/preferences";
import { Popover } from "../../lib/popover";
import { hiddenSettingIds, searchSettings, type SettingsSearchResult } from "../searchIndex";
import { stepWithin } from "../selectKeys";

function useInsetLayout(): boolean {
  const [inset, setInset] = useState(() => prefs.insetLayout.load());
  useEffect(() => prefs.insetLayout.subscribe(setInset), []);
  return inset;
}

export function SettingsSearch({ onChoose }: { onChoose(result: SettingsSearchResult): void }) {
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const inset = useInsetLayout();
  const listId = useId();
  const results = useMemo(() => searchSettings(query, 8, hiddenSettingIds(inset)), [query, inset]);
  const open = query.trim() !== "";

  useEffect(() => setActive(0), [query]);

  const choose = (result: SettingsSearchResult | undefined) => {
    if (!result) return;
    setQuery("");
    input.current?.blur();
    onChoose(result);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (!open) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setActive((i) => stepWithin(results.length, i, e.key === "ArrowDown" ? 1 : -1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      choose(results[active]);
    }
  };

  return (
    <div ref={box} className="settings-search" data-settings-search>
      <Search size={12} aria-hidden className="settings-search-icon" />
      <input
        ref={input}
        role="combobox"
        aria-label="Search settings"
        placeholder="Search settings"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open && results.length ? `${listId}-${active}` : undefined}
        aria-autocomplete="list"
        value={query}
        onChange={(e) => setQuery(e.currentTarget.value)}
        onKeyDown={onKeyDown}
        spellCheck={false}
      />
      {query !== "" && (
        <button
          type="button"
          className="settings-search-clear"
          aria-label="Clear settings search"
          onClick={() => {
            setQuery("");
            input.current?.focus();
          }}
        >
          <X size={11} />
        </button>
      )}
      {open && (
        <Popover
          anchor={box}
          side="bottom"
          align="end"
          width={300}
          maxHeight={320}
          ignore="[data-settings-search]"
          onDismiss={(reason) => {
            setQuery("");
            if (reason === "escape") input.current?.focus();
          }}
        >
          <div role="listbox" id={listId} aria-label="Settings search results" className="settings-search-results">
            {results.length === 0 ? (
              <div className="settings-search-empty">No matching settings</div>
            ) : (
              results.map((r, i) => (
                <div
                  key={`${r.section}:${r.settingId ?? ""}`}
                  id={`${listId}-${i}`}
                  role="option"
                  aria-selected={i === active}
                  data-active={i === active || undefined}
                  className="settings-search-result"
                  onMouseDown={(e) => e.preventDefault()}
                  onMouseEnter={() => setActive(i)}
                  onClick={() => choose(r)}
                >
                  <span className="min-w-0 flex-1 truncate">{r.label}</span>
                  <span className="settings-search-result-section">{r.settingId === null ? "Page" : r.sectionLabel}</span>
                </div>
              ))
            )}
          </div>
        </Popover>
      )}
    </div>
  );
}
