import { callerSheet, readSheetChats, sheetChatStore } from "./sheetChats";

describe("sheet chats", () => {
  it("keeps the last 500 well-formed entries and tells subscribers of changes", () => {
    const raw: Record<string, unknown> = { "bad key!": "s", empty: "", long: "x".repeat(201), number: 3 };
    for (let i = 0; i < 510; i++) raw[`wb-${i}`] = `session-${i}`;
    const map = readSheetChats(JSON.stringify(raw));
    expect(Object.keys(map)).toHaveLength(500);
    expect(map["wb-509"]).toBe("session-509");
    expect(map["wb-0"]).toBeUndefined();
    expect(readSheetChats("not json")).toEqual({});

    localStorage.removeItem("orvex.whiteboardChats.v1");
    let heard = 0;
    const stop = sheetChatStore.subscribe(() => heard++);
    sheetChatStore.set("wb-a", "s1");
    expect(sheetChatStore.sessionOf("wb-a")).toBe("s1");
    expect(sheetChatStore.sheetOf("s1")).toBe("wb-a");
    sheetChatStore.remove("wb-a");
    expect(sheetChatStore.isSheetChat("s1")).toBe(false);
    expect(heard).toBe(2);
    stop();
  });

  it("keeps a sheet chat's app actions on its own sheet", () => {
    localStorage.removeItem("orvex.whiteboardChats.v1");
    sheetChatStore.set("wb-own", "chat");
    expect([callerSheet("chat", undefined, "draw"), callerSheet("chat", "wb-own", "read")]).toEqual(["wb-own", "wb-own"]);
    expect(() => callerSheet("chat", "wb-other", "draw")).toThrow("This Whiteboard chat draws on its own sheet only. Leave out sheetId.");
    expect(() => callerSheet("chat", "wb-other", "read")).toThrow("This Whiteboard chat reads its own sheet only. Leave out sheetId.");
    // Any other caller works on the sheet it names, or on a new one.
    expect([callerSheet("elsewhere", "wb-other", "draw"), callerSheet("elsewhere", undefined, "draw")]).toEqual(["wb-other", undefined]);
  });
});
