import { afterEach, describe, expect, it } from "vitest";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { gitChangeGutter, gitGutterCounts, gitHunkPositions, gitRevert, revertGitHunk, setGitBaseline, stageGitHunk } from "./changeGutter";

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));

function editor(doc: string, baseline: string) {
  const transactions: { revert: boolean }[] = [];
  const view = new EditorView({
    doc,
    extensions: [gitChangeGutter(), EditorView.updateListener.of((u) => u.transactions.forEach((t) => t.docChanged && transactions.push({ revert: t.annotation(gitRevert) === true })))],
    parent: document.body,
  });
  views.push(view);
  view.dispatch({ effects: setGitBaseline.of(baseline) });
  return { view, transactions };
}

const base = "one\ntwo\nthree\nfour\nfive\nsix\n";

describe("the change gutter", () => {
  it("counts the changes against the baseline and follows edits", () => {
    const { view } = editor("one\nTWO\nthree\nfour\nfive\nsix\nseven\n", base);
    expect(gitGutterCounts(view.state)).toEqual({ additions: 2, deletions: 1 });
    expect(gitHunkPositions(view.state).length).toBe(2);
    view.dispatch({ changes: { from: 4, to: 7, insert: "two" } });
    expect(gitGutterCounts(view.state)).toEqual({ additions: 1, deletions: 0 });
    view.dispatch({ changes: { from: 4, to: 7, insert: "2" } });
    expect(view.dom.querySelectorAll(".cm-git-deleted").length).toBeGreaterThan(0);
    view.dispatch({ effects: setGitBaseline.of(null) });
    expect(gitHunkPositions(view.state)).toEqual([]);
  });

  it("reverts a hunk in one edit marked as a revert", () => {
    const { view, transactions } = editor("one\nTWO\nthree\nfour\nfive\nsix\nadded\n", base);
    expect(revertGitHunk(view, gitHunkPositions(view.state)[0])).toBe(true);
    expect(transactions).toEqual([{ revert: true }]);
    expect(view.state.doc.toString()).toBe(base + "added\n");
    revertGitHunk(view, gitHunkPositions(view.state)[0]);
    expect(view.state.doc.toString()).toBe(base);
  });

  it("stages two of three replaced lines from the selection, and the staged hunk leaves the gutter", async () => {
    const { view } = editor("one\nTWO\nTHREE\nFOUR\nfive\nsix\n", base);
    const doc = view.state.doc;
    view.dispatch({ selection: EditorSelection.range(doc.line(2).from, doc.line(3).to) });
    let sent = "";
    await stageGitHunk(view, doc.line(2).from, async (contents) => void (sent = contents));
    expect(sent).toBe("one\nTWO\nTHREE\nfour\nfive\nsix\n");
    expect(gitGutterCounts(view.state)).toEqual({ additions: 1, deletions: 1 });
    view.dispatch({ selection: EditorSelection.cursor(0) });
    await stageGitHunk(view, gitHunkPositions(view.state)[0], async (contents) => void (sent = contents));
    expect(sent).toBe("one\nTWO\nTHREE\nFOUR\nfive\nsix\n");
    expect(gitHunkPositions(view.state)).toEqual([]);
  });
});
