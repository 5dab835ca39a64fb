// A CodeRabbit review's text in the chat and the prompt of its "Fix this".
import { codeRabbitDigestText, codeRabbitFixPrompt, type CodeRabbitDigest } from "./codeRabbit";

const review: CodeRabbitDigest = {
  repo: "acme/app",
  prNumber: 42,
  decision: "CHANGES_REQUESTED",
  issues: [
    { id: "t1", title: "src/x.ts:7 — Null check missing", body: "`user` may be null here.", path: "src/x.ts", line: 7, url: "https://github.com/acme/app/pull/42#r1" },
    { id: "t2", title: "Naming", body: "Prefer a clearer name.", path: "", line: 0 },
  ],
  resolvedSkipped: 3,
  summaryBody: "Two small issues.",
  truncated: true,
};

describe("CodeRabbit reviews", () => {
  it("writes the review with its decision, findings, summary and hint", () => {
    expect(codeRabbitDigestText(review)).toBe(
      [
        "## CodeRabbit review — acme/app#42",
        "",
        "Review decision: CHANGES_REQUESTED. 2 unresolved threads (3 resolved skipped).",
        "",
        "### 1. src/x.ts:7 — Null check missing",
        "",
        "`user` may be null here.",
        "",
        "### 2. Naming",
        "",
        "Prefer a clearer name.",
        "",
        "### CodeRabbit summary",
        "",
        "Two small issues.",
        "",
        "_Older review content was truncated by the fetch._",
        "",
        "Pick an issue below and press **Fix this** to send it to the agent.",
      ].join("\n"),
    );
    const one = codeRabbitDigestText({ ...review, decision: "", issues: review.issues.slice(0, 1), resolvedSkipped: 0, summaryBody: "", truncated: false });
    expect(one.split("\n")[2]).toBe("Review decision: unknown. 1 unresolved thread.");
  });

  it.each([
    ["a finding on a line, with its address", 0, "Fix this CodeRabbit issue from acme/app#42:\n\nsrc/x.ts:7\n\n`user` may be null here.\n\nhttps://github.com/acme/app/pull/42#r1"],
    ["a finding without a path names its title", 1, "Fix this CodeRabbit issue from acme/app#42:\n\nNaming\n\nPrefer a clearer name."],
  ])("%s", (_name, index, want) => {
    expect(codeRabbitFixPrompt(review, review.issues[index])).toBe(want);
  });
});
