import type { Session } from "../workspace";
import { dateShown, effectiveMode, loadParams, loadSelection, modeText } from "./choices";
import { buildImportedHistory, cleanImportTitle, clampTurnText, importExternalSession, parseClaudeTurns, parseClineTurns, parseCodexTurns, replaySummary, resumeSummary, type ImportRecord } from "./conversion";
import { customBinaryWarning, customBinaryWarnings, importSelected } from "./flow";
import { resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge } from "../harness/testing/fakeBridge";

const record = (over: Partial<ImportRecord> = {}): ImportRecord => ({ id: "s1", title: "Fix it", updatedAt: "2024-05-01T10:00:00Z", messageCount: 2, source: "codex", cwd: "/w", file: "/w/s1.jsonl", ...over });
const line = (o: unknown) => JSON.stringify(o);

describe("reading other tools' transcripts", () => {
  it("Claude records: a tool-only turn reads as its tool, side chains and summaries are skipped", () => {
    const text = [
      line({ type: "user", message: { content: "Fix the bug" }, timestamp: "2024-05-01T10:00:00Z" }),
      line({ type: "assistant", message: { content: [{ type: "tool_use", name: "Bash" }] } }),
      line({ type: "assistant", isSidechain: true, message: { content: "side" } }),
      line({ type: "summary", summary: "x" }),
      "not json",
    ].join("\r\n");
    expect(parseClaudeTurns(text)).toEqual([
      { role: "user", text: "Fix the bug", toolCalls: [], timestamp: "2024-05-01T10:00:00Z" },
      { role: "assistant", text: "[tool: Bash]", toolCalls: ["Bash"] },
    ]);
  });

  it("Codex: a user message holding only output text gives no turn; Cline keeps the text inside user_input", () => {
    const codex = [line({ type: "response_item", payload: { type: "message", role: "user", content: [{ type: "output_text", text: "x" }] } }), line({ type: "response_item", payload: { type: "message", role: "assistant", content: [{ type: "output_text", text: "Done" }] } })].join("\n");
    expect(parseCodexTurns(codex).map((t) => t.text)).toEqual(["Done"]);
    const cline = line({ messages: [{ role: "user", ts: 1714557600000, content: [{ type: "text", text: "<user_input a='1'>Hello</user_input>" }] }] });
    expect(parseClineTurns(cline)).toEqual([{ role: "user", text: "Hello", toolCalls: [], timestamp: "2024-05-01T10:00:00.000Z" }]);
  });

  it("cuts long texts and titles", () => {
    expect(clampTurnText("x".repeat(5000))).toBe(`${"x".repeat(4000)}… [truncated]`);
    expect(cleanImportTitle("t".repeat(100))).toBe(`${"t".repeat(80)}…`);
    expect(cleanImportTitle("   ")).toBe("");
  });
});

describe("imported histories", () => {
  const turns = Array.from({ length: 250 }, (_, i) => ({ role: (i % 2 ? "assistant" : "user") as "user" | "assistant", text: `turn ${i}`, toolCalls: [] }));

  it("keeps the last 200 of 250 turns and says so", () => {
    const h = buildImportedHistory(record(), turns, "replay");
    expect(h.blocks).toHaveLength(202);
    expect(h.blocks[0].text.startsWith("Imported history — read-only, not re-executable.")).toBe(true);
    expect(h.blocks[1].text).toBe("turn 50");
    expect(h.blocks.at(-1)!.text).toBe("Showing the most recent 200 of 250 turns. Older history was not imported.");
    expect([h.turnCount, h.truncated]).toEqual([250, true]);
    expect(h.summary).toContain("Only the most recent 200 turns were kept.");
  });

  it("the replay summary names the raw source, the resume summary its label", () => {
    expect(replaySummary(record(), turns.slice(0, 2), false)).toBe('Imported 2 turns (1 from you) from codex session "Fix it". It started with: turn 0. Ask me to continue the work; I don\'t share its live state.');
    expect(resumeSummary(record(), turns.slice(0, 2), false).startsWith('Resuming Codex session "Fix it" (2 turns, 1 from you).')).toBe(true);
  });

  it.each([
    [record({ source: "zcode" }), "native", 'No native resume harness for source "zcode"'],
    [record({ id: "  " }), "native", "Cannot resume a session without a native id"],
    [record(), "replay", "No replayable turns found in transcript"],
  ] as const)("%o in mode %s fails with %s", async (r, mode, message) => {
    await expect(importExternalSession(r, mode, "claude", () => undefined, { readText: async () => "", readExported: async () => "" })).rejects.toThrow(message);
  });

  it("a native import whose history fails to load still resumes, with a notice", async () => {
    const bound: unknown[] = [];
    const s = await importExternalSession(record(), "native", "claude", (...a) => void bound.push(a), { readText: async () => Promise.reject(new Error("File too large")), readExported: async () => "" });
    expect(s.harness).toBe("codex");
    expect(s.blocks.map((b) => b.text)).toEqual(["Could not load prior history (File too large). The native conversation still resumes when you send your first message."]);
    expect(bound).toEqual([["codex", s.id, "s1", "/w", "default"]]);
  });
});

