// The inset layout's peek: while the sidebar is closed, it shows as a
// floating panel when the pointer reaches the window's left edge or a peek
// trigger, and goes again when the pointer leaves it.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { prefersReducedMotion } from "../../lib/appearance";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { PEEK_CLOSE_MS, peekPointerMove } from "../frame";

type Phase = "closed" | "open" | "closing";

const OPEN = { duration: 240, easing: "cubic-bezier(0.16, 1, 0.3, 1)" };
const CLOSE = { duration: 200, easing: "cubic-bezier(0.4, 0, 0.2, 1)" };
const HIDDEN = { opacity: "0", transform: "translateX(-12px)" };
const SHOWN = { opacity: "1", transform: "none" };

/** Some popover other than a tooltip is open. */
function popoverOpen(): boolean {
  return [...document.querySelectorAll(".popover-surface")].some((el) => !el.querySelector("[role=tooltip]"));
}

export function SidebarPeek({ possible, width, children }: { possible: boolean; width: number; children: ReactNode }) {
  const [phase, setPhase] = useState<Phase>("closed");
  const panel = useRef<HTMLDivElement | null>(null);
  const backdrop = useRef<HTMLDivElement | null>(null);
  const phaseRef = useRef(phase);
  phaseRef.current = phase;
  const escapeClose = useRef(() => setPhase((p) => (p === "open" ? "closing" : p)));
  useEscapeLayer(panel, () => escapeClose.current(), { enabled: phase === "open" });

  useEffect(() => {
    if (!possible) setPhase("closed");
  }, [possible]);

  useEffect(() => {
    if (!possible) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const cancel = () => {
      if (timer) clearTimeout(timer);
      timer = null;
    };
    const closeLater = () => {
      if (!timer) timer = setTimeout(() => ((timer = null), setPhase((p) => (p === "open" ? "closing" : p))), PEEK_CLOSE_MS);
    };
    const closeNow = () => {
      cancel();
      setPhase((p) => (p === "open" ? "closing" : p));
    };
    escapeClose.current = closeNow;
    const move = (e: PointerEvent) => {
      const t = e.target instanceof Element ? e.target : null;
      // The backdrop covers the window: what lies under it still counts as a trigger.
      const under = t?.hasAttribute("data-sidebar-peek-backdrop") ? document.elementsFromPoint(e.clientX, e.clientY) : t ? [t] : [];
      const over = (selector: string) => under.some((el) => !!el.closest(selector));
      const decision = peekPointerMove(phaseRef.current === "open", {
        x: e.clientX,
        overTrigger: over("[data-sidebar-peek-trigger]"),
        overInsetTitleBar: over("[data-inset-title-bar]"),
        overPanel: !!t?.closest("[data-sidebar-peek]"),
        overPopover: !!t?.closest("[data-popover-side]"),
        popoverOpen: popoverOpen(),
        buttons: e.buttons,
      });
      if (decision === "open") {
        cancel();
        setPhase("open");
      } else if (decision === "keep") cancel();
      else if (decision === "close-later") closeLater();
    };
    const out = (e: MouseEvent) => {
      if (!e.relatedTarget && phaseRef.current === "open" && !popoverOpen()) closeLater();
    };
    const down = (e: PointerEvent) => {
      if (phaseRef.current !== "open") return;
      const t = e.target instanceof Element ? e.target : null;
      if (t?.closest("[data-sidebar-peek], [data-sidebar-peek-trigger], [data-popover-side]")) return;
      closeNow();
    };
    window.addEventListener("pointermove", move, true);
    document.addEventListener("mouseout", out);
    window.addEventListener("pointerdown", down, true);
    return () => {
      cancel();
      window.removeEventListener("pointermove", move, true);
      document.removeEventListener("mouseout", out);
      window.removeEventListener("pointerdown", down, true);
    };
  }, [possible]);

  // Opening slides in from 12 px to the left; closing reverses and keeps the panel drawn, inert, until done.
  useLayoutEffect(() => {
    const el = panel.current;
    const shade = backdrop.current;
    if (phase === "closed" || !el) return;
    const opening = phase === "open";
    if (prefersReducedMotion() || typeof el.animate !== "function") {
      if (!opening) setPhase("closed");
      return;
    }
    const style = getComputedStyle(el);
    const from = el.getAnimations().length ? { opacity: style.opacity, transform: style.transform === "none" ? "none" : style.transform } : opening ? HIDDEN : SHOWN;
    const fromShade = shade && shade.getAnimations().length ? getComputedStyle(shade).opacity : opening ? "0" : "1";
    el.getAnimations().forEach((a) => a.cancel());
    shade?.getAnimations().forEach((a) => a.cancel());
    const timing = { ...(opening ? OPEN : CLOSE), fill: "forwards" as const };
    const animation = el.animate([from, opening ? SHOWN : HIDDEN], timing);
    shade?.animate([{ opacity: fromShade }, { opacity: opening ? "1" : "0" }], timing);
    animation.onfinish = () => {
      if (!opening) setPhase("closed");
    };
  }, [phase]);

  if (phase === "closed") return null;
  return createPortal(
    <>
      <div ref={backdrop} className="sidebar-peek-backdrop" data-sidebar-peek-backdrop style={{ position: "fixed", inset: 0 }} />
      <div
        ref={panel}
        className="sidebar-peek sidebar-peek-panel"
        data-sidebar-peek={phase}
        inert={phase === "closing" || undefined}
        style={{ position: "fixed", left: 6, bottom: 6, top: 40, width, borderRadius: 10 }}
      >
        {children}
      </div>
    </>,
    document.body,
  );
}
