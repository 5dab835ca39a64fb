import { describe, expect, it } from "vitest";
import { appActionOf, orvoStartedSessionsOf, recordOrvoStartedSession } from "./startedSessions";

const start = (result: Record<string, unknown>, command = "orvex app sessions.start --json '{}'") => ({
  id: Math.random().toString(36),
  role: "tool",
  tool: { status: "completed", title: command, detail: JSON.stringify({ ok: true, result }) },
});
const record = { cwd: "/w/app", harness: "claude", model: "sonnet" };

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
