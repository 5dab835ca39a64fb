// The detailed context popover's state: the estimate sources of a chat and
// Claude Code's own breakdown, asked while the popover is open.

import { useEffect, useState } from "react";
import { dispatchInspectContext } from "../harness/client";
import type { ContextBreakdown } from "../adapters/claude/claudeStream";
import type { ContextReading, ContextSegment } from "./context";
import { loadContextSources, type ContextSources } from "./contextSources";

export type { ContextBreakdown };

export function useContextSources(open: boolean, harness: string, cwd: string | undefined): ContextSources | null {
  const [sources, setSources] = useState<ContextSources | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    void loadContextSources(harness, cwd ?? "").then((s) => live && setSources(s));
    return () => {
      live = false;
    };
  }, [open, harness, cwd]);
  return sources;
}

export type BreakdownState = { state: "idle" } | { state: "checking" } | { state: "missing" } | { state: "ready"; breakdown: ContextBreakdown };

/** Asks Claude Code for its breakdown while wanted; an answer counts only for the reading and session it was asked for. */
export function useClaudeBreakdown(wanted: boolean, sessionId: string | undefined, reading: ContextReading | undefined): BreakdownState {
  const [state, setState] = useState<BreakdownState>({ state: "idle" });
  const key = `${sessionId}:${reading?.used}:${reading?.window}`;
  useEffect(() => {
    if (!wanted || !sessionId) return setState({ state: "idle" });
    const abort = new AbortController();
    setState({ state: "checking" });
    void dispatchInspectContext("claude", sessionId, abort.signal).then(
      (answer) => {
        if (abort.signal.aborted) return;
        setState(answer && typeof answer === "object" ? { state: "ready", breakdown: answer as ContextBreakdown } : { state: "missing" });
      },
      () => !abort.signal.aborted && setState({ state: "missing" }),
    );
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wanted, key]);
  return state;
}

const REPORTED_COLOURS = ["sky", "amber", "emerald", "rose", "violet", "cyan"];

/** Claude Code's categories as segments: free faint, buffer neutral, the rest coloured in turn. */
export function reportedSegments(b: ContextBreakdown): ContextSegment[] {
  const window = b.windowTokens > 0 ? b.windowTokens : 1;
  let colour = 0;
  return b.categories
    .filter((c) => c.kind !== "deferred")
    .map((c, i) => ({
      id: `reported-${i}`,
      label: c.name,
      tokens: c.tokens,
      percent: (c.tokens / window) * 100,
      source: "reported" as const,
      color: c.kind === "free" ? "faint" : c.kind === "buffer" ? "neutral" : REPORTED_COLOURS[colour++ % REPORTED_COLOURS.length],
    }));
}
