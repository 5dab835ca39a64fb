import type { TranscriptBlock } from "../transcript/reducer";
import { newSession, type Session } from "../workspace";
import { canHoldDraft, hasDefaultTitle, withDraft, withoutDraft } from "./draftMessages";

const chat = (over: Partial<Session> = {}): Session => ({ ...newSession({ harness: "codex", cwd: "/p", id: "s" }), ...over });
const user: TranscriptBlock = { id: "u", role: "user", text: "earlier" };

describe("draft messages", () => {
  it("saves a draft only where the chat can keep one", () => {
    const draft = withDraft(chat(), "x")!;
    const refused: [string, Session | undefined, string, number][] = [
      ["no session", undefined, "x", 0],
      ["busy", chat({ busy: true }), "x", 0],
      ["worktree gone", chat({ worktreeRemoved: true }), "x", 0],
      ["inbox chat", chat({ inboxAsk: {} }), "x", 0],
      ["a draft already", draft, "y", 0],
      ["nothing to keep", chat(), "  ", 0],
    ];
    for (const [name, s, text, files] of refused) expect([name, withDraft(s, text, Array(files).fill({ kind: "file" }))]).toEqual([name, null]);
    expect(canHoldDraft(draft)).toBe(false);
    expect(withDraft(chat(), "", [{ kind: "file", name: "a.txt", path: "/a.txt" }])!.blocks[0]).toMatchObject({ role: "user", draft: true, text: "", attachments: [{ name: "a.txt" }] });
    expect(withDraft(chat(), "from the app", [], "req-1")!.blocks[0].appRequestId).toBe("req-1");
  });

  it("names a chat with a default title after its draft and gives the title back when the draft goes", () => {
    expect([hasDefaultTitle(chat()), hasDefaultTitle(chat({ title: "codex" })), hasDefaultTitle(chat({ title: "Mine" }))]).toEqual([true, true, false]);
    const saved = withDraft(chat({ title: "codex" }), "Fix the login\nsecond line")!;
    expect(saved.title).toBe("codex · Fix the login");
    const removed = withoutDraft(saved, saved.blocks[0].id)!;
    expect([removed.blocks, removed.title]).toEqual([[], ""]);
    // A title of its own, or other messages left, stay.
    const named = withDraft(chat({ title: "Mine" }), "draft")!;
    expect(withoutDraft(named, named.blocks[0].id)!.title).toBe("Mine");
    const withTurns = { ...withDraft(chat(), "draft")!, blocks: [] as TranscriptBlock[] };
    withTurns.blocks = [user, ...withDraft(chat(), "draft")!.blocks];
    expect(withoutDraft(withTurns, withTurns.blocks[1].id)!.title).toBe("codex · draft");
    expect(withoutDraft(chat({ blocks: [user] }), "u")).toBeNull();
  });
});
