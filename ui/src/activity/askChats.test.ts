import { describe, expect, it } from "vitest";
import { askEntries, askEntryLabel, askInstructions, createAskChatList, parseAskList, pruneAskIds } from "./askChats";

function memoryStorage(initial: string | null = null) {
  let value = initial;
  let full = false;
  return {
    storage: { getItem: () => value, setItem: (_k: string, v: string) => { if (full) throw new Error("full"); value = v; } },
    fill: () => void (full = true),
    read: () => value,
  };
}

describe("the Ask chats' list", () => {
  it.each([
    [null, { ids: [], lastOpenId: null }],
    ["[]", { ids: [], lastOpenId: null }],
    ['{"ids":"a"}', { ids: [], lastOpenId: null }],
    ['{"ids":["a","",7,"a","b"],"lastOpenId":"b"}', { ids: ["a", "b"], lastOpenId: "b" }],
    ['{"ids":["a"],"lastOpenId":"gone"}', { ids: ["a"], lastOpenId: null }],
    [`{"ids":["${"x".repeat(201)}","ok"]}`, { ids: ["ok"], lastOpenId: null }],
  ])("%s reads %j", (text, list) => expect(parseAskList(text)).toEqual(list));

  it("keeps the last 200 ids", () => {
    const ids = Array.from({ length: 205 }, (_, i) => `c${i}`);
    expect(parseAskList(JSON.stringify({ ids })).ids).toEqual(ids.slice(5));
  });

  it("tells its subscribers after a write and nobody after a failed one", () => {
    const m = memoryStorage();
    const list = createAskChatList(() => m.storage);
    let heard = 0;
    list.subscribe(() => heard++);
    list.add("a");
    list.add("a");
    list.setLastOpen("a");
    list.setLastOpen("a");
    expect([heard, list.get()]).toEqual([2, { ids: ["a"], lastOpenId: "a" }]);
    m.fill();
    list.add("b");
    expect([heard, list.get().ids]).toEqual([2, ["a"]]);
  });

  it("leaves only the newer of two empty chats, drops unknown ones and keeps lastOpenId only with its id", () => {
    const known = new Map([["old-empty", false], ["used", true], ["new-empty", false]]);
    expect(pruneAskIds({ ids: ["old-empty", "gone", "used", "new-empty"], lastOpenId: "old-empty" }, known)).toEqual({ ids: ["used", "new-empty"], lastOpenId: null });
    const m = memoryStorage(JSON.stringify({ ids: ["used", "new-empty"], lastOpenId: "used" }));
    const list = createAskChatList(() => m.storage);
    const before = m.read();
    list.prune(known);
    expect(m.read()).toBe(before);
  });
});

describe("the picker and the instructions", () => {
  it("labels entries by title and day, newest first", () => {
    const saved = new Map([["a", { title: "Last Tuesday", updatedAt: new Date(2025, 9, 7).getTime() }], ["b", { title: "New chat", updatedAt: new Date(2025, 0, 3).getTime() }]]);
    const now = new Date(2025, 11, 24).getTime();
    expect(askEntries(["a", "b", "c", "gone"], saved, new Map([["c", { title: "" }]]), now).map((e) => e.label)).toEqual(["Ask · 24 Dec", "Last Tuesday · 7 Oct", "Ask · 3 Jan"]);
    expect(askEntryLabel("", now)).toBe("Ask · 24 Dec");
  });

  it("tells the agent the time, the offset and how to read activity", () => {
    const now = Date.UTC(2025, 9, 7, 22, 30);
    const text = askInstructions("'/opt/My Orvex/orvex' app", now, -150);
    const lines = text.split("\n");
    expect(lines[0]).toBe("<orvex_activity>");
    expect(lines[2]).toBe("Now: Tuesday 2025-10-07 20:00 (UTC-02:30). All times are local to the user.");
    expect(lines[4]).toBe(`Read data with: '/opt/My Orvex/orvex' app activity.read --json '{"start":"YYYY-MM-DD","end":"YYYY-MM-DD","include":["notes","apps"]}'`);
    expect(lines.at(-1)).toBe("</orvex_activity>");
    expect(lines).toHaveLength(10);
  });
});
