import { createDraftsStore, DRAFT_KEEP, DRAFT_MAX_AGE_MS, DRAFTS_KEY, isSessionInUse } from "./drafts";

function memoryStorage(initial?: unknown) {
  const map = new Map<string, string>();
  if (initial !== undefined) map.set(DRAFTS_KEY, typeof initial === "string" ? initial : JSON.stringify(initial));
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), read: () => JSON.parse(map.get(DRAFTS_KEY) ?? "{}") };
}

describe("composer drafts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps a draft across a reload, written 400 ms after the last change", () => {
    const storage = memoryStorage();
    const a = createDraftsStore({ storage, now: () => 1000 });
    a.setText("s1", "hel");
    vi.advanceTimersByTime(300);
    a.setText("s1", "hello");
    vi.advanceTimersByTime(399);
    expect(storage.read()).toEqual({});
    vi.advanceTimersByTime(1);
    expect(createDraftsStore({ storage, now: () => 2000 }).text("s1")).toBe("hello");
    a.setText("s1", "");
    a.flush();
    expect(storage.read()).toEqual({});
  });

  it("drops what is malformed, empty, too long or older than 14 days", () => {
    const now = DRAFT_MAX_AGE_MS + 10;
    const storage = memoryStorage({
      ok: { text: "keep", savedAt: 11 },
      old: { text: "old", savedAt: 9 },
      empty: { text: "", savedAt: now },
      long: { text: "x".repeat(100_001), savedAt: now },
      wrong: { text: 5, savedAt: now },
      notObject: "text",
    });
    const d = createDraftsStore({ storage, now: () => now });
    expect(["ok", "old", "empty", "long", "wrong", "notObject"].map((id) => d.text(id))).toEqual(["keep", "", "", "", "", ""]);
    expect(createDraftsStore({ storage: memoryStorage("{not json"), now: () => 0 }).text("ok")).toBe("");
  });

  it("keeps the 50 newest: the 51st drops the oldest", () => {
    const storage = memoryStorage();
    let t = 0;
    const d = createDraftsStore({ storage, now: () => ++t });
    for (let i = 0; i <= DRAFT_KEEP; i++) d.setText(`s${i}`, `draft ${i}`);
    d.flush();
    const kept = Object.keys(storage.read());
    expect(kept).toHaveLength(DRAFT_KEEP);
    expect(kept).not.toContain("s0");
    expect(kept).toContain("s50");
  });

  it("counts a session with a draft or unsent input as in use", () => {
    const d = createDraftsStore({ storage: memoryStorage(), now: () => 1 });
    const s = { id: "s", blocks: [] };
    expect(isSessionInUse(s, d)).toBe(false);
    d.markPendingInput("s", true);
    expect(isSessionInUse(s, d)).toBe(true);
    d.markPendingInput("s", false);
    d.setText("s", "x");
    expect(isSessionInUse(s, d)).toBe(true);
    expect(isSessionInUse({ id: "t", blocks: [], queuedMessages: [{}] }, d)).toBe(true);
  });
});
