import { describe, expect, it } from "vitest";
import { computeUnifiedDiff } from "./lineDiff";
import { buildFileRows, codeWidth, currentHunk, diffCommentText, layoutRows, lineTabStop, nextLine, placeRows, rowAt, RowSlots, visibleRange, type DiffFileModel, type DiffRow } from "./rows";

const text = (n: number, change: Record<number, string> = {}) => Array.from({ length: n }, (_, i) => change[i + 1] ?? `l${i + 1}`).join("\n");

function model(id: string, original: string, current: string, patch: Partial<DiffFileModel> = {}): DiffFileModel {
  const diff = computeUnifiedDiff(original, current);
  return { id, path: `/p/${id}`, label: id, additions: diff.additions, deletions: diff.deletions, blocks: diff.blocks, ...patch };
}

describe("diff rows", () => {
  it("draws only rows within 600 px of the window", () => {
    const changes = Object.fromEntries(Array.from({ length: 200 }, (_, i) => [i * 10 + 1, "x"]));
    const file = model("big", text(2000), text(2000, changes));
    const layout = layoutRows([file], buildFileRows, new Set(["big"]));
    const [start, end] = visibleRange(layout, 5000, 5768);
    expect(layout.offsets[start]).toBeLessThanOrEqual(4400);
    expect(layout.offsets[start + 1]).toBeGreaterThan(4400);
    expect(layout.offsets[end - 1]).toBeLessThan(6368);
    expect(end === layout.rows.length || layout.offsets[end] >= 6368).toBe(true);
    expect(visibleRange(layout, layout.total + 700, layout.total + 900)).toEqual([0, 0]);
  });

  it("finds the row under a point of the content, none outside it", () => {
    const layout = layoutRows([model("a", text(100), text(100, { 50: "x" }))], buildFileRows, new Set(["a"]));
    const last = layout.rows.length - 1;
    for (const at of [0, 1, last]) {
      expect(rowAt(layout, layout.offsets[at])).toBe(at);
      expect(rowAt(layout, layout.offsets[at] + layout.rows[at].height - 1)).toBe(at);
    }
    expect(rowAt(layout, -1)).toBe(-1);
    expect(rowAt(layout, layout.total)).toBe(-1);
  });

  it("keeps one line row in the tab order and moves it over headers and hunk rows", () => {
    const layout = layoutRows([model("a", text(20), text(20, { 10: "x" })), model("b", text(20), text(20, { 10: "y" }))], buildFileRows, new Set(["a", "b"]));
    const kinds = layout.rows.map((r) => r.kind);
    const firstA = kinds.indexOf("line");
    const headerB = kinds.lastIndexOf("header");
    const firstB = kinds.indexOf("line", headerB);
    const lastA = kinds.lastIndexOf("line", headerB);
    const all: [number, number] = [0, layout.rows.length];
    expect(lineTabStop(layout, ...all, -1, 0)).toBe(firstA);
    expect(lineTabStop(layout, ...all, lastA, 0)).toBe(lastA);
    expect(lineTabStop(layout, ...all, headerB, 0)).toBe(firstA);
    // A cursor scrolled out of the drawn rows gives way to the first line in view.
    expect(lineTabStop(layout, headerB, layout.rows.length, lastA, layout.offsets[headerB])).toBe(firstB);
    expect(lineTabStop(layout, 0, firstA, -1, 0)).toBe(-1);
    expect(nextLine(layout, lastA, 1)).toBe(firstB);
    expect(nextLine(layout, firstB, -1)).toBe(lastA);
    expect(nextLine(layout, firstA, -1)).toBe(firstA);
    const last = kinds.lastIndexOf("line");
    expect(nextLine(layout, last, 1)).toBe(last);
  });

  it("keeps keyboard rows in page order and hands a scrolled-out line's slot to the line scrolled in", () => {
    const changes = Object.fromEntries(Array.from({ length: 200 }, (_, i) => [i * 10 + 1, "x"]));
    const layout = layoutRows([model("a", text(2000), text(2000, changes)), model("b", text(50), text(50, { 20: "y" }))], buildFileRows, new Set(["a", "b"]));
    const slots = new RowSlots();
    const place = (top: number, bottom = top + 688) => {
      const [start, end] = visibleRange(layout, top, bottom);
      const tabStop = lineTabStop(layout, start, end, -1, top);
      return { start, end, tabStop, ...placeRows(layout, start, end, tabStop, slots) };
    };
    const slotOf = (p: { pooled: number[] }) => new Map(p.pooled.flatMap((at, slot) => (at >= 0 ? [[at, slot] as const] : [])));
    // From the top (fewer rows above the view) on down, a view height at a time, then a taller view.
    let before = place(0);
    for (const [top, bottom] of [[688], [1376], [2064], [6000], [6688], [6700, 8000]]) {
      const next = place(top, bottom);
      const { start, end, tabStop, ordered, pooled } = next;
      // Every drawn row once: the ordered ones ascending (headers, hunks and the tab stop), the other lines in slots.
      expect(ordered).toEqual([...ordered].sort((x, y) => x - y));
      expect(ordered.every((at) => at === tabStop || layout.rows[at].kind !== "line")).toBe(true);
      expect([...ordered, ...pooled.filter((at) => at >= 0)].sort((x, y) => x - y)).toEqual(Array.from({ length: end - start }, (_, i) => start + i));
      // Lines drawn before and after keep their slots; lines that enter take freed slots before new ones.
      const was = slotOf(before);
      const now = slotOf(next);
      for (const [at, slot] of now) if (was.has(at)) expect(was.get(at)).toBe(slot);
      const entered = [...now.keys()].filter((at) => !was.has(at));
      const left = [...was.keys()].filter((at) => !now.has(at));
      const added = Math.max(0, pooled.length - before.pooled.length);
      expect(added).toBe(Math.max(0, entered.length - left.length - before.pooled.filter((at) => at < 0).length));
      // A slot changes its kind of line only when the lines that left had too few of that kind.
      const kindOf = (at: number) => (layout.rows[at] as Extract<DiffRow, { kind: "line" }>).line.kind;
      const count = (rows: number[], kind: string) => rows.filter((at) => kindOf(at) === kind).length;
      const changed = entered.filter((at) => was.has(before.pooled[now.get(at)!]) && kindOf(before.pooled[now.get(at)!]) !== kindOf(at)).length;
      const short = ["add", "del", "context"].reduce((n, kind) => n + Math.max(0, count(entered, kind) - count(left, kind)), 0);
      expect(changed).toBeLessThanOrEqual(short);
      before = next;
    }
    expect(before.ordered.some((at) => layout.rows[at].kind === "hunk")).toBe(true);
  });

  it("gives notices in place of bodies, and stage positions only where hunks can be staged", () => {
    const notices: [Partial<DiffFileModel>, string][] = [
      [{ binary: true }, "Binary file changed"],
      [{ tooLarge: true }, "Diff is too large to display"],
      [{ emptyMessage: "Loading…" }, "Loading…"],
      [{ blocks: [] }, "No textual diff"],
    ];
    for (const [patch, textShown] of notices) expect(buildFileRows(model("a", "x", "y", patch))).toMatchObject([{ kind: "notice", text: textShown }]);
    const plain = buildFileRows(model("a", "x\n", "y\n"));
    expect(plain.some((r) => r.kind === "line" && r.stagePos !== undefined)).toBe(false);
    const stageable = buildFileRows(model("a", "x\n", "y\n", { canStageHunk: true }));
    expect(stageable.filter((r) => r.kind === "line" && r.stagePos === 0)).toHaveLength(2);
  });

  it("counts the hunk a reader is at over expanded files", () => {
    const files = [model("a", text(50), text(50, { 5: "x", 40: "y" })), model("b", text(10), text(10, { 2: "z" }))];
    const layout = layoutRows(files, buildFileRows, new Set(["a", "b"]));
    expect(layout.hunks).toHaveLength(3);
    expect(currentHunk(layout, 0)).toBe(0);
    expect(currentHunk(layout, layout.offsets[layout.hunks[2]])).toBe(2);
    expect(currentHunk(layoutRows(files, buildFileRows, new Set()), 0)).toBe(-1);
  });

  it("writes a line comment for the chat", () => {
    const del = { kind: "del" as const, text: "old()", oldNumber: 12, newNumber: null };
    expect(diffCommentText("src/a`b.ts", del, " why?\r\n ")).toBe("Diff comment on `src/a\\`b.ts:12` (deleted line):\n\n> -old()\n\nwhy?");
    expect(diffCommentText("a.ts", { kind: "add", text: "x", oldNumber: null, newNumber: 3 }, "ok")).toBe("Diff comment on `a.ts:3`:\n\n> +x\n\nok");
    expect(diffCommentText("a.ts", del, "  ")).toBeNull();
  });

  it.each([
    ["abc", 3],
    ["\tx", 5],
    ["漢字", 4],
    ["e\u0301", 1],
  ])("measures %j as %i columns", (line, width) => {
    expect(codeWidth(line)).toBe(width);
  });
});
