import { describe, expect, it } from "vitest";
import { CompletionMonitor } from "./completion";
import { createSessionServices, type LaunchHost } from "./sessionServices";
import type { LaunchOptions } from "./services";
import { newSession, type Session } from "../workspace";

const launch = (prompt: string, extra: Partial<LaunchOptions> = {}): LaunchOptions => ({
  cwd: "/p/a", prompt, sidebarHidden: true, draft: false, harness: "codex", model: "m", modelSettings: {}, runtimeMode: "auto", reveal: false, workspaceMode: "current", ...extra,
});

function windowOf() {
  const sessions = new Map<string, Session>();
  const submitted: string[] = [];
  const settle: ((o: { status: "completed"; text: string }) => void)[] = [];
  const update = (id: string, change: (s: Session) => Session) => sessions.set(id, change(sessions.get(id)!));
  const host: LaunchHost = {
    find: async (id) => sessions.get(id),
    create: (l, id) => {
      const s = newSession({ id, cwd: l.cwd });
      sessions.set(id, s);
      return s;
    },
    place: () => true,
    update,
    saveDraft: (id, text, appRequestId) => (update(id, (s) => ({ ...s, blocks: [...s.blocks, { id: `d-${appRequestId}`, role: "user", text, draft: true, appRequestId }] })), true),
    submit: (id, text, appRequestId, onSettled) => {
      const s = sessions.get(id)!;
      if (s.busy) return false;
      submitted.push(`${id}:${text}`);
      update(id, (x) => ({ ...x, busy: true, blocks: [...x.blocks, { id: `u-${appRequestId}`, role: "user", text, appRequestId }] }));
      if (onSettled) settle.push(onSettled);
      return true;
    },
    available: () => true,
    changing: () => false,
    stop: async () => undefined,
    remove: async () => true,
    save: async () => undefined,
  };
  const monitor = new CompletionMonitor(() => undefined);
  const records: string[] = [];
  const services = createSessionServices(
    host,
    { caller: newSession({ id: "me" }), monitor, recordLaunch: (r) => void records.push(r.sessionId), dismiss: () => undefined, isOrvoOrHabit: () => false, callerIsOrvo: false },
    (id) => sessions.get(id),
  );
  return { sessions, submitted, services, records, settle };
}

describe("the session services", () => {
  it("launches a session once per id, and refuses the id for another prompt", async () => {
    const w = windowOf();
    await w.services.start(launch("fix it"), "app-me-r1");
    await w.services.start(launch("fix it"), "app-me-r1");
    expect(w.submitted).toEqual(["app-me-r1:fix it"]);
    expect(w.records).toEqual(["app-me-r1", "app-me-r1"]);
    expect(w.sessions.get("app-me-r1")?.quickLaunchAccepted).toBe(true);
    await expect(w.services.start(launch("other"), "app-me-r1")).rejects.toThrow("Request ID was already used for another session launch");
    await w.services.start(launch("plan", { draft: true }), "app-me-r2");
    await expect(w.services.start(launch("plan"), "app-me-r2")).rejects.toThrow("Request ID was already used for another session launch");
  });

  it("answers a repeated follow-up as already submitted, even while the session is busy", async () => {
    const w = windowOf();
    w.sessions.set("other", newSession({ id: "other", cwd: "/p/a" }));
    expect(await w.services.send("other", "next", "app-me-f1")).toEqual({ alreadySubmitted: false });
    expect(await w.services.send("other", "next", "app-me-f1")).toEqual({ alreadySubmitted: true });
    await expect(w.services.send("other", "else", "app-me-f1")).rejects.toThrow("Request ID was already used with another prompt");
    await expect(w.services.send("other", "more", "app-me-f2")).rejects.toThrow("Session is busy; try again when it finishes");
    expect(w.submitted).toEqual(["other:next"]);
  });

  it("keeps one draft per session", async () => {
    const w = windowOf();
    w.sessions.set("other", newSession({ id: "other", cwd: "/p/a" }));
    expect(await w.services.draft("other", "later", "app-me-d1")).toEqual({ alreadySaved: false, draft: true });
    expect(await w.services.draft("other", "later", "app-me-d1")).toEqual({ alreadySaved: true, draft: true });
    await expect(w.services.draft("other", "more", "app-me-d2")).rejects.toThrow("Session already has a draft; send or remove it first");
    await expect(w.services.send("other", "later", "app-me-d1")).rejects.toThrow("Request ID belongs to an unsent draft");
  });
});
