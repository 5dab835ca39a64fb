// The lane layout of the history list: which branch lanes pass through each
// commit's row, their colours, and the drawing of one row as SVG paths and
// dots. Both are pure: the layout is computed once per commit list.

import type { GitCommitRef, GitHistoryCommit } from "../types";

export const LANE_WIDTH = 11;
export const COMPACT_ROW_HEIGHT = 22;
export const DETAILED_ROW_HEIGHT = 44;
const CURVE = 5;
export const LANE_PALETTE = ["#FFB000", "#DC267F", "#994F00", "#40B0A6", "#B66DFF"] as const;
export const HEAD_COLOR = "#75BEFF";
export const HEAD_REMOTE_COLOR = "#B180D7";

export interface HistoryLane {
  id: string;
  color?: string;
}

export interface HistoryRef extends GitCommitRef {
  color?: string;
}

export interface HistoryRow {
  sha: string;
  parentIds: string[];
  kind: "HEAD" | "node";
  inputSwimlanes: HistoryLane[];
  outputSwimlanes: HistoryLane[];
  refs: HistoryRef[];
}

export interface HistoryRowDrawing {
  width: number;
  height: number;
  paths: { d: string; color: string; strokeWidth: number }[];
  circles: { cx: number; cy: number; r: number; strokeWidth: number; fill?: string }[];
  kind: HistoryRow["kind"];
  circleColor: string;
}

const refKey = (ref: GitCommitRef) => `${ref.kind}:${ref.name}`;

export interface RefColors {
  colors: Map<string, string | undefined>;
  headRef: string | null;
  headRemoteRef: string | null;
}

export function historyRefColors(commits: readonly GitHistoryCommit[]): RefColors {
  const colors = new Map<string, string | undefined>();
  const head = commits.find((c) => c.head);
  const headRef = head?.refs.find((r) => r.kind === "local") ?? null;
  const headRemote = headRef ? (head!.refs.find((r) => r.kind === "remote" && (r.name === headRef.name || r.name.endsWith("/" + headRef.name))) ?? null) : null;
  if (headRef) colors.set(refKey(headRef), HEAD_COLOR);
  if (headRemote) colors.set(refKey(headRemote), HEAD_REMOTE_COLOR);
  for (const c of commits) for (const r of c.refs) if (!colors.has(refKey(r))) colors.set(refKey(r), undefined);
  return { colors, headRef: headRef && refKey(headRef), headRemoteRef: headRemote && refKey(headRemote) };
}

function colorOfRefs(refs: readonly GitCommitRef[], map: RefColors): string | undefined {
  for (const r of refs) {
    const color = map.colors.get(refKey(r));
    if (color) return color;
  }
  return undefined;
}

export function buildHistoryRows(commits: readonly GitHistoryCommit[]): HistoryRow[] {
  const map = historyRefColors(commits);
  const bySha = new Map(commits.map((c) => [c.sha, c]));
  let palette = -1;
  const nextPalette = () => LANE_PALETTE[(palette = (palette + 1) % LANE_PALETTE.length)];
  const rows: HistoryRow[] = [];
  let previous: HistoryLane[] = [];
  for (const commit of commits) {
    const input = previous.map((l) => ({ ...l }));
    const output: HistoryLane[] = [];
    const parents = commit.parents.filter((p) => p !== "");
    const ownColor = colorOfRefs(commit.refs, map);
    let placed = false;
    if (parents.length > 0) {
      for (const lane of input) {
        if (lane.id === commit.sha) {
          if (!placed) {
            output.push({ id: parents[0], color: ownColor ?? lane.color });
            placed = true;
          }
        } else output.push({ ...lane });
      }
    }
    parents.forEach((parent, i) => {
      if (i === 0 && placed) return;
      const parentCommit = i === 0 ? undefined : bySha.get(parent);
      const color = (i === 0 ? ownColor : parentCommit ? colorOfRefs(parentCommit.refs, map) : undefined) ?? nextPalette();
      output.push({ id: parent, color });
    });
    const v = ((i) => (i < 0 ? input.length : i))(input.findIndex((l) => l.id === commit.sha));
    const laneColor = output[v]?.color ?? input[v]?.color ?? HEAD_COLOR;
    const rank = (r: GitCommitRef) => (refKey(r) === map.headRef ? 1 : refKey(r) === map.headRemoteRef ? 2 : map.colors.get(refKey(r)) ? 4 : 99);
    // Array sort is stable: refs of one rank keep their order.
    const ranked: HistoryRef[] = [...commit.refs].sort((a, b) => rank(a) - rank(b)).map((r) => ({ ...r, color: map.colors.get(refKey(r)) ?? laneColor }));
    rows.push({ sha: commit.sha, parentIds: parents, kind: commit.head ? "HEAD" : "node", inputSwimlanes: input, outputSwimlanes: output, refs: ranked });
    previous = output;
  }
  return rows;
}

