// The session filter menu (archived, unavailable where a list offers it,
// status, time and provider) and the search header of the lists that use it
// outside the sidebar: a search field that Escape clears and the filter
// button that opens the menu.

import { useState } from "react";
import { harnessLabel } from "../../harness/types";
import { ListFilter, Search } from "../../lib/icons";
import { defaultFilters, filtersActive, type SessionFilters, type TimeFilter } from "../filters";
import { Menu, type MenuEntry } from "./Menu";

const TIME_LABELS: [TimeFilter, string][] = [
  ["all", "All time"],
  ["today", "Today"],
  ["7d", "Last 7 days"],
  ["30d", "Last 30 days"],
];

export interface SessionFilterMenuProps {
  anchor: Element;
  filters: SessionFilters;
  harnesses: readonly string[];
  /** The list holds sessions that can no longer be opened and offers to show only those. */
  offersUnavailable?: boolean;
  onChange(f: SessionFilters): void;
  onClose(): void;
}

export function SessionFilterMenu({ anchor, filters, harnesses, offersUnavailable = false, onChange, onClose }: SessionFilterMenuProps) {
  const status = (k: keyof SessionFilters["status"]) => onChange({ ...filters, status: { ...filters.status, [k]: !filters.status[k] } });
  const entries: MenuEntry[] = [
    {
      kind: "item",
      label: "Archived",
      checked: filters.showArchived,
      run: () => onChange({ ...filters, showArchived: !filters.showArchived }),
    },
  ];
  if (offersUnavailable) entries.push({ kind: "item", label: "Unavailable", checked: !!filters.showUnavailable, run: () => onChange({ ...filters, showUnavailable: !filters.showUnavailable }) });
  entries.push(
    { kind: "heading", label: "Status" },
    { kind: "item", keepOpen: true, label: "Working", checked: filters.status.working, run: () => status("working") },
    { kind: "item", keepOpen: true, label: "Needs approval", checked: filters.status.needsApproval, run: () => status("needsApproval") },
    { kind: "item", keepOpen: true, label: "Done", checked: filters.status.done, run: () => status("done") },
    { kind: "heading", label: "Time" },
    ...TIME_LABELS.map(([value, label]): MenuEntry => ({ kind: "item", keepOpen: true, label, checked: filters.time === value, run: () => onChange({ ...filters, time: value }) })),
  );
  if (harnesses.length) {
    entries.push({ kind: "heading", label: "Provider" });
    for (const h of harnesses) {
      const hidden = filters.hiddenHarnesses.includes(h);
      entries.push({
        kind: "item",
        keepOpen: true,
        label: harnessLabel(h),
        checked: !hidden,
        run: () => onChange({ ...filters, hiddenHarnesses: hidden ? filters.hiddenHarnesses.filter((x) => x !== h) : [...filters.hiddenHarnesses, h] }),
      });
    }
  }
  if (filtersActive(filters)) entries.push({ kind: "sep" }, { kind: "item", keepOpen: true, label: "Clear filters", run: () => onChange(defaultFilters()) });
  return <Menu anchor={anchor} label="Filter sessions" width={228} maxHeight={480} align="end" entries={entries} onClose={onClose} />;
}

export interface SessionSearchHeaderProps {
  query: string;
  filters: SessionFilters;
  /** The agent tools of the listed sessions, for the menu's provider rows. */
  harnesses: readonly string[];
  offersUnavailable?: boolean;
  onQuery(query: string): void;
  onFilters(filters: SessionFilters): void;
}

/** A session list's search field: Escape clears a non-empty query (and goes no further). */
export function SessionSearchField({ label, placeholder, query, onQuery }: { label: string; placeholder: string; query: string; onQuery(query: string): void }) {
  return (
    <label className="session-search">
      <Search size={12} aria-hidden />
      <input
        type="text"
        placeholder={placeholder}
        aria-label={label}
        spellCheck={false}
        autoCorrect="off"
        autoCapitalize="off"
        value={query}
        onChange={(e) => onQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && query) {
            e.stopPropagation();
            onQuery("");
          }
        }}
      />
    </label>
  );
}

/** The button that opens the filter menu, highlighted while any filter is on. */
export function SessionFilterButton({ active, open, onToggle }: { active: boolean; open: boolean; onToggle(anchor: Element): void }) {
  return (
    <button
      type="button"
      className="session-filter-button"
      aria-label="Filter sessions"
      title="Filter sessions"
      aria-expanded={open}
      data-active={active || undefined}
      onClick={(e) => onToggle(e.currentTarget)}
    >
      <ListFilter size={14} />
    </button>
  );
}

export function SessionSearchHeader({ query, filters, harnesses, offersUnavailable, onQuery, onFilters }: SessionSearchHeaderProps) {
  const [anchor, setAnchor] = useState<Element | null>(null);
  return (
    <div className="session-search-row" data-session-search-header>
      <SessionSearchField label="Search sessions" placeholder="Search sessions..." query={query} onQuery={onQuery} />
      <SessionFilterButton active={filtersActive(filters)} open={!!anchor} onToggle={(el) => setAnchor(anchor ? null : el)} />
      {anchor && <SessionFilterMenu anchor={anchor} filters={filters} harnesses={harnesses} offersUnavailable={offersUnavailable} onChange={onFilters} onClose={() => setAnchor(null)} />}
    </div>
  );
}
