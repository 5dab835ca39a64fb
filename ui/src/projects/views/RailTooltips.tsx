// The one-line tooltips of the project rails and the strip: any element
// marked `data-rail-tip` (its label), with `data-rail-tip-detail` (a shortcut
// or state) and `data-rail-tip-additions` / `-deletions`, shows one beside it
// while the pointer or the keyboard focus is on it.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

interface Tip {
  label: string;
  detail?: string;
  additions?: string;
  deletions?: string;
  /** The anchor's box and the side the tip sits on. */
  box: DOMRect;
  side: "right" | "top";
}

const GAP = 8;

function tipOf(el: HTMLElement): Tip | null {
  const label = el.dataset.railTip;
  if (!label || el.getAttribute("aria-expanded") === "true") return null;
  return {
    label,
    detail: el.dataset.railTipDetail || undefined,
    additions: el.dataset.railTipAdditions || undefined,
    deletions: el.dataset.railTipDeletions || undefined,
    box: el.getBoundingClientRect(),
    side: el.dataset.railTipSide === "top" ? "top" : "right",
  };
}

const anchorOf = (target: EventTarget | null) => (target instanceof Element ? target.closest<HTMLElement>("[data-rail-tip]") : null);

export function RailTooltips() {
  const [tip, setTip] = useState<Tip | null>(null);
  const el = useRef<HTMLDivElement | null>(null);
  // The tip stays inside the window: a tip wider than the room beside its anchor moves in.
  useLayoutEffect(() => {
    if (!el.current) return;
    el.current.style.marginLeft = "";
    const box = el.current.getBoundingClientRect();
    const shift = box.left < 4 ? 4 - box.left : box.right > window.innerWidth - 4 ? window.innerWidth - 4 - box.right : 0;
    if (shift) el.current.style.marginLeft = `${shift}px`;
  }, [tip]);
  useEffect(() => {
    let shown: HTMLElement | null = null;
    // A pressed element shows no tip until the pointer reaches another one.
    let pressed: HTMLElement | null = null;
    const show = (el: HTMLElement | null) => {
      if (el === shown) return;
      shown = el;
      setTip(el ? tipOf(el) : null);
    };
    const over = (e: PointerEvent) => {
      const el = anchorOf(e.target);
      if (el !== pressed) pressed = null;
      show(el && el !== pressed ? el : null);
    };
    const focus = (e: FocusEvent) => {
      const el = anchorOf(e.target);
      if (el && el.matches(":focus-visible")) show(el);
    };
    const hide = () => show(null);
    const press = (e: Event) => {
      pressed = anchorOf(e.target);
      hide();
    };
    const listeners: [EventTarget, string, EventListener, boolean][] = [
      [document, "pointerover", over as EventListener, false],
      [document, "focusin", focus as EventListener, false],
      [document, "focusout", hide, false],
      [document, "pointerdown", press, true],
      [document, "contextmenu", press, true],
      [document.documentElement, "pointerleave", hide, false],
    ];
    for (const [target, type, handler, capture] of listeners) target.addEventListener(type, handler, capture);
    return () => {
      for (const [target, type, handler, capture] of listeners) target.removeEventListener(type, handler, capture);
    };
  }, []);
  if (!tip) return null;
  const style =
    tip.side === "top"
      ? { left: tip.box.left + tip.box.width / 2, top: tip.box.top - GAP, transform: "translate(-50%, -100%)" }
      : { left: tip.box.right + GAP, top: tip.box.top + tip.box.height / 2, transform: "translateY(-50%)" };
  return createPortal(
    <div ref={el} className="rail-tooltip" role="tooltip" data-rail-tooltip style={style}>
      <span>{tip.label}</span>
      {tip.detail && <span className="rail-tooltip-detail">{tip.detail}</span>}
      {tip.additions && <span className="rail-tooltip-additions">+{tip.additions}</span>}
      {tip.deletions && <span className="rail-tooltip-deletions">-{tip.deletions}</span>}
    </div>,
    document.body,
  );
}