describe("the migration page's choices", () => {
  beforeEach(() => localStorage.clear());

  it("opens with All time and 200 sessions, a stored range of 14 with Last 30 days", () => {
    expect(loadParams()).toEqual({ sinceDays: "0", limit: "200" });
    localStorage.setItem("orvex.migration.params", JSON.stringify({ sinceDays: "14", limit: "500" }));
    expect(loadParams()).toEqual({ sinceDays: "30", limit: "500" });
  });

  it("a stored selection with bad parts opens with the defaults", () => {
    localStorage.setItem("orvex.migration.selection", JSON.stringify({ ids: [1], modes: { a: "x", b: "replay" }, replayHarness: "nope", bulkMode: "all" }));
    expect(loadSelection()).toEqual({ ids: [], modes: { b: "replay" }, replayHarness: "claude", bulkMode: "custom" });
    localStorage.setItem("orvex.migration.selection", "{");
    expect(loadSelection().bulkMode).toBe("custom");
  });

  it("ZCode is replay only and Antigravity resume only, whatever the bulk mode", () => {
    const z = record({ source: "zcode" });
    const a = record({ source: "antigravity" });
    expect([effectiveMode(z, "native", {}), modeText(z, "replay")]).toEqual(["replay", "Replay only"]);
    expect([effectiveMode(a, "replay", {}), modeText(a, "native")]).toEqual(["native", "Resume only"]);
  });

  it("dates show as the day or date unknown", () => {
    expect([dateShown("2024-05-01T10:00:00Z"), dateShown(undefined), dateShown("yesterday")]).toEqual(["2024-05-01", "date unknown", "date unknown"]);
  });

  it("three imports with one failing: two built, one listed with its error", async () => {
    const records = [record({ id: "a" }), record({ id: "b" }), record({ id: "c" })];
    const { results, built } = await importSelected(records, () => "replay", async (r) => (r.id === "b" ? Promise.reject(new Error("")) : ({ id: r.id } as Session)), () => undefined);
    expect(built.map((s) => s.id)).toEqual(["a", "c"]);
    expect(results.map((r) => [r.id, r.ok, r.error])).toEqual([["codex:a", true, undefined], ["codex:b", false, "Import failed"], ["codex:c", true, undefined]]);
    // The core's own text, as the bridge rejects with it, is the row's error.
    const tooLarge = "File is too large to edit (maximum 8 MB).";
    const again = await importSelected([record({ id: "d" })], () => "replay", () => Promise.reject(tooLarge), () => undefined);
    expect(again.results[0].error).toBe(tooLarge);
  });
});

describe("the check before an import", () => {
  const bridge = useFakeBridge(resetHarnessClientForTests);
  afterEach(() => localStorage.clear());

  it("warns of each tool the import may start whose custom binary fails its probe, and of no other", async () => {
    const probed: string[] = [];
    bridge().handle("harness_probe_provider", (args) => {
      probed.push(`${args.provider} ${args.overridePath}`);
      if (args.provider === "codex") throw new Error("Codex CLI not found");
      return { version: "1" };
    });
    localStorage.setItem("orvex.providerBinaryPaths.v1", JSON.stringify({ codex: "/opt/broken/codex", opencode: "/opt/opencode", cline: "/opt/cline" }));
    // Codex and OpenCode sessions resume in their own tools, ZCode has none; the replay target is Claude Code (no custom binary).
    const records = [record({ source: "codex" }), record({ id: "o", source: "opencode" }), record({ id: "z", source: "zcode" })];
    expect(await customBinaryWarnings(records, "claude")).toEqual([customBinaryWarning("Codex")]);
    expect(probed.sort()).toEqual(["codex /opt/broken/codex", "opencode /opt/opencode"]);
    expect(customBinaryWarning("Codex")).toBe("Codex has a custom binary that failed validation — clear it in Providers (Reset) if the CLI is actually installed.");
  });
});
