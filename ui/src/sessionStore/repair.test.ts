import { FakeBridge, useFakeBridge } from "../harness/testing/fakeBridge";
import type { TranscriptBlock } from "../transcript/reducer";
import { mergeOmpTranscript, ompAssistantTextRuns, type OmpInterjection } from "../adapters/pi/ompTranscript";
import { adoptRepairedBlocks, openSession, repairLoadedSession, resetSessionClientForTests, type LiveSession } from "./index";

const fake = useFakeBridge(resetSessionClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
  bridge.handle("session_upsert", (a) => ({ id: (a.session as { id: string }).id }));
});

const user = (id: string): TranscriptBlock => ({ id, role: "user", text: `say ${id}` });
const shell = (id: string, extra: Record<string, unknown> = {}): TranscriptBlock => ({
  id,
  role: "tool",
  text: " Shell ",
  tool: { callId: `call-${id}`, kind: "execute", status: "completed", ...extra },
});
const said = (id: string, text: string): TranscriptBlock => ({ id, role: "assistant", text });

function session(over: Partial<LiveSession>): LiveSession {
  return { id: "s1", cwd: "/w", harness: "claude", model: "m", title: "T", blocks: [user("u1")], ...over };
}

describe("repairLoadedSession", () => {
  it("gives Claude shell calls the Bash title of their recorded command and saves", async () => {
    bridge.handle("claude_shell_commands", () => ({ "call-t1": "cat src/a.ts", "call-t2": "   " }));
    const loaded = session({ providerSessionId: "abc", blocks: [user("u1"), shell("t1"), shell("t2"), shell("t3", { callId: undefined })] });
    const repaired = await repairLoadedSession(loaded);
    expect(bridge.commands("claude_shell_commands")[0].args).toEqual({ providerSessionId: "abc", providerAccountId: null, toolIds: ["call-t1", "call-t2"] });
    expect(repaired.blocks[1]).toMatchObject({ text: "Read src/a.ts", tool: { title: "Read src/a.ts", callId: "call-t1" } });
    expect(repaired.blocks[2]).toBe(loaded.blocks[2]);
    expect(loaded.blocks[1].text).toBe(" Shell ");
    const saved = (bridge.commands("session_upsert")[0].args.session as { blocks: TranscriptBlock[] }).blocks;
    expect(saved[1].text).toBe("Read src/a.ts");
  });

  it("retitles Codex shell calls from their preview, without saving when asked not to", async () => {
    const blocks = [user("u1"), shell("t1", { preview: { kind: "shell", title: "rg -n needle src" } }), shell("t2", { preview: { title: "bash" } })];
    const repaired = await repairLoadedSession(session({ harness: "codex", blocks }), false);
    expect(repaired.blocks[1]).toMatchObject({ text: "Find needle", tool: { title: "Find needle", preview: { query: "needle" } } });
    expect(repaired.blocks[2]).toBe(blocks[2]);
    expect(bridge.calls).toEqual([]);
  });

  it("folds a reopened Cursor chat's subagent runs in and saves nothing", async () => {
    const agent: TranscriptBlock = { id: "g", role: "tool", text: "Explore", tool: { callId: "call-g", kind: "agent", title: "Explore" } };
    bridge.handle("cursor_subagent_runs", () => [{ toolCallId: "call-g", agentId: "a", revision: "1", steps: [{ id: "x", kind: "message", text: "looked" }] }]);
    const repaired = await repairLoadedSession(session({ harness: "cursor", providerSessionId: "chat-1", blocks: [user("u1"), agent] }));
    expect(repaired.blocks[1].agentRun).toMatchObject({ steps: [{ id: "x", text: "looked" }] });
    expect(bridge.commands("session_upsert")).toEqual([]);
  });

  it.each([
    ["claude", "claude_shell_commands", [user("u1"), shell("t1")]],
    ["omp", "omp_session_interjections", [user("u1"), said("a", "x")]],
    ["cursor", "cursor_subagent_runs", [user("u1"), { id: "g", role: "tool", text: "A", tool: { callId: "c", kind: "agent" } } as TranscriptBlock]],
  ])("a failing %s repair changes nothing", async (harness, command, blocks) => {
    bridge.handle(command, () => {
      throw new Error("unreadable");
    });
    const loaded = session({ harness, providerSessionId: "p1", blocks });
    const repaired = await repairLoadedSession(loaded);
    expect(repaired).toEqual(loaded);
    expect(repaired.blocks).toBe(loaded.blocks);
    expect(bridge.commands("session_upsert")).toEqual([]);
  });

  it("opens a stored session hydrated and repaired, or null", async () => {
    bridge.handle("session_get", (a) => (a.sessionId === "s1" ? { id: "s1", cwd: "/w", harness: "claude", providerSessionId: "abc", blocks: [user("u1"), shell("t1")] } : null));
    bridge.handle("claude_shell_commands", () => ({ "call-t1": "ls" }));
    expect(await openSession("gone")).toBeNull();
    const opened = (await openSession("s1"))!;
    expect(opened.busy).toBe(false);
    expect(opened.blocks[1].text).toBe("ls");
  });
});

