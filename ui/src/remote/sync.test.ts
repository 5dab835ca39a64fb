import { describe, expect, it } from "vitest";
import { applySyncReply, fetchImage, fillImages, paneRoundSeconds, syncSession, type HostRequest, type SyncedSession } from "./sync";

const block = (id: string, text = id) => ({ id, role: "assistant", text });
const copy = (revision: number, blocks = [block("a"), block("b")]): SyncedSession => ({ projectId: "p", revision, session: { id: "s", blocks } });

/** A host that answers each method from a list of replies, noting the params. */
function host(replies: Record<string, unknown[]>) {
  const asked: { method: string; params: Record<string, unknown> }[] = [];
  const request: HostRequest = async (method, params) => {
    asked.push({ method, params });
    const next = replies[method]?.shift();
    if (next instanceof Error) throw next;
    return typeof next === "function" ? (next as (p: unknown) => unknown)(params) : next;
  };
  return { asked, request };
}

describe("applying sync replies", () => {
  it("a delta keeps unchanged blocks, takes changed ones and follows the new order", () => {
    const next = applySyncReply(copy(1), { kind: "delta", base: 1, value: { projectId: "p", revision: 2, session: { id: "s", busy: true } }, blocks: [block("b", "new"), block("c")], blockIds: ["c", "a", "b"] });
    expect(next.revision).toBe(2);
    expect(next.session.busy).toBe(true);
    expect(next.session.blocks).toEqual([block("c"), block("a"), block("b", "new")]);
  });

  it.each([
    ["a delta on another base", copy(1), { kind: "delta", base: 7, value: {}, blocks: [], blockIds: [] }, "Session sync base does not match"],
    ["unchanged since another revision", copy(1), { kind: "unchanged", revision: 2 }, "Session sync base does not match"],
    ["a delta naming an unknown block", copy(1), { kind: "delta", base: 1, value: { projectId: "p", revision: 2, session: { id: "s" } }, blocks: [], blockIds: ["a", "zz"] }, "Session sync is missing a block"],
    ["a delta with no copy", null, { kind: "delta", base: 1, value: {}, blocks: [], blockIds: [] }, "Session sync base does not match"],
    ["a reply of no known kind", copy(1), { kind: "other" }, "The host answered the session in an unexpected form"],
    ["a snapshot without blocks", null, { kind: "snapshot", value: { projectId: "p", session: { id: "s" } } }, "The host answered the session in an unexpected form"],
  ])("%s fails", (_what, start, reply, text) => {
    expect(() => applySyncReply(start, reply)).toThrow(text);
  });

  it("unchanged keeps the same copy", () => {
    const c = copy(3);
    expect(applySyncReply(c, { kind: "unchanged", revision: 3 })).toBe(c);
  });
});

describe("synchronising", () => {
  it("a delta on another base is followed by a full sync without revision", async () => {
    const fresh = copy(9, [block("z")]);
    const h = host({ "sessions.sync": [{ kind: "delta", base: 5, value: {}, blocks: [], blockIds: [] }, { kind: "snapshot", value: fresh }] });
    expect(await syncSession(h.request, "s", copy(1))).toEqual(fresh);
    expect(h.asked.map((a) => a.params)).toEqual([{ sessionId: "s", revision: 1 }, { sessionId: "s" }]);
  });

  it("a copy of another session is not used as the base", async () => {
    const h = host({ "sessions.sync": [{ kind: "snapshot", value: copy(2) }] });
    await syncSession(h.request, "s", { ...copy(1), session: { id: "other", blocks: [] } });
    expect(h.asked[0].params).toEqual({ sessionId: "s" });
  });

  it("a chunked reply of three pieces asks from offsets 0, l1 and l1 + l2", async () => {
    const text = JSON.stringify({ kind: "snapshot", value: copy(4) });
    const [p1, p2, p3] = [text.slice(0, 10), text.slice(10, 25), text.slice(25)];
    const h = host({ "sessions.sync": [{ kind: "chunked", transfer: "t1", length: text.length }], "sessions.syncChunk": [{ data: p1 }, { data: p2 }, { data: p3 }] });
    expect((await syncSession(h.request, "s", null)).revision).toBe(4);
    expect(h.asked.filter((a) => a.method === "sessions.syncChunk").map((a) => a.params.offset)).toEqual([0, 10, 25]);
  });

  it.each([
    ["an empty piece", [{ data: "{\"kind\"" }, { data: "" }], 20, "Session transfer ended early"],
    ["a piece without data", [{}], 20, "Session transfer ended early"],
    ["more text than announced", [{ data: "{\"kind\":\"snapshot\"}" }], 5, "Session transfer has an unexpected length"],
  ])("%s fails the transfer", async (_what, pieces, length, text) => {
    const h = host({ "sessions.sync": [{ kind: "chunked", transfer: "t", length }], "sessions.syncChunk": pieces });
    await expect(syncSession(h.request, "s", null)).rejects.toThrow(text);
  });
});