/** A number in its shortest decimal form. */
const num = (n: number) => String(Number(n.toFixed(4)));

class PathText {
  private parts: string[] = [];
  M(x: number, y: number) { this.parts.push(`M ${num(x)} ${num(y)}`); return this; }
  V(y: number) { this.parts.push(`V ${num(y)}`); return this; }
  H(x: number) { this.parts.push(`H ${num(x)}`); return this; }
  A(r: number, sweep: 0 | 1, x: number, y: number) { this.parts.push(`A ${num(r)} ${num(r)} 0 0 ${sweep} ${num(x)} ${num(y)}`); return this; }
  toString() { return this.parts.join(" "); }
}

export function drawHistoryRow(row: HistoryRow, h = COMPACT_ROW_HEIGHT): HistoryRowDrawing {
  const n = h / 2;
  const s = (h - 22) / 2;
  const W = LANE_WIDTH;
  const input = row.inputSwimlanes;
  const output = row.outputSwimlanes;
  const first = input.findIndex((l) => l.id === row.sha);
  const d = first < 0 ? input.length : first;
  const circleColor = output[d]?.color ?? input[d]?.color ?? HEAD_COLOR;
  const paths: HistoryRowDrawing["paths"] = [];
  const add = (p: PathText, color: string | undefined) => paths.push({ d: p.toString(), color: color ?? HEAD_COLOR, strokeWidth: 1 });
  let g = 0;
  input.forEach((lane, k) => {
    if (lane.id === row.sha) {
      if (k === d) {
        g++;
        return;
      }
      const p = new PathText().M(W * (k + 1), 0);
      if (s > 0) p.V(s);
      add(p.A(W, 1, W * k, n).H(W * (d + 1)), lane.color);
      return;
    }
    if (g < output.length && output[g].id === lane.id) {
      const p = new PathText().M(W * (k + 1), 0);
      if (k === g) p.V(h);
      else p.V(n - CURVE).A(CURVE, 1, W * (k + 1) - CURVE, n).H(W * (g + 1) + CURVE).A(CURVE, 0, W * (g + 1), n + CURVE).V(h);
      add(p, lane.color);
      g++;
    }
  });
  for (const parent of row.parentIds.slice(1)) {
    let j = -1;
    for (let i = output.length - 1; i >= 0; i--) if (output[i].id === parent) { j = i; break; }
    if (j < 0) continue;
    const p = new PathText().M(W * j, n).A(W, 1, W * (j + 1), n + W);
    if (s > 0) p.V(h);
    add(p.M(W * j, n).H(W * (d + 1)), output[j].color);
  }
  if (first >= 0) add(new PathText().M(W * (d + 1), 0).V(n), input[first].color);
  if (row.parentIds.length > 0) add(new PathText().M(W * (d + 1), n).V(h), circleColor);
  const cx = W * (d + 1);
  const circles: HistoryRowDrawing["circles"] =
    row.kind === "HEAD"
      ? [{ cx, cy: n, r: 7, strokeWidth: 2, fill: circleColor }, { cx, cy: n, r: 2, strokeWidth: 4 }]
      : row.parentIds.length >= 2
        ? [{ cx, cy: n, r: 6, strokeWidth: 2, fill: circleColor }, { cx, cy: n, r: 3, strokeWidth: 2, fill: circleColor }]
        : [{ cx, cy: n, r: 5, strokeWidth: 2, fill: circleColor }];
  return { width: W * (Math.max(input.length, output.length, 1) + 1), height: h, paths, circles, kind: row.kind, circleColor };
}
