// The names a hover event is logged under: the list's surface, the item and
// whether the item paints its own background under the highlight.

import { setHoverHighlightReporter } from "../lib/popover";
import { hoverDebugLog } from "./probe";

function labelOf(el: Element): string | null {
  return el.getAttribute("data-debug-surface") || el.getAttribute("aria-label") || (el.hasAttribute("data-session-board") ? "Session Manager" : null);
}

export function hoverSurfaceLabel(container: Element): string {
  for (let el: Element | null = container; el; el = el.parentElement) {
    const label = labelOf(el);
    if (label) return label;
  }
  return container.tagName.toLowerCase();
}

export function hoverItemLabel(item: Element | null): string {
  if (!item) return "nothing";
  const text = (item.textContent ?? "").replace(/\s+/g, " ").trim();
  if (text) return `“${text.length > 40 ? text.slice(0, 40) + "…" : text}”`;
  return [item.tagName.toLowerCase(), ...[...item.classList].slice(0, 2)].join(".");
}

function transparent(colour: string): boolean {
  if (!colour || colour === "transparent") return true;
  const m = /rgba?\(([^)]*)\)/.exec(colour);
  if (!m) return false;
  const parts = m[1].split(/[\s,/]+/).filter(Boolean);
  return parts.length >= 4 && Number(parts[3]) === 0;
}

export function hoverOwnFill(item: Element | null): boolean {
  if (!item) return false;
  if (item.getAttribute("aria-current") || item.getAttribute("aria-selected") === "true" || item.hasAttribute("data-keep-hover-highlight")) return false;
  try {
    return !transparent(getComputedStyle(item).backgroundColor);
  } catch {
    return false;
  }
}

/** Sends the shared hover highlight's events to the hover log (which drops them unless needed). */
export function installHoverLogging(): void {
  setHoverHighlightReporter((kind, container, item, reason) =>
    hoverDebugLog({ kind, surface: hoverSurfaceLabel(container), item: hoverItemLabel(item), ownFill: hoverOwnFill(item), reason }),
  );
}