describe("images", () => {
  const bytes = (n: number) => btoa("x".repeat(n));
  const image = (size: number) => ({ id: "img", kind: "image", size });

  it("an image over 20 MiB is never fetched", async () => {
    const h = host({});
    expect(await fetchImage("m", h.request, "s", image(20 * 1024 * 1024 + 1))).toBeNull();
    expect(h.asked).toEqual([]);
  });

  it("pieces that are no multiple of three before the last leave the image without data", async () => {
    const h = host({ "attachments.read": [{ size: 3000, offset: 999, data: bytes(999) }, { size: 3000, offset: 1999, data: bytes(1000) }, { size: 3000, offset: 3000, data: bytes(1001) }] });
    expect(await fetchImage("m", h.request, "s", image(3000))).toBeNull();
  });

  it.each([
    ["an offset that goes back", [{ size: 6, offset: 3, data: bytes(3) }, { size: 6, offset: 3, data: "" }]],
    ["an offset past the size", [{ size: 6, offset: 9, data: bytes(9) }]],
    ["data of another length", [{ size: 6, offset: 3, data: bytes(2) }]],
    ["another size", [{ size: 7, offset: 6, data: bytes(6) }]],
  ])("%s fails the fetch", async (_what, pieces) => {
    const h = host({ "attachments.read": pieces });
    expect(await fetchImage("m", h.request, "s", image(6))).toBeNull();
  });

  it("two panes asking for one image share a transfer", async () => {
    const h = host({ "attachments.read": [{ size: 6, offset: 3, data: bytes(3) }, { size: 6, offset: 6, data: bytes(3) }] });
    const [a, b] = await Promise.all([fetchImage("m", h.request, "s", image(6)), fetchImage("m", h.request, "s", image(6))]);
    expect(a).toBe(bytes(3) + bytes(3));
    expect(b).toBe(a);
    expect(h.asked.map((x) => x.params.offset)).toEqual([0, 3]);
  });

  it("images known from the previous copy are not fetched again", async () => {
    const withImage = (data?: string): SyncedSession => ({ projectId: "p", revision: 1, session: { id: "s", blocks: [{ id: "u", role: "user", attachments: [{ ...image(3), ...(data ? { data } : {}) }] }] } });
    const h = host({});
    const filled = await fillImages("m", h.request, withImage(), withImage(bytes(3)));
    expect(filled.session.blocks[0].attachments![0].data).toBe(bytes(3));
    expect(h.asked).toEqual([]);
  });
});

describe("pane pace", () => {
  it.each([
    [0, true, true, 0.75],
    [0, false, true, 3],
    [0, false, false, 10],
    [1, true, true, 1.5],
    [2, false, true, 3],
    [3, false, true, 6],
    [4, false, true, 10],
    [9, true, true, 10],
  ])("after %i failures (busy %s, visible %s) the next round waits %s s", (failures, busy, visible, seconds) => {
    expect(paneRoundSeconds(failures, { busy, visible })).toBe(seconds);
  });
});
