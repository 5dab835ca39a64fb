// The editor's selects: the shell's select in its pill form, right-aligned,
// named "{label}: {choice}", searchable only past a given number of entries.

import { SearchableSelect, type SelectOption } from "../../chat";

export interface PillSelectProps {
  label: string;
  value: string;
  options: SelectOption[];
  onChange(value: string): void;
  /** Searchable when the list has more entries than this. */
  searchPast?: number;
  placeholder?: string;
  emptyLabel?: string;
  disabled?: boolean;
}

export function PillSelect({ searchPast = 8, ...props }: PillSelectProps) {
  return (
    <span className="automation-pill">
      <SearchableSelect {...props} variant="pill" align="end" searchable={props.options.length > searchPast} />
    </span>
  );
}
