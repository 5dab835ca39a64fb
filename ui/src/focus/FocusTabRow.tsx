// A row of tabs in the Focus header: selection by click or arrow keys,
// Delete closes, Ctrl+Shift+Arrow moves a tab, and a tab dragged sideways
// moves between the others, which slide out of its way.

import { useEffect, useRef, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { moveItem } from "../lib/drag";
import { X } from "../lib/icons";

export interface FocusTab {
  id: string;
  content: ReactNode;
  tooltip: string;
  closeLabel: string;
}

export interface FocusTabRowProps {
  label: string;
  tabs: readonly FocusTab[];
  selectedId: string | null;
  onSelect(id: string): void;
  onClose(id: string): void;
  onReorder(ids: string[]): void;
}

const DRAG_START_PX = 4;
const SHIFT_GAP_PX = 4;

/** Where a dragged tab lands: the count of the other tabs whose centre lies left of its moved centre. */
export function tabDropIndex(centres: readonly number[], dragged: number, movedCentre: number): number {
  return centres.filter((c, i) => i !== dragged && c < movedCentre).length;
}

export function FocusTabRow(props: FocusTabRowProps) {
  const { tabs, selectedId } = props;
  const row = useRef<HTMLDivElement>(null);
  const swallowClick = useRef(false);
  const latest = useRef(props);
  latest.current = props;
  const ids = tabs.map((t) => t.id);
  const selected = Math.max(0, ids.indexOf(selectedId ?? ""));
  const focusTab = useRef<string | null>(null);

  useEffect(() => {
    const id = focusTab.current;
    focusTab.current = null;
    if (id) row.current?.querySelector<HTMLElement>(`[data-focus-tab="${CSS.escape(id)}"]`)?.focus();
  });

  const selectAt = (i: number) => {
    const id = ids[(i + ids.length) % ids.length];
    focusTab.current = id;
    props.onSelect(id);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (!ids.length) return;
    const at = Math.max(0, ids.indexOf((e.target as HTMLElement).closest<HTMLElement>("[data-focus-tab]")?.dataset.focusTab ?? ids[selected]));
    if (e.key === "Delete") {
      e.preventDefault();
      props.onClose(ids[at]);
    } else if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && e.ctrlKey && e.shiftKey) {
      e.preventDefault();
      const to = at + (e.key === "ArrowLeft" ? -1 : 1);
      if (to < 0 || to >= ids.length) return;
      focusTab.current = ids[at];
      props.onReorder([...moveItem(ids, at, to)]);
    } else if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
      e.preventDefault();
      selectAt(at + (e.key === "ArrowLeft" ? -1 : 1));
    } else if (e.key === "Home" || e.key === "End") {
      e.preventDefault();
      selectAt(e.key === "Home" ? 0 : ids.length - 1);
    }
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLElement>, index: number) => {
    if (e.button !== 0 || ids.length < 2 || (e.target as Element).closest("[data-focus-tab-close]")) return;
    const tab = e.currentTarget;
    const els = [...(row.current?.querySelectorAll<HTMLElement>("[data-focus-tab]") ?? [])];
    const boxes = els.map((el) => el.getBoundingClientRect());
    const centres = boxes.map((b) => b.left + b.width / 2);
    const width = boxes[index].width + SHIFT_GAP_PX;
    const startX = e.clientX;
    const pointer = e.pointerId;
    let started = false;
    let target = index;
    const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
    const paint = (dx: number) => {
      target = tabDropIndex(centres, index, centres[index] + dx);
      els.forEach((el, i) => {
        if (i === index) return;
        const shift = index < target && i > index && i <= target ? -width : index > target && i >= target && i < index ? width : 0;
        el.style.transition = reduced ? "" : "transform 150ms cubic-bezier(0.23, 1, 0.32, 1)";
        el.style.transform = shift ? `translateX(${shift}px)` : "";
      });
      tab.style.transform = `translateX(${dx}px)`;
    };
    const clear = () => {
      for (const el of els) {
        el.style.transform = "";
        el.style.transition = "";
      }
      tab.removeAttribute("data-dragging");
      tab.style.zIndex = "";
      tab.style.opacity = "";
    };
    const move = (ev: PointerEvent) => {
      if (ev.pointerId !== pointer) return;
      const dx = ev.clientX - startX;
      if (!started) {
        if (Math.abs(dx) < DRAG_START_PX) return;
        started = true;
        tab.setPointerCapture?.(pointer);
        tab.setAttribute("data-dragging", "");
        tab.style.zIndex = "2";
        tab.style.opacity = "0.9";
      }
      paint(dx);
    };
    const done = (commit: boolean) => (ev: PointerEvent) => {
      if (ev.pointerId !== pointer) return;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      if (!started) return;
      clear();
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      if (commit && target !== index) latest.current.onReorder([...moveItem(ids, index, target)]);
    };
    const up = done(true);
    const cancel = done(false);
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", cancel);
  };

  return (
    <div ref={row} role="tablist" aria-label={props.label} className="focus-tab-row" onKeyDown={onKeyDown}>
      {tabs.map((t, i) => (
        <div
          key={t.id}
          role="tab"
          className="focus-tab"
          data-focus-tab={t.id}
          aria-selected={i === selected}
          tabIndex={i === selected ? 0 : -1}
          title={t.tooltip}
          onPointerDown={(e) => onPointerDown(e, i)}
          onClickCapture={(e) => {
            if (!swallowClick.current) return;
            e.stopPropagation();
            e.preventDefault();
          }}
          onClick={() => props.onSelect(t.id)}
        >
          <span className="focus-tab-content">{t.content}</span>
          <button
            type="button"
            tabIndex={-1}
            className="focus-tab-close"
            data-focus-tab-close
            aria-label={t.closeLabel}
            onClick={(e) => {
              e.stopPropagation();
              props.onClose(t.id);
            }}
          >
            <X size={11} />
          </button>
        </div>
      ))}
    </div>
  );
}
