import { describe, expect, it } from "vitest";
import type { GitChangedFile } from "../types";
import { buildChangeTree, type ChangeTreeNode } from "./tree";

const file = (relative: string, status: GitChangedFile["status"] = "modified"): GitChangedFile => ({ path: `/r/${relative}`, relative, status, additions: 0, deletions: 0, staged: false, unstaged: true });
const shape = (nodes: ChangeTreeNode[]): unknown[] => nodes.map((n) => (n.kind === "file" ? n.name : { [n.name]: [n.status, ...shape(n.children)] }));

describe("buildChangeTree", () => {
  it("puts folders first, then files, each by name, and gives a folder the status its files share", () => {
    const tree = buildChangeTree([file("z.ts"), file("src/b.ts", "added"), file("src/lib/x.ts", "added"), file("a.ts"), file("docs/n.md"), file("docs/m.md", "deleted")]);
    expect(shape(tree)).toEqual([{ docs: [null, "m.md", "n.md"] }, { src: ["added", { lib: ["added", "x.ts"] }, "b.ts"] }, "a.ts", "z.ts"]);
  });
});