describe("omp transcripts", () => {
  const interjection = (over: Partial<OmpInterjection>): OmpInterjection => ({
    id: "n1",
    afterAssistantText: "First part.",
    afterOccurrence: 1,
    afterAssistantTextConcat: "First part.",
    afterConcatOccurrence: 1,
    followingAssistantText: null,
    followingAssistantTextConcat: null,
    text: "Consider the edge case.",
    customType: "advisor",
    severity: "concern",
    ...over,
  });

  it("joins a reply stored in pieces and puts the interjection back where it appeared", async () => {
    const blocks = [user("u1"), said("a1", "First part."), { id: "x", role: "system", text: "live note", interjection: { customType: "advisor" } } as TranscriptBlock, said("a2", "Second part.")];
    expect(ompAssistantTextRuns(blocks)).toEqual(["First part.Second part."]);
    bridge.handle("omp_session_interjections", () => [interjection({ followingAssistantText: "Second part.", followingAssistantTextConcat: "Second part." })]);
    bridge.handle("omp_active_assistant_texts", () => [{ text: "First part.\nSecond part.", concat: "First part.Second part." }]);
    const repaired = await repairLoadedSession(session({ harness: "omp", providerSessionId: "omp-1", blocks }), false);
    expect(repaired.blocks.map((b) => [b.id, b.role, b.text])).toEqual([
      ["u1", "user", "say u1"],
      ["a1", "assistant", "First part."],
      ["omp-interjection-n1", "system", "Consider the edge case."],
      ["a1-after-n1", "assistant", "Second part."],
    ]);
    expect(repaired.blocks[2].interjection).toEqual({ customType: "advisor", severity: "concern" });
    // Merging what was merged changes nothing.
    const again = mergeOmpTranscript(repaired.blocks, [interjection({ followingAssistantText: "Second part." })], [{ text: "First part.\nSecond part.", concat: "" }]);
    expect(again).toBe(repaired.blocks);
  });

  it("places an interjection after the n-th equal text, by the concat form when the first misses", () => {
    const blocks = [said("a", "Done."), user("u"), said("b", "Done.")];
    const merged = mergeOmpTranscript(blocks, [interjection({ afterAssistantText: "nothing like it", afterAssistantTextConcat: "Done.", afterConcatOccurrence: 2 })], []);
    expect(merged.map((b) => b.id)).toEqual(["a", "u", "b", "omp-interjection-n1"]);
    expect(mergeOmpTranscript(blocks, [interjection({ afterAssistantText: "x", afterAssistantTextConcat: "y" })], [])).toBe(blocks);
  });
});

describe("adoptRepairedBlocks", () => {
  const loaded = session({ providerSessionId: "p" });
  const repaired = [user("u2")];
  it.each([
    ["the same session, untouched", loaded, true],
    ["a session whose blocks changed meanwhile", { ...loaded, blocks: [...loaded.blocks] }, false],
    ["another account", { ...loaded, providerAccountId: "work" }, false],
    ["another session", { ...loaded, id: "s2" }, false],
  ])("takes the repaired blocks into %s: %s", (_name, live, adopted) => {
    const next = adoptRepairedBlocks(live, loaded, repaired);
    expect(next.blocks === repaired).toBe(adopted);
    if (!adopted) expect(next).toBe(live);
  });
  it("keeps the live session when nothing was repaired", () => {
    expect(adoptRepairedBlocks(loaded, loaded, loaded.blocks)).toBe(loaded);
  });
});
