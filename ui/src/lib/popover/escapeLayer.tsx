// A dialog or a view shown over others as a layer of the Escape stack: the
// topmost layer on screen takes Escape (after any popover above it and any
// control inside it that used the key), and closes; nothing below it sees
// the key.
import { useContext, useLayoutEffect, useMemo, useRef, type ReactNode, type RefObject } from "react";
import { escapeLayerEntry, registerEscapeLayer, type DismissEntry } from "./dismissal";
import { DismissParentContext } from "./Popover";

export interface EscapeLayerOptions {
  /** Whether the layer takes Escape now (default: yes). */
  accepts?: () => boolean;
  /** Off: the layer is not on the stack at all (a dialog that keeps Escape from closing it). */
  enabled?: boolean;
}

/** Registers the element `ref` holds as a layer closed by `onEscape`; the entry, for `EscapeLayerScope`. */
export function useEscapeLayer(ref: RefObject<Element | null>, onEscape: (event: KeyboardEvent) => void, options: EscapeLayerOptions = {}): DismissEntry {
  const parent = useContext(DismissParentContext);
  const latest = useRef({ onEscape, accepts: options.accepts });
  latest.current = { onEscape, accepts: options.accepts };
  const entry = useMemo(
    () =>
      escapeLayerEntry(
        {
          element: () => ref.current,
          accepts: () => latest.current.accepts?.() ?? true,
          onEscape: (event) => latest.current.onEscape(event),
        },
        parent,
      ),
    [ref, parent],
  );
  const enabled = options.enabled ?? true;
  // Before paint, so a layer opened from inside this one (whose effects run
  // first) is ordered above it.
  useLayoutEffect(() => (enabled ? registerEscapeLayer(entry) : undefined), [entry, enabled]);
  return entry;
}

/** The layers and popovers opened inside `children` count as opened from `entry`. */
export function EscapeLayerScope({ entry, children }: { entry: DismissEntry; children: ReactNode }) {
  return <DismissParentContext.Provider value={entry}>{children}</DismissParentContext.Provider>;
}
