import { describe, expect, it } from "vitest";
import { counted, formatBytes, isPicture, isVideo, looksLikeWebLink, matchesFilter, matchesSearch, nextFlag, parsePhoneListing, parseShareList, isLongText, rowContent, rowMenu, shareSections, singleLinkOf, type ShareItem } from "./history";

const item = (over: Partial<ShareItem> & { id: string }): ShareItem => ({ direction: "out", kind: "text", at: 1000, status: "done", text: "t", ...over });

describe("the history as the panel reads it", () => {
  it("drops unreadable items and reads phones and the limit", () => {
    const list = parseShareList({
      items: [
        { id: "a", direction: "in", kind: "text", at: 1, status: "done", text: "x", pinned: "yes", size: -1 },
        { id: "", direction: "in", kind: "text", at: 1, status: "done", text: "x" },
        { id: "b", direction: "sideways", kind: "text", at: 1, status: "done", text: "x" },
        { id: "c", direction: "in", kind: "file", at: 1, status: "done" },
        { id: "d", direction: "in", kind: "file", at: Number.NaN, status: "done", name: "n" },
        { id: "e", direction: "out", kind: "file", at: 2, status: "queued", name: "n.png", groupId: "", saved: true },
      ],
      phones: 2.7,
      limit: -4,
    });
    expect(list.items.map((i) => i.id)).toEqual(["a", "e"]);
    expect(list.items[0]).toEqual({ id: "a", direction: "in", kind: "text", at: 1, status: "done", text: "x" });
    expect(list.items[1].groupId).toBeUndefined();
    expect(list.items[1].saved).toBe(true);
    expect([list.phones, list.limit]).toEqual([2, 100]);
  });

  it("three files and a caption sent together are one row, groups at their first item's place", () => {
    const now = new Date(2026, 11, 29, 12).getTime();
    const items = [
      item({ id: "cap", groupId: "g", at: now - 10, text: "three" }),
      item({ id: "f1", kind: "file", name: "1.png", path: "/d/1.png", groupId: "g", at: now - 40 }),
      item({ id: "solo", at: now - 30 }),
      item({ id: "f2", kind: "file", name: "2.png", path: "/d/2.png", groupId: "g", at: now - 39 }),
      item({ id: "f3", kind: "file", name: "3.png", path: "/d/3.png", groupId: "g", at: now - 38 }),
      item({ id: "old", at: now - 86_400_000 }),
    ];
    const sections = shareSections(items, now);
    expect(sections.map((s) => s.label)).toEqual(["Yesterday", "Today"]);
    expect(sections[1].rows.map((r) => r.items.map((i) => i.id))).toEqual([["f1", "f2", "f3", "cap"], ["solo"]]);
    expect(rowContent(sections[1].rows[0].items)).toBe("three\n\n- 1.png: `/d/1.png`\n- 2.png: `/d/2.png`\n- 3.png: `/d/3.png`");
  });

  it("counts only items neither pinned nor saved; a partly pinned row unpins", () => {
    const items = Array.from({ length: 100 }, (_, i) => item({ id: `i${i}`, ...(i < 30 ? { pinned: true as const } : {}) }));
    expect(counted(items)).toBe(70);
    expect(nextFlag([item({ id: "a", pinned: true }), item({ id: "b" })], "pinned")).toBe(false);
    expect(nextFlag([item({ id: "a" })], "saved")).toBe(true);
  });

  it("filters, search and the composer's link rule", () => {
    const photo = item({ id: "p", kind: "file", name: "x.JPG", path: "/a/x.JPG" });
    const doc = item({ id: "d", kind: "file", name: "x.pdf" });
    const link = item({ id: "l", kind: "link", text: "https://a.b" });
    expect([photo, doc, link].filter((i) => matchesFilter(i, "media")).map((i) => i.id)).toEqual(["p"]);
    expect([photo, doc, link].filter((i) => matchesFilter(i, "files")).map((i) => i.id)).toEqual(["d"]);
    // Videos play in place only from a file on this computer; one without a path is a media item still.
    const clip = item({ id: "v", kind: "file", name: "clip.MOV", path: "/a/clip.MOV" });
    const offered = item({ id: "w", kind: "file", name: "trip.webm" });
    expect([photo, clip, offered, doc].map((i) => [isPicture(i), isVideo(i), matchesFilter(i, "media")])).toEqual([
      [true, false, true],
      [false, true, true],
      [false, false, true],
      [false, false, false],
    ]);
    expect(matchesSearch(item({ id: "s", text: "Hello big World" }), "world  HELLO")).toBe(true);
    expect(matchesSearch(item({ id: "s", text: "Hello" }), "hello there")).toBe(false);
    for (const [text, link] of [["HTTPS://a", true], ["  https://a.b ", true], ["https://", false], ["see https://a", false]] as const) expect(looksLikeWebLink(text)).toBe(link);
    expect([formatBytes(1023), formatBytes(1536), formatBytes(15 * 1024 * 1024)]).toEqual(["1023 B", "1.5 KB", "15 MB"]);
  });
});

