import { afterEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createOrvo, saveOrvoRoster, setOrvoSession, ROSTER_KEY } from "../../orvos";
import type { TraceEvent } from "../../harness/trace";
import { ACCOUNTS_KEY } from "../../usage";
import { LocalEvidencePanel, Overview, TimelinePanel } from "./DebugInspectorPage";

const events: TraceEvent[] = [
  { id: "e1", kind: "dispatch", at: 1, updatedAt: 1, provider: "claude", attemptId: "a1", usage: { identity: "turn:a1", scope: "turn", output: 5 } },
  { id: "e2", kind: "tool", at: 2, updatedAt: 2, provider: "codex", toolName: "shell", durationMs: 40 },
  { id: "e3", kind: "dispatch", at: 3, updatedAt: 3, provider: "codex", attemptId: "a2", usage: { identity: "turn:a2", scope: "turn", output: 7 } },
];

const choose = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const kinds = () => within(screen.getByRole("table", { name: "Correlated diagnostic event timeline" })).getAllByRole("button").map((b) => b.textContent);

describe("TimelinePanel", () => {
  it("selects a row to show its card, again to hide it, and narrows rows and live usage by provider and type", () => {
    render(<TimelinePanel events={events} />);
    expect(kinds()).toEqual(["dispatch", "tool", "dispatch"]);
    fireEvent.click(screen.getByRole("button", { name: "tool" }));
    const card = screen.getByRole("region", { name: "Event details" });
    expect(within(card).getByText("Tool category").nextSibling?.textContent).toBe("shell");
    expect(within(card).getByText("Duration").nextSibling?.textContent).toBe("40 ms");
    expect(within(card).getByText("Dispatch").nextSibling?.textContent).toBe("Unknown");
    fireEvent.click(screen.getByRole("button", { name: "tool" }));
    expect(screen.queryByRole("region", { name: "Event details" })).toBeNull();

    // The live usage of the "turn" scope sums both dispatches.
    expect(screen.getByText("Sum of this scope only").parentElement?.textContent).toContain("12");
    choose("Trace provider", "codex");
    expect(kinds()).toEqual(["dispatch", "tool"]);
    choose("Event type", "dispatch");
    expect(kinds()).toEqual(["dispatch"]);
    expect(screen.getByText("Sum of this scope only").parentElement?.textContent).toContain("7");
    choose("Trace provider", "claude");
    choose("Event type", "tool");
    expect(screen.getByText("No matching events.")).toBeTruthy();
  });
});

describe("Overview", () => {
  it("counts the captured kinds and closes with the coverage box and the evicted count", () => {
    const submissions: TraceEvent[] = [
      { id: "s1", kind: "submission", at: 0, updatedAt: 0, authorship: "user" },
      { id: "s2", kind: "submission", at: 0, updatedAt: 0, authorship: "automation" },
      { id: "s3", kind: "submission", at: 0, updatedAt: 0, authorship: "user" },
    ];
    render(<Overview events={[...submissions, ...events]} dropped={4} />);
    expect(screen.getByText("2 user · 1 automation")).toBeTruthy();
    expect(screen.getByText("Dispatch attempts").previousSibling?.textContent).toBe("2");
    expect(screen.getByText("Tool calls").previousSibling?.textContent).toBe("1");
    const box = screen.getByRole("note", { name: "Evidence coverage" });
    expect(box.textContent).toContain("Shared local harness dispatch, tool lifecycle, process launches/exits and helper boundaries are observed across providers.");
    expect(box.textContent).toContain("retention create gaps; 4 events were evicted. Clearing diagnostics never clears agents, transcripts or quota.");
  });

  it("says so when nothing was captured", () => {
    render(<Overview events={[]} dropped={0} />);
    expect(screen.getByText(/^No activity captured for this selection\./)).toBeTruthy();
  });
});

describe("LocalEvidencePanel", () => {
  afterEach(() => {
    delete window.__ORVEX__;
    localStorage.removeItem(ROSTER_KEY);
  });

  it("refuses an orvo's Codex chat in chat mode while the same native id reads in native mode", async () => {
    // The core answers as it would for a Codex chat and its transcript.
    const evidence = { provider: "codex", nativeId: "thread-1", accountId: "default", observedAt: 5, fileBytes: 10, readBytes: 10, malformedLines: 0, partialLines: 0, measurements: [] };
    window.__ORVEX__ = {
      invoke: async (name: string, args: Record<string, unknown>) =>
        name === "debug_inspector_session_identity" ? { sessionId: args.sessionId, provider: "codex", nativeId: "thread-1", accountId: "default" } : evidence,
      listen: () => () => undefined,
    } as never;
    const sessions = [{ id: "orvo-chat", title: "Orvo", harness: "codex", cwd: "/p" }, { id: "plain", title: "Plain", harness: "codex", cwd: "/p" }];
    const orvo = createOrvo([]);
    saveOrvoRoster([orvo]);
    setOrvoSession(orvo.id, "orvo-chat");
    const read = async () => {
      fireEvent.click(screen.getByRole("button", { name: "Read local metadata" }));
      await waitFor(() => expect(screen.queryByRole("alert") ?? document.querySelector(".di-evidence")).not.toBeNull());
      return screen.queryByRole("alert")?.textContent ?? "read";
    };
    const view = render(<LocalEvidencePanel chatId="orvo-chat" sessions={sessions} onEvidence={() => undefined} />);
    expect(await read()).toBe("Could not read scoped local metadata. Check the native ID/account and that an uncompressed, readable transcript exists. No provider was started.");
    view.rerender(<LocalEvidencePanel chatId="plain" sessions={sessions} onEvidence={() => undefined} />);
    expect(await read()).toBe("read");
    view.rerender(<LocalEvidencePanel chatId="orvo-chat" sessions={sessions} onEvidence={() => undefined} />);
    choose("Evidence selection", "native");
    choose("Native provider", "codex");
    fireEvent.change(screen.getByLabelText("Native session ID"), { target: { value: "thread-1" } });
    expect(await read()).toBe("read");
  });

  it("offers the chosen provider's own accounts for an exact native session", () => {
    localStorage.setItem(ACCOUNTS_KEY, JSON.stringify({ claude: [{ id: "work", label: "Work" }] }));
    try {
      render(<LocalEvidencePanel chatId="" sessions={[]} onEvidence={() => undefined} />);
      choose("Evidence selection", "native");
      const options = () => [...(screen.getByLabelText("Native account") as HTMLSelectElement).options].map((o) => `${o.value}=${o.text}`);
      expect(options()).toEqual(["default=Default account", "work=Work"]);
      choose("Native account", "work");
      choose("Native provider", "codex");
      expect(options()).toEqual(["default=Default account"]);
      expect((screen.getByLabelText("Native account") as HTMLSelectElement).value).toBe("default");
    } finally {
      localStorage.removeItem(ACCOUNTS_KEY);
    }
  });
});
