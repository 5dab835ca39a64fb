import { describe, expect, it } from "vitest";
import { parsePatch, PATCH_TOO_LARGE, pullRequestDiffFiles } from "./patch";

const PATCH = [
  "diff --git a/src/old.ts b/src/new.ts",
  "similarity index 90%",
  "rename from src/old.ts",
  "rename to src/new.ts",
  "--- a/src/old.ts",
  "+++ b/src/new.ts",
  "@@ -3,2 +3,3 @@ function f() {",
  " keep",
  "-gone",
  "+came",
  "+more",
  "\\ No newline at end of file",
  'diff --git "a/with \\"quote\\".md" "b/with \\"quote\\".md"',
  "new file mode 100644",
  "--- /dev/null",
  '+++ "b/with \\"quote\\".md"\t',
  "@@ -0,0 +1 @@",
  "+hello",
  "diff --git a/same.txt b/same.txt",
  "rename from same.txt",
  "rename to same.txt",
  "diff --git a/logo.png b/logo.png",
  "Binary files a/logo.png and b/logo.png differ",
  "diff --git a/gone.txt b/gone.txt",
  "--- a/gone.txt",
  "+++ /dev/null",
  "@@ -1 +0,0 @@",
  "-bye",
  "",
].join("\n");

describe("a pull request's patch", () => {
  it("gives each file its paths, kind and numbered lines", () => {
    const files = parsePatch(PATCH);
    expect(files.map((f) => [f.oldPath, f.newPath, f.status, f.binary])).toEqual([
      ["src/old.ts", "src/new.ts", "renamed", false],
      [null, 'with "quote".md', "added", false],
      [null, "same.txt", "renamed", false],
      [null, "logo.png", "modified", true],
      [null, "gone.txt", "deleted", false],
    ]);
    expect(files[0].lines.filter((l) => l.kind !== "hunk").map((l) => [l.kind, l.text, l.oldNumber, l.newNumber])).toEqual([
      ["context", "keep", 3, 3],
      ["del", "gone", 4, null],
      ["add", "came", null, 4],
      ["add", "more", null, 5],
    ]);
  });

  it("labels renames old → new, keeps listed files without a patch and says why they are empty", () => {
    const listed = [
      { path: "src/new.ts", additions: 9, deletions: 9 },
      { path: "huge.json", additions: 90000, deletions: 0 },
    ];
    const truncated = pullRequestDiffFiles({ files: listed, patch: PATCH, truncated: true }, false);
    expect(truncated.map((f) => f.label)).toEqual(["src/old.ts → src/new.ts", "huge.json", 'with "quote".md', "same.txt", "logo.png", "gone.txt"]);
    expect(truncated[0].additions).toBe(9);
    expect(truncated[1].emptyMessage).toBe(PATCH_TOO_LARGE);
    expect(truncated[4].emptyMessage).toBeUndefined();
    const whole = pullRequestDiffFiles({ files: listed, patch: PATCH, truncated: false }, false);
    expect(whole[1].emptyMessage).toBe("No textual diff");
    expect(pullRequestDiffFiles({ files: [], patch: "", truncated: false }, false)).toEqual([]);
  });
});
