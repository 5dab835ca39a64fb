// A menu-style choice: a trigger button showing the selected option and a
// listbox popover under it, driven from the keyboard like a native select.

import { useEffect, useId, useRef, useState, type ReactNode } from "react";
import { Check, ChevronDown } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { nextEnabledIndex } from "../selectKeys";

export interface SelectOption<T extends string = string> {
  value: T;
  label: string;
  description?: string;
  icon?: ReactNode;
  title?: string;
  disabled?: boolean;
}

export interface SelectProps<T extends string> {
  label: string;
  value: T;
  options: readonly SelectOption<T>[];
  onChange(value: T): void;
  onOpenChange?(open: boolean): void;
  onOpen?(): void;
  /** Width of the trigger, e.g. "12rem". */
  width?: string;
}

export function Select<T extends string>({ label, value, options, onChange, onOpenChange, onOpen, width }: SelectProps<T>) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const baseId = useId();
  const selected = options.find((o) => o.value === value);

  const setOpenState = (next: boolean, focusTrigger = false) => {
    setOpen(next);
    onOpenChange?.(next);
    if (next) onOpen?.();
    if (!next && focusTrigger) trigger.current?.focus();
  };

  // On opening, and when the value or options change while open, the selected option is active.
  useEffect(() => {
    if (!open) return;
    const index = options.findIndex((o) => o.value === value);
    setActive(index >= 0 ? index : 0);
  }, [open, value, options]);
  // The list takes the focus once the popover has placed (and so shown) it.
  useEffect(() => {
    if (!open) return;
    let frame = 0;
    let tries = 0;
    const focus = () => {
      const el = list.current;
      if (el) el.focus({ preventScroll: true });
      if ((!el || document.activeElement !== el) && ++tries < 10) frame = requestAnimationFrame(focus);
    };
    focus();
    return () => cancelAnimationFrame(frame);
  }, [open]);
  useEffect(() => {
    if (!open) return;
    document.getElementById(`${baseId}-option-${active}`)?.scrollIntoView?.({ block: "nearest" });
  }, [open, active, baseId]);

  const choose = (index: number) => {
    const option = options[index];
    if (!option || option.disabled) return;
    onChange(option.value);
    setOpenState(false, true);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    const step = (from: number, direction: 1 | -1) => nextEnabledIndex(options, from, direction);
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        setActive((i) => step(i, 1));
        break;
      case "ArrowUp":
        e.preventDefault();
        setActive((i) => step(i, -1));
        break;
      case "Home":
        e.preventDefault();
        setActive(step(-1, 1));
        break;
      case "End":
        e.preventDefault();
        setActive(step(options.length, -1));
        break;
      case "Enter":
        e.preventDefault();
        choose(active);
        break;
      case "Tab": {
        e.preventDefault();
        const option = options[active];
        if (option && !option.disabled && option.value !== value) onChange(option.value);
        setOpenState(false, true);
        break;
      }
    }
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="settings-select-trigger"
        style={width ? { width } : undefined}
        aria-label={`${label}: ${selected ? selected.label : value}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpenState(!open)}
      >
        {selected?.icon}
        <span className="min-w-0 flex-1 truncate text-left">{selected ? selected.label : value}</span>
        <ChevronDown size={12} className="settings-select-chevron" data-open={open || undefined} aria-hidden />
      </button>
      {open && (
        <Popover anchor={trigger} side="bottom" align="end" width={280} maxHeight={320} onDismiss={(reason) => setOpenState(false, reason === "escape")}>
          <div
            ref={list}
            role="listbox"
            tabIndex={-1}
            aria-label={label}
            aria-activedescendant={`${baseId}-option-${active}`}
            className="settings-select-list"
            onKeyDown={onKeyDown}
          >
            {options.map((o, i) => (
              <div
                key={o.value}
                id={`${baseId}-option-${i}`}
                role="option"
                aria-selected={o.value === value}
                aria-disabled={o.disabled || undefined}
                title={o.title}
                className="settings-select-option"
                data-active={i === active || undefined}
                onMouseDown={(e) => e.preventDefault()}
                onMouseEnter={() => !o.disabled && setActive(i)}
                onClick={() => choose(i)}
              >
                <div className="min-w-0 flex-1">
                  <div className="truncate">{o.label}</div>
                  {o.description ? <div className="settings-select-option-description">{o.description}</div> : null}
                </div>
                {o.icon}
                {o.value === value ? <Check size={12} aria-hidden /> : <span className="w-3" />}
              </div>
            ))}
          </div>
        </Popover>
      )}
    </>
  );
}
