import { describe, expect, it } from "vitest";
import { codeRabbitDigest, codeRabbitDigestText, codeRabbitFixPrompt, shortenText } from "./codeRabbit";

const entry = (n: number, over: Record<string, unknown> = {}) => ({
  id: `c${n}`,
  kind: "review",
  author: "coderabbitai[bot]",
  authorAvatarUrl: "",
  body: `**Possible null dereference ${n}**\nDetails.`,
  createdAt: "",
  url: `https://github.com/o/r/pull/1#r${n}`,
  replies: [],
  path: "src/a.ts",
  line: n,
  threadId: `T${n}`,
  ...over,
});
const thread = (comments: ReturnType<typeof entry>[], truncated = false) => ({ comments, truncated, reviewDecision: " CHANGES_REQUESTED ", baseRefName: "", headRefName: "" });

describe("the CodeRabbit digest", () => {
  it("keeps 20 of 25 unresolved findings and marks it truncated; resolved ones are only counted; other authors are left out", () => {
    const comments = [...Array.from({ length: 25 }, (_, i) => entry(i + 1)), entry(90, { resolved: true }), entry(91, { author: "mona" })];
    const digest = codeRabbitDigest(thread(comments), " o/r ", 1)!;
    expect(digest.issues).toHaveLength(20);
    expect([digest.truncated, digest.resolvedSkipped, digest.repo, digest.decision]).toEqual([true, 1, "o/r", "CHANGES_REQUESTED"]);
    expect(digest.issues[0]).toMatchObject({ id: "T1", title: "src/a.ts:1 — Possible null dereference 1" });
    expect(codeRabbitDigestText(digest)).toContain("Review decision: CHANGES_REQUESTED. 20 unresolved threads (1 resolved skipped).");
  });

  it("a summary without a path is a finding and the summary; line 0 shows the path alone; nothing to report gives null", () => {
    const digest = codeRabbitDigest(thread([entry(0, { line: 0 }), entry(2, { path: "", body: "## Walkthrough\nAll good." })]), "o/r", 3)!;
    expect(digest.issues.map((f) => f.title)).toEqual(["src/a.ts — Possible null dereference 0", "Walkthrough"]);
    expect(digest.summaryBody).toBe("## Walkthrough\nAll good.");
    expect(codeRabbitFixPrompt(digest, digest.issues[0])).toBe("Fix this CodeRabbit issue from o/r#3:\n\nsrc/a.ts\n\n**Possible null dereference 0**\nDetails.\n\nhttps://github.com/o/r/pull/1#r0");
    expect(codeRabbitDigest(thread([entry(1, { author: "mona" })]), "o/r", 3)).toBeNull();
  });

  it("cuts a body to 1,500 code points, an emoji counting as one", () => {
    const body = "😀".repeat(1600);
    expect(shortenText(body, 1500)).toBe(`${"😀".repeat(1500)}… [truncated]`);
    expect(shortenText(" a\r\nb\rc ", 10)).toBe("a\nb\nc");
  });
});
