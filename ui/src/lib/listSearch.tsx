// The search field over a list a popover shows: typing filters and goes back
// to the first row, the arrow keys move the highlighted row, Enter takes it.

import type { Dispatch, SetStateAction } from "react";

export interface ListSearchFieldProps {
  label: string;
  query: string;
  count: number;
  className?: string;
  setQuery(query: string): void;
  setIndex: Dispatch<SetStateAction<number>>;
  onEnter(): void;
}

export function ListSearchField({ label, query, count, className = "project-picker-search", setQuery, setIndex, onEnter }: ListSearchFieldProps) {
  return (
    <input
      className={className}
      placeholder={label}
      aria-label={label}
      autoFocus
      value={query}
      onChange={(e) => {
        setQuery(e.target.value);
        setIndex(0);
      }}
      onKeyDown={(e) => {
        if (e.key === "ArrowDown") {
          e.preventDefault();
          setIndex((i) => Math.min(i + 1, count - 1));
        } else if (e.key === "ArrowUp") {
          e.preventDefault();
          setIndex((i) => Math.max(i - 1, 0));
        } else if (e.key === "Enter") {
          e.preventDefault();
          onEnter();
        }
      }}
    />
  );
}
