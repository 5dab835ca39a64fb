import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, useFakeBridge } from "../harness/testing/fakeBridge";
import type { Session } from "../workspace";
import { resetOrvoFilesForTests } from "./files";
import { ROSTER_KEY, resetOrvoRosterForTests } from "./roster";
import { orvoTurnContext } from "./turnContext";

const fake = useFakeBridge(() => {
  resetOrvoFilesForTests();
  resetOrvoRosterForTests();
  localStorage.clear();
});
let bridge: FakeBridge;
let memory = "";
beforeEach(() => {
  bridge = fake();
  memory = "- 2026-01-01 · likes tea\n";
  localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1", sessionId: "s1", name: "Ada", projects: ["/w/app"] }]));
  bridge.handle("orvo_load", () => ({ id: "o1", dir: "/d", soul: "# Soul\n", soulHash: "s", memory, memoryHash: `m:${memory}`, memoryPath: "/d/MEMORY.md", topics: [] }));
  bridge.handle("harness_kill", () => null);
});

const session = (over: Record<string, unknown> = {}) => ({ id: "s1", blocks: [], ...over }) as unknown as Session;

describe("orvo turn context", () => {
  it("sends the soul first, nothing when unchanged, and only the memory after a memory change", async () => {
    const first = await orvoTurnContext(session(), "hello", { resend: false });
    expect(first.prompt).toMatch(/^<orvex_context>\n/);
    expect(first.prompt).toContain("<soul>");
    expect(first.prompt).toContain("App access is always enabled in this thread, limited to your assigned projects.");
    expect(first.prompt.endsWith("</orvex_context>\n\nhello")).toBe(true);
    first.onAccepted!(session({ providerSessionId: "p1" }));

    const second = await orvoTurnContext(session({ providerSessionId: "p1" }), "again", { resend: false });
    expect(second.prompt).toBe("again");

    memory += "- 2026-01-02 · uses pnpm\n";
    const third = await orvoTurnContext(session({ providerSessionId: "p1" }), "more", { resend: false });
    expect(third.prompt).toContain("<memory>\n- 2026-01-01 · likes tea\n- 2026-01-02 · uses pnpm\n</memory>");
    expect(third.prompt).not.toContain("<soul>");
  });

  it("rotates a full conversation into a fresh one with the brief", async () => {
    const blocks = [
      { id: "u1", role: "user", text: "one" },
      { id: "a1", role: "assistant", text: "reply one" },
    ];
    const full = await orvoTurnContext(session({ providerSessionId: "p1", context: { used: 90, window: 100 }, blocks }), "next", { resend: false });
    expect(full.freshConversation).toBe(true);
    expect(full.prompt).toContain("<previous_conversation>\nThis is the same long-lived conversation");
    expect(full.prompt).toContain("<soul>");
    expect(bridge.calls.some((c) => c.name === "harness_kill")).toBe(true);
    expect(JSON.parse(localStorage.getItem("orvex:orvo-rotations")!).s1.afterBlockId).toBe("a1");
  });

  it("goes without context when the files fail to load", async () => {
    bridge.handle("orvo_load", () => {
      throw new Error("disk gone");
    });
    const turn = await orvoTurnContext(session({ providerSessionId: "p1" }), "plain", { resend: false });
    expect(turn.prompt).toBe("plain");
    expect((await orvoTurnContext(session({ id: "other" }), "x", { resend: false })).prompt).toBe("x");
  });
});
