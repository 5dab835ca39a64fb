import { describe, expect, it } from "vitest";
import { fireEvent, render } from "@testing-library/react";
import type { HistoryState } from "../providerSessions";
import { historyStripLine, ProviderHistoryStrip } from "./ProviderHistoryStrip";

const item = (id: string) => ({ id, role: "user" as const, text: id });
const ready = (extra: Partial<Extract<HistoryState, { status: "ready" }>> = {}): HistoryState => ({ status: "ready", provider: "claude", items: [item("a"), item("b")], visible: 2, hasEarlier: false, loadingEarlier: false, ...extra });

describe("provider-history strip", () => {
  it.each<[string, HistoryState, ReturnType<typeof historyStripLine>]>([
    ["nothing to tell without history", { status: "none" }, null],
    ["nothing while the first read runs", { status: "loading" }, null],
    ["a failed first read, with Retry", { status: "error", message: "disk gone" }, { text: "Earlier messages could not be loaded: disk gone. You can still continue this conversation.", action: "retry", failed: true }],
    ["a failed first read without a message", { status: "error", message: "" }, { text: "Earlier messages could not be loaded: unknown error. You can still continue this conversation.", action: "retry", failed: true }],
    ["a failed read of older messages", ready({ hasEarlier: true, earlierError: "too long" }), { text: "Older messages could not be loaded: too long", action: "retry-earlier", failed: true }],
    ["older messages still on disk", ready({ hasEarlier: true }), { text: "Native Claude Code history · older messages not shown yet", action: "show-earlier" }],
    ["older messages being read", ready({ hasEarlier: true, loadingEarlier: true }), { text: "Native Claude Code history · older messages not shown yet", action: "loading" }],
    ["read messages not shown yet", ready({ visible: 1 }), { text: "Showing recent earlier messages.", action: "show-earlier" }],
    ["the whole history shown", ready({ provider: "codex" }), { text: "Native Codex history" }],
    ["an empty history", ready({ items: [], visible: 0 }), null],
  ])("%s", (_, state, line) => {
    expect(historyStripLine(state)).toEqual(line);
  });

  it("retries a failed first read and shows earlier messages from its button", () => {
    const calls: string[] = [];
    const failed = render(<ProviderHistoryStrip state={{ status: "error", message: "x" }} onRetry={() => calls.push("retry")} onShowEarlier={() => calls.push("earlier")} />);
    fireEvent.click(failed.getByRole("button", { name: "Retry" }));
    failed.unmount();
    const more = render(<ProviderHistoryStrip state={ready({ hasEarlier: true })} onRetry={() => calls.push("retry")} onShowEarlier={() => calls.push("earlier")} />);
    fireEvent.click(more.getByRole("button", { name: "Show earlier" }));
    more.rerender(<ProviderHistoryStrip state={ready({ hasEarlier: true, loadingEarlier: true })} onRetry={() => calls.push("retry")} onShowEarlier={() => calls.push("earlier")} />);
    expect((more.getByRole("button", { name: "Loading…" }) as HTMLButtonElement).disabled).toBe(true);
    expect(calls).toEqual(["retry", "earlier"]);
  });
});
