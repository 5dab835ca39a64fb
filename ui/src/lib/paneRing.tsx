// The ring drawn over the focused pane, in the pane grid and in Focus: a
// plain accent ring, or one coloured by the pane's chat status that flashes
// once when a turn finishes.

import { useEffect, useRef, useState, type CSSProperties } from "react";

export type PaneStatus = "idle" | "working" | "attention" | "done" | "error";
export type PaneRingKind = "static" | "status";

/** What the ring needs of a session. */
export interface PaneStatusSource {
  busy?: boolean;
  externalTurnId?: string;
  backgroundTasks?: unknown[];
  pendingQuestion?: unknown;
  queueStatus?: string;
  blocks: ReadonlyArray<{ role: string; draft?: boolean; notice?: string; approval?: { decided?: unknown } | null }>;
}

export const isSessionWorking = (s: PaneStatusSource): boolean => !!s.busy || !!s.externalTurnId || !!s.backgroundTasks?.length;

/** The status of a pane's session; "idle" without one. */
export function paneStatusOf(s: PaneStatusSource | null | undefined): PaneStatus {
  if (!s) return "idle";
  const needsUser = !!s.pendingQuestion || s.blocks.some((b) => b.approval && !b.approval.decided);
  if (needsUser || s.queueStatus === "held" || s.queueStatus === "paused") return "attention";
  if (isSessionWorking(s)) return "working";
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const b = s.blocks[i];
    if (b.role === "user" && b.draft) continue;
    if (b.role === "user") return "done";
    if (b.notice === "error" || b.notice === "interrupt") return "error";
    return "idle";
  }
  return "idle";
}

export const PANE_FLASH_MS = 1600;

export function PaneRing(props: { id: string; kind: PaneRingKind; status: PaneStatus; attribute: "data-pane-ring" | "data-focus-ring"; className: string; style?: CSSProperties }) {
  const { id, kind, status } = props;
  const last = useRef({ id, status });
  const [flash, setFlash] = useState(false);
  useEffect(() => {
    const before = last.current;
    last.current = { id, status };
    if (before.id !== id) {
      setFlash(false);
      return;
    }
    if (before.status !== "working" || status !== "done") return;
    setFlash(true);
    const t = setTimeout(() => setFlash(false), PANE_FLASH_MS);
    return () => {
      clearTimeout(t);
      setFlash(false);
    };
  }, [id, status]);
  const marks = {
    [props.attribute]: id,
    "data-ring-kind": kind,
    "data-pane-status": kind === "status" ? status : undefined,
    "data-pane-flash": kind === "status" && flash ? "" : undefined,
  };
  return (
    <div className={`pane-ring ${props.className}`} {...marks} style={props.style}>
      {kind === "status" && <span className="pane-ring-edge" />}
    </div>
  );
}
