// A select whose options can be searched: a trigger showing the choice and a
// popover below it with a filter field and the options; one choice, or
// several in multiple mode where the empty value means all.

import { useContext, useEffect, useId, useMemo, useRef, useState } from "react";
import { Check, ChevronDown } from "../../lib/icons";
import { InsideDialogContext, Popover } from "../../lib/popover";
import { StackLayer } from "../../lib/popover/layers";

export interface SelectOption {
  value: string;
  label: string;
  keywords?: string[];
  count?: number;
}

export interface SearchableSelectProps {
  label: string;
  value: string;
  options: SelectOption[];
  onChange: (value: string) => void;
  placeholder?: string;
  searchPlaceholder?: string;
  emptyLabel?: string;
  disabled?: boolean;
  layer?: number;
  variant?: "field" | "transparent" | "panel" | "pill" | "row" | "icon";
  searchable?: boolean;
  align?: "start" | "center" | "end";
  multiple?: { values: string[]; allPicked: boolean; summary: (n: number) => string; onToggle: (value: string) => void };
  triggerClassName?: string;
}

/** The options whose label or keywords contain the query, ignoring case. */
export function filterOptions(options: SelectOption[], query: string): SelectOption[] {
  const q = query.trim().toLowerCase();
  if (!q) return options;
  return options.filter((o) => o.label.toLowerCase().includes(q) || o.keywords?.some((k) => k.toLowerCase().includes(q)));
}

const TRIGGER: Record<NonNullable<SearchableSelectProps["variant"]>, string> = {
  field: "flex w-full items-center gap-1 rounded-md border border-edge bg-black/10 px-2 py-1 text-left text-[12px]",
  transparent: "flex items-center gap-1 rounded px-1 text-[12px] hover:bg-white/5",
  panel: "flex w-full items-center gap-1 rounded-md bg-white/5 px-2 py-1 text-left text-[12px]",
  pill: "flex items-center gap-1 rounded-full border border-edge px-2 py-0.5 text-[12px]",
  row: "flex w-full items-center gap-1 px-2 py-1 text-left text-[12px] hover:bg-white/5",
  icon: "rounded p-1 hover:bg-white/5",
};

export function SearchableSelect(props: SearchableSelectProps) {
  const { options, multiple, variant = "field", searchable = true } = props;
  const trigger = useRef<HTMLButtonElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const insideDialog = useContext(InsideDialogContext);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [hi, setHi] = useState(0);
  const id = useId();
  const shown = useMemo(() => filterOptions(options, query), [options, query]);
  const selected = options.find((o) => o.value === props.value);
  const shownLabel = multiple
    ? multiple.allPicked
      ? options.find((o) => o.value === "")?.label ?? props.placeholder ?? ""
      : multiple.values.length > 1
        ? multiple.summary(multiple.values.length)
        : options.find((o) => o.value === multiple.values[0])?.label ?? props.placeholder ?? "Choose an option…"
    : selected?.label ?? props.placeholder ?? "Choose an option…";
  const isSelected = (o: SelectOption) => (multiple ? (o.value === "" ? multiple.allPicked : !multiple.allPicked && multiple.values.includes(o.value)) : o.value === props.value);

  useEffect(() => {
    if (!open) return;
    setQuery("");
    setHi(Math.max(0, options.findIndex(isSelected)));
    requestAnimationFrame(() => (searchable ? input.current : list.current)?.focus());
  }, [open]);
  useEffect(() => {
    list.current?.querySelector<HTMLElement>(`[data-index="${hi}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [hi, open]);

  const choose = (o: SelectOption) => {
    if (multiple) {
      multiple.onToggle(o.value);
      return;
    }
    props.onChange(o.value);
    setOpen(false);
    trigger.current?.focus();
  };
  const onKeyDown = (e: React.KeyboardEvent) => {
    const last = shown.length - 1;
    if (e.key === "ArrowDown") setHi((h) => Math.min(last, h + 1));
    else if (e.key === "ArrowUp") setHi((h) => Math.max(0, h - 1));
    else if (e.key === "Home") setHi(0);
    else if (e.key === "End") setHi(Math.max(0, last));
    else if (e.key === "Enter") {
      if (shown[hi]) choose(shown[hi]);
    } else if (e.key === "Escape") {
      setOpen(false);
      trigger.current?.focus();
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };
  const wide = variant === "pill" || variant === "row" || variant === "icon";
  const width = Math.max(trigger.current?.getBoundingClientRect().width ?? 0, wide ? 240 : 0) || 240;
  const limited = searchable || options.length > 12;
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={props.triggerClassName ?? TRIGGER[variant]}
        aria-label={variant === "icon" ? props.label : `${props.label}: ${shownLabel}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={props.disabled}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(e) => {
          if (!open && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
            e.preventDefault();
            setOpen(true);
          }
        }}
        data-searchable-select={props.label}
      >
        {variant !== "icon" && <span className="min-w-0 flex-1 truncate">{shownLabel}</span>}
        <ChevronDown size={11} aria-hidden className="shrink-0 opacity-60" />
      </button>
      {open && (
        <Popover anchor={trigger} side="bottom" align={props.align ?? "start"} gap={4} width={width} layer={props.layer ?? (insideDialog ? StackLayer.dialogPopover : undefined)} onDismiss={() => setOpen(false)}>
          <div className="p-1" onKeyDown={onKeyDown}>
            {searchable && (
              <input
                ref={input}
                className="mb-1 w-full rounded-md border border-edge bg-black/10 px-2 py-1 text-[12px] outline-none"
                placeholder={props.searchPlaceholder ?? "Search options…"}
                value={query}
                autoCorrect="off"
                spellCheck={false}
                aria-controls={id}
                onChange={(e) => {
                  setQuery(e.target.value);
                  setHi(0);
                }}
              />
            )}
            <div ref={list} id={id} role="listbox" tabIndex={-1} aria-label={props.label} aria-multiselectable={!!multiple || undefined} className={`outline-none ${limited ? "max-h-[240px] overflow-y-auto" : ""}`}>
              {shown.length === 0 && <div className="px-2 py-1 text-[12px] opacity-50">{props.emptyLabel ?? "No matching options"}</div>}
              {shown.map((o, i) => (
                <div
                  key={o.value}
                  role="option"
                  aria-selected={isSelected(o)}
                  aria-label={o.count !== undefined ? `${o.label}, ${o.count}` : undefined}
                  data-index={i}
                  data-active={hi === i || undefined}
                  className={`flex cursor-default items-center gap-2 rounded-md px-2 py-1 text-[12px] ${hi === i ? "bg-white/10" : ""}`}
                  onPointerEnter={() => setHi(i)}
                  onClick={() => choose(o)}
                >
                  <span className="w-3 shrink-0">{isSelected(o) && <Check size={11} aria-hidden />}</span>
                  <span className="min-w-0 flex-1 truncate">{o.label}</span>
                  {o.count !== undefined && <span className="opacity-50">{o.count}</span>}
                </div>
              ))}
            </div>
          </div>
        </Popover>
      )}
    </>
  );
}
