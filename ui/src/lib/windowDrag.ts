// Moving and maximizing the window from a drag region of the page (the title
// bar, a full-page view's header row): a press on the region itself, not on
// one of its buttons, fields or tabs, starts the window's move; a double click
// maximizes or restores it.

import type { MouseEvent, PointerEvent } from "react";
import { call } from "./bridgeCall";

const ignore = (p: Promise<unknown>) => void p.catch(() => undefined);

function isDragRegion(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return !!el && !el.closest("button, input, [data-no-drag], [role=tab]");
}

export function startWindowDrag(e: PointerEvent): void {
  if (e.button !== 0 || !isDragRegion(e.target) || e.detail > 1) return;
  ignore(call("plugin:window|start_dragging"));
}

export function toggleMaximizeFromRegion(e: MouseEvent): void {
  if (isDragRegion(e.target)) ignore(call("plugin:window|toggle_maximize"));
}
