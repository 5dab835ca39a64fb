// What a window writes as its page goes: every write is sent before any
// answer comes, since a page on its way out gets none.
import { expect, it } from "vitest";
import { resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge } from "../harness/testing/fakeBridge";
import { resetSessionClientForTests } from "../sessionStore";
import { createSessionTab, newSession, type Session } from "../workspace";
import { persistAll } from "./boot";

const fake = useFakeBridge(() => {
  resetHarnessClientForTests();
  resetSessionClientForTests();
});

const chat = (id: string, busy = false): Session => ({
  ...newSession({ id, cwd: "/p" }),
  title: `Chat ${id}`,
  busy,
  blocks: [{ id: `u-${id}`, role: "user", text: `Hello ${id}` }] as Session["blocks"],
});

it("an unload sends every session, the layout and the running chats' list without waiting for answers", async () => {
  const bridge = fake();
  const never = () => new Promise(() => {});
  for (const name of ["session_upsert", "workspace_set_snapshot", "session_list_in_flight", "session_set_in_flight"]) bridge.handle(name, never);
  const sessions = [chat("a"), chat("b"), chat("c", true)];
  const tabs = sessions.map((s) => createSessionTab(s.id));
  void persistAll(sessions, tabs, tabs[0].id, "/p", new Map(), "unload", [], undefined);
  await new Promise((r) => setTimeout(r, 0));
  const sent = (name: string) => bridge.calls.filter((c) => c.name === name);
  expect(sent("session_upsert").map((c) => (c.args.session as { id: string }).id)).toEqual(["a", "b", "c"]);
  expect(sent("workspace_set_snapshot")).toHaveLength(1);
  // The running chat's list starts with a read of the other windows' entries.
  expect(sent("session_list_in_flight")).toHaveLength(1);
});
