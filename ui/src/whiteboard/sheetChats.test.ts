import { readSheetChats, sheetChatStore } from "./sheetChats";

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
});
