// The one-line strip above a chat that shows the agent tool's own history of
// the conversation: a failed first read (with Retry), a failed read of older
// messages, or where the shown history stands and a way to show earlier
// messages.

import type { ReactNode } from "react";
import { harnessLabel } from "../harness/types";
import type { HistoryState } from "../providerSessions";

export type HistoryStripAction = "retry" | "retry-earlier" | "show-earlier" | "loading";

export interface HistoryStripLine {
  text: string;
  /** The strip's button, if any; "loading" is the disabled "Loading…". */
  action?: HistoryStripAction;
  failed?: boolean;
}

/** What the strip says for a history state; null when the chat shows no history of the tool's own. */
export function historyStripLine(state: HistoryState): HistoryStripLine | null {
  if (state.status === "error") return { text: `Earlier messages could not be loaded: ${state.message || "unknown error"}. You can still continue this conversation.`, action: "retry", failed: true };
  if (state.status !== "ready" || !state.items.length) return null;
  if (state.earlierError !== undefined) return { text: `Older messages could not be loaded: ${state.earlierError || "unknown error"}`, action: "retry-earlier", failed: true };
  const more = state.loadingEarlier ? "loading" : "show-earlier";
  // Read but not yet shown: the strip offers them from what is held.
  if (state.visible < state.items.length) return { text: "Showing recent earlier messages.", action: more };
  const source = `Native ${harnessLabel(state.provider)} history`;
  if (state.hasEarlier) return { text: `${source} · older messages not shown yet`, action: more };
  return { text: source };
}

const ACTION_LABEL: Record<HistoryStripAction, string> = { retry: "Retry", "retry-earlier": "Retry", "show-earlier": "Show earlier", loading: "Loading…" };

export interface ProviderHistoryStripProps {
  state: HistoryState;
  onRetry(): void;
  onShowEarlier(): void;
  /** The remote-control status, on the strip's right. */
  trailing?: ReactNode;
}

export function ProviderHistoryStrip({ state, onRetry, onShowEarlier, trailing }: ProviderHistoryStripProps) {
  const line = historyStripLine(state);
  if (!line) return null;
  const act = line.action === "retry" ? onRetry : onShowEarlier;
  return (
    <div className="provider-history-strip" data-provider-history={line.action ?? "shown"} role={line.failed ? "alert" : "status"}>
      <span className="provider-history-text" title={line.text}>
        {line.text}
      </span>
      {line.action && (
        <button type="button" className="provider-history-action" disabled={line.action === "loading"} onClick={act}>
          {ACTION_LABEL[line.action]}
        </button>
      )}
      {trailing && <span className="provider-history-trailing">{trailing}</span>}
    </div>
  );
}