describe("the phone's file listing", () => {
  it("keeps readable items, labels relative to the root, and defaults the total", () => {
    const listing = parsePhoneListing(
      JSON.stringify({ path: "/storage/DCIM/Camera", root: "/storage", parent: "/storage/DCIM", total: 250, items: [{ name: "a.jpg", path: "/storage/DCIM/Camera/a.jpg", size: 5 }, { name: "no path" }, { name: "Sub", path: "/s", dir: "yes" }] }),
    );
    expect(listing).toMatchObject({ label: "Phone / DCIM / Camera", parent: "/storage/DCIM", total: 250 });
    expect(listing?.items).toEqual([
      { name: "a.jpg", path: "/storage/DCIM/Camera/a.jpg", dir: false, size: 5, modified: 0 },
      { name: "Sub", path: "/s", dir: false, size: 0, modified: 0 },
    ]);
    expect(parsePhoneListing({ path: "/", items: [] })).toMatchObject({ label: "Phone", total: 0 });
    for (const bad of [null, "not json", [], { path: 1, items: [] }, { path: "/" }]) expect(parsePhoneListing(bad)).toBeNull();
  });
});

describe("a row's context menu", () => {
  const labels = (entries: ReturnType<typeof rowMenu>) => entries.map((e) => (e.kind === "sep" ? "—" : e.label));
  const link = item({ id: "l", kind: "link", text: "  https://a.b/x  " });
  const text = item({ id: "t", text: "see https://a.b" });
  const picture = item({ id: "p", kind: "file", name: "cat.png", path: "/d/cat.png", text: undefined, pinned: true });
  const doc = item({ id: "f", kind: "file", name: "a.pdf", path: "/d/a.pdf", text: undefined, saved: true });
  it("offers what fits the row, the click and the phone", () => {
    const cases: [string, ShareItem[], { link: string | null; paired: boolean; notesOn: boolean }, string[]][] = [
      ["one link, paired", [link], { link: null, paired: true, notesOn: true }, ["Open in default browser", "Open in Orvex browser", "Copy link", "—", "Add to notes", "Add task", "Open on phone", "Pin", "Save", "—", "Remove from history"]],
      ["one link, not paired, notes off", [link], { link: null, paired: false, notesOn: false }, ["Open in default browser", "Open in Orvex browser", "Copy link", "—", "Add task", "Pin", "Save", "—", "Remove from history"]],
      ["a text, off its link", [text], { link: null, paired: true, notesOn: true }, ["Copy", "Add to notes", "Add task", "Pin", "Save", "—", "Remove from history"]],
      ["a text, on its link", [text], { link: "https://a.b", paired: true, notesOn: true }, ["Open in default browser", "Open in Orvex browser", "Copy link", "—", "Copy", "Add to notes", "Add task", "Pin", "Save", "—", "Remove from history"]],
      ["a picture, partly pinned with a file", [picture, doc], { link: null, paired: true, notesOn: true }, ["Copy picture", "Add to notes", "Add task", "Unpin", "Unsave", "—", "Remove from history"]],
      ["a file", [doc], { link: null, paired: true, notesOn: true }, ["Copy", "Add to notes", "Add task", "Pin", "Unsave", "—", "Remove from history"]],
    ];
    for (const [what, items, options, want] of cases) expect(labels(rowMenu(items, options)), what).toEqual(want);
    expect(rowMenu([link], { link: null, paired: false, notesOn: true }).at(-1)).toEqual({ kind: "item", id: "remove", label: "Remove from history", danger: true });
    expect(singleLinkOf([link])).toBe("https://a.b/x");
    expect(singleLinkOf([link, text])).toBeNull();
  });

  it("folds texts over 700 characters or 12 lines", () => {
    expect([isLongText("x".repeat(700)), isLongText("x".repeat(701)), isLongText(Array(12).fill("l").join("\n")), isLongText(Array(13).fill("l").join("\n"))]).toEqual([false, true, false, true]);
  });
});
