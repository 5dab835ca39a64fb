// The window's app request host on a real workspace store and the window's
// own session actions, with a page bridge that delivers control requests as
// the core does and records each `control_reply`: who may use the app client,
// what a Whiteboard sheet's chat may do, and a stop while the session is
// being removed.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createWorkspaceActions } from "./actions";
import { createSessionActions, defaultSessionHooks } from "./sessionActions";
import { startAppRequests } from "./appRequestHost";
import { resetSessionClientForTests } from "../sessionStore";
import { registerWhiteboardHandler, sheetChatStore } from "../whiteboard";
import { createSessionTab, createWorkspaceStore, newSession, type Session } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";

type Handler = (payload: unknown) => void;
let handlers: Map<string, Handler[]>;
let replies: Map<string, unknown>;
let held: Map<string, () => void>;

beforeEach(() => {
  localStorage.clear();
  resetSessionClientForTests();
  handlers = new Map();
  replies = new Map();
  held = new Map();
  window.__ORVEX__ = {
    invoke: (name: string, args: Record<string, unknown> = {}) => {
      if (name === "control_reply") {
        replies.set(String(args.id), args.response);
        return Promise.resolve(null);
      }
      // A command the test holds answers only when the test lets it go.
      if (held.has(name)) return new Promise((resolve) => held.set(`${name}:${held.size}`, () => resolve(null)));
      return Promise.resolve(null);
    },
    listen: (name: string, handler: Handler) => {
      handlers.set(name, [...(handlers.get(name) ?? []), handler]);
      return () => handlers.set(name, (handlers.get(name) ?? []).filter((h) => h !== handler));
    },
  } as never;
});
afterEach(() => {
  delete window.__ORVEX__;
});

function windowWith(sessions: Session[]) {
  const store = createWorkspaceStore(testWorkspaceState(sessions.map((s) => createSessionTab(s.id)), sessions));
  const actions = createSessionActions(store, createWorkspaceActions(store), { ...defaultSessionHooks, dialog: async () => true, listChanged: () => undefined });
  const stop = startAppRequests({ store, sessions: actions });
  return { store, actions, stop };
}

let nextId = 0;
/** Sends one app request as the core would and waits for the window's reply. */
async function request(sessionId: string, action: string, input: unknown = {}): Promise<{ ok: boolean; result?: unknown; error?: string }> {
  const id = `req-${++nextId}`;
  for (const h of handlers.get("orvex-control-request") ?? []) h({ id, namespace: "app", sessionId, requestId: id, action, input });
  for (let i = 0; i < 200 && !replies.has(id); i++) await new Promise((r) => setTimeout(r, 0));
  return replies.get(id) as never;
}

const chat = (id: string, extra: Partial<Session> = {}): Session => ({ ...newSession({ id, cwd: "/p" }), blocks: [{ id: `${id}-u`, role: "user", text: "hello" }], ...extra });
const rect = { type: "rectangle", id: "a", x: 0, y: 0, label: "Build" };

describe("a Whiteboard sheet's chat", () => {
  it("may use the app client for its own sheet only, and for nothing else", async () => {
    const drawn: unknown[] = [];
    const unregister = registerWhiteboardHandler({
      draw: async (r) => {
        drawn.push(r);
        return { sheetId: r.sheetId ?? "new", name: "Sheet", created: false } as never;
      },
      read: async (r) => ({ sheetId: r.sheetId, name: "Sheet", locked: false, elements: [] }) as never,
    });
    sheetChatStore.set("wb-own", "sheet-chat");
    const { stop } = windowWith([chat("sheet-chat"), chat("plain")]);
    try {
      expect(await request("plain", "whiteboard.draw", { ops: { add: [rect] } })).toEqual({ ok: false, error: "This session cannot use the Orvex app CLI" });

      const ok = await request("sheet-chat", "whiteboard.draw", { ops: { add: [rect] } });
      expect(ok.ok).toBe(true);
      expect(drawn).toHaveLength(1);
      expect((drawn[0] as { sheetId: string }).sheetId).toBe("wb-own");
      expect((await request("sheet-chat", "whiteboard.read")).ok).toBe(true);

      const refusals: [string, unknown, string][] = [
        ["whiteboard.draw", { sheetId: "wb-other", ops: { add: [rect] } }, "This Whiteboard chat draws on its own sheet only. Leave out sheetId."],
        ["whiteboard.read", { sheetId: "wb-other" }, "This Whiteboard chat reads its own sheet only. Leave out sheetId."],
        ["tasks.list", {}, "This Whiteboard chat can only read and draw on its sheet."],
        ["sessions.list", {}, "This Whiteboard chat can only read and draw on its sheet."],
      ];
      for (const [action, input, error] of refusals) expect(await request("sheet-chat", action, input)).toEqual({ ok: false, error });
      expect(drawn).toHaveLength(1);

      // Once the sheet lets its chat go, the chat is an ordinary one again.
      sheetChatStore.remove("wb-own");
      expect(await request("sheet-chat", "whiteboard.draw", { ops: { add: [rect] } })).toEqual({ ok: false, error: "This session cannot use the Orvex app CLI" });
    } finally {
      stop();
      unregister();
    }
  });
});

describe("sessions.stop through the app client", () => {
  it("refuses while the session is being removed, then stops it", async () => {
    const operator = chat("operator", { blocks: [{ id: "op-u", role: "user", text: "/orvo tidy up", orvex: true }] as Session["blocks"] });
    const { actions, stop } = windowWith([operator, chat("target")]);
    try {
      // The archive waits on its store write.
      held.set("session_upsert", () => undefined);
      const removal = actions.removeSession("target", "archive", true, "ui");
      expect(actions.isRemoving("target")).toBe(true);
      expect(await request("operator", "sessions.stop", { sessionId: "target" })).toEqual({ ok: false, error: "Session is being removed or changing worktrees" });
      held.delete("session_upsert");
      for (const [key, release] of [...held]) {
        held.delete(key);
        release();
      }
      await removal;
      expect(actions.isRemoving("target")).toBe(false);
    } finally {
      stop();
    }
  });
});
