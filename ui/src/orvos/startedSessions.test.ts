import { describe, expect, it } from "vitest";
import { appCliCallOf } from "../transcript/appCall";
import { orvoStartedSessionsOf, orvoStartedSessionState, placeOrvoStartedSessions, recordOrvoStartedSession } from "./startedSessions";

const start = (result: Record<string, unknown>, command = "orvex app sessions.start --json '{}'") => ({
  id: Math.random().toString(36),
  role: "tool",
  tool: { status: "completed", title: command, detail: JSON.stringify({ ok: true, result }) },
});
const record = { cwd: "/w/app", harness: "claude", model: "sonnet" };

const appActionOf = (command: string) => appCliCallOf(command)?.action ?? null;

describe("sessions an orvo started", () => {
  it("reads app launches from completed tool calls", () => {
    expect(appActionOf("bash -lc 'orvex app sessions.start --json \"{}\"'")).toBe("sessions.start");
    expect(appActionOf("Running command: /usr/bin/ORVEX.exe app sessions.send --input x")).toBe("sessions.send");
    expect(appActionOf("orvex app sessions.start --verbose")).toBeNull();
    expect(appActionOf("git status")).toBeNull();
    const found = orvoStartedSessionsOf([
      start({ ...record, id: "app-1", title: "x".repeat(400) }),
      start({ ...record, id: "plain-2", title: "Not ours" }),
      start({ ...record, id: `app-${"a".repeat(509)}`, title: "Too long" }),
      start({ ...record, id: "app-3", title: "Odd tool", harness: "notepad" }),
    ]);
    expect(found.map((s) => s.sessionId)).toEqual(["app-1"]);
    expect(found[0].title).toHaveLength(300);
  });

  it("records a started session on its user block once", () => {
    const session: { blocks: Record<string, unknown>[] } = { blocks: [{ id: "u1", role: "user", text: "go" }] };
    const made = { ...record, sessionId: "app-9", title: "Fix" };
    const once = recordOrvoStartedSession(session, "u1", made);
    expect(once.blocks[0].orvoSpawnedSessions).toEqual([made]);
    expect(recordOrvoStartedSession(once, "u1", made)).toBe(once);
    expect(recordOrvoStartedSession(session, "nope", made)).toBe(session);
  });
});

describe("where started sessions show and what they are doing", () => {
  const made = (id: string) => start({ ...record, id, title: id });
  const item = (block: Record<string, unknown>) => ({ type: "block" as const, block });
  const answer = (text: string) => item({ id: text, role: "assistant", text });

  it("places a session after the first answer that follows its start, else at the end", () => {
    const [r1, r2] = orvoStartedSessionsOf([made("app-1"), made("app-2")]);
    const userLaunch = { id: "u", role: "user", text: "go", orvoSpawnedSessions: [r2] };
    const items = [item(userLaunch), { type: "activity", blocks: [made("app-1")] }, answer(" "), answer("Started it."), answer("More.")];
    const placed = placeOrvoStartedSessions(items, [r1, r2]);
    // app-1 after the first non-blank answer after its tool call; app-2 started only by the prompt, after the same answer.
    expect([...placed.afterItem]).toEqual([[3, [r1, r2]]]);
    expect(placeOrvoStartedSessions(items.slice(0, 3), [r1]).atEnd).toEqual([r1]);
    expect(placeOrvoStartedSessions(items, [])).toEqual({ afterItem: new Map(), atEnd: [] });
  });

  it.each([
    [{ blocks: [{ role: "tool", approval: { requestId: "r" } }], busy: true }, "input"],
    [{ blocks: [], pendingQuestion: { id: "q" } }, "input"],
    [{ blocks: [{ role: "tool", approval: { requestId: "r" } }], worktreeRemoved: true, busy: true }, "working"],
    [{ blocks: [{ role: "user", draft: true }] }, "draft"],
    [{ blocks: [{ role: "system", notice: "error" }] }, "failed"],
    [{ blocks: [{ role: "system", notice: "interrupt" }] }, "stopped"],
    [{ blocks: [{ role: "assistant", text: "ok" }] }, "done"],
  ])("%j is %s", (session, want) => {
    expect(orvoStartedSessionState(session)).toBe(want);
  });
});
