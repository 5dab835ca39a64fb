import { describe, expect, it } from "vitest";
import { remoteSidebarActions, REMOTE_CHANGE_OFFLINE, REMOTE_DELETE_OFFLINE, type RemoteRequest } from "./remoteSessions";

function harness(request: RemoteRequest, confirm = true) {
  const log: string[] = [];
  const actions = remoteSidebarActions({
    projectId: "remote://box/p",
    request,
    ask: async (m) => (log.push(`confirm:${m}`), confirm),
    alert: (m) => log.push(`alert:${m}`),
    refresh: () => log.push("refresh"),
    deleted: (id) => log.push(`deleted:${id}`),
    openSession: () => undefined,
  });
  return { actions, log };
}

describe("remote project sessions", () => {
  it("sends each change as sessions.update with the changed fields", async () => {
    const sent: unknown[] = [];
    const { actions, log } = harness((method, params) => (sent.push([method, params]), Promise.resolve(null)));
    await actions.renameSession!("s1", "New name");
    await actions.pinSessions!(["s1", "s2"], true);
    await actions.linkWorkItem!("s1", null);
    expect(sent).toEqual([
      ["sessions.update", { projectId: "remote://box/p", sessionId: "s1", title: "New name" }],
      ["sessions.update", { projectId: "remote://box/p", sessionId: "s1", pinned: true }],
      ["sessions.update", { projectId: "remote://box/p", sessionId: "s2", pinned: true }],
      ["sessions.update", { projectId: "remote://box/p", sessionId: "s1", linkedWorkItem: null }],
    ]);
    expect(log).toEqual(["refresh", "refresh", "refresh"]);
  });

  it("tells the user to connect the machine, and reports failures with the error", async () => {
    const offline = harness(() => null);
    await offline.actions.archiveSessions!(["s1"], true);
    expect(offline.log).toEqual([`alert:${REMOTE_CHANGE_OFFLINE}`]);
    await offline.actions.deleteSessions!(["s1"]);
    expect(offline.log.slice(1)).toEqual(["confirm:Delete this conversation? This can’t be undone.", `alert:${REMOTE_DELETE_OFFLINE}`, "refresh"]);
    let n = 0;
    const failing = harness(() => (n++ === 0 ? Promise.resolve(null) : Promise.reject(new Error("disk full"))));
    await failing.actions.deleteSessions!(["a", "b", "c"]);
    expect(failing.log).toEqual(["confirm:Delete 3 conversations? This can’t be undone.", "deleted:a", "alert:Could not delete this session.\n\ndisk full", "refresh"]);
    const refused = harness(() => Promise.resolve(null), false);
    await refused.actions.deleteSessions!(["a"]);
    expect(refused.log).toEqual(["confirm:Delete this conversation? This can’t be undone."]);
  });
});
