// An agent's `ops` for the Whiteboard made safe before they reach the view:
// only the known element kinds, ids and styles, coordinates and sizes within
// bounds, labels cut; entries that make no valid change are dropped.

import type { DrawOps } from "../whiteboard";

export const OPS_MESSAGE =
  'ops must be an object like {"add":[{"type":"rectangle","id":"a","x":0,"y":0,"width":180,"height":70,"label":"Start"}]} with at least one valid change. Run --help for the element format.';
const ADD_LOOKED_AT = 200;
const ID = /^[A-Za-z0-9_.:-]{1,64}$/;
const COLOUR = /^(#([0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})|transparent)$/i;
const STROKE_STYLES = ["solid", "dashed", "dotted"];
const FILL_STYLES = ["hachure", "cross-hatch", "solid", "zigzag"];
const SHAPES = ["rectangle", "ellipse", "diamond"];

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === "object" && !Array.isArray(v);
const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

function numberOf(v: unknown): number | undefined {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : undefined;
}

const idOf = (v: unknown): string | undefined => ((typeof v === "string" || typeof v === "number") && ID.test(String(v)) ? String(v) : undefined);
const coord = (v: unknown) => {
  const n = numberOf(v);
  return n === undefined ? undefined : clamp(n, -100_000, 100_000);
};
const size = (v: unknown) => {
  const n = numberOf(v);
  return n === undefined ? undefined : clamp(Math.abs(n), 1, 4000);
};
const fontSize = (v: unknown) => {
  const n = numberOf(v);
  return n === undefined ? undefined : clamp(Math.round(n), 8, 120);
};
const cut = (v: unknown, max: number) => (typeof v === "string" ? v.slice(0, max) : undefined);

function styles(e: Obj): Obj {
  const out: Obj = {};
  for (const key of ["strokeColor", "backgroundColor"]) if (typeof e[key] === "string" && COLOUR.test(e[key] as string)) out[key] = e[key];
  if (STROKE_STYLES.includes(e.strokeStyle as string)) out.strokeStyle = e.strokeStyle;
  if (FILL_STYLES.includes(e.fillStyle as string)) out.fillStyle = e.fillStyle;
  return out;
}

const defined = (o: Obj): Obj => Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined));

function addEntry(raw: unknown): Obj | null {
  if (!isObj(raw)) return null;
  const type = raw.type;
  const base = defined({ id: idOf(raw.id), ...styles(raw) });
  if (SHAPES.includes(type as string)) {
    const x = coord(raw.x);
    const y = coord(raw.y);
    if (x === undefined || y === undefined) return null;
    return defined({ type, ...base, x, y, width: size(raw.width) ?? 180, height: size(raw.height) ?? 70, label: cut(raw.label, 500), fontSize: fontSize(raw.fontSize) });
  }
  if (type === "text") {
    const x = coord(raw.x);
    const y = coord(raw.y);
    const text = cut(raw.text, 2000);
    if (x === undefined || y === undefined || !text) return null;
    return defined({ type, ...base, x, y, text, fontSize: fontSize(raw.fontSize) });
  }
  if (type === "arrow" || type === "line") {
    const label = cut(raw.label, 200);
    const from = idOf(raw.from);
    const to = idOf(raw.to);
    if (from && to) return defined({ type, ...base, from, to, label });
    const [x, y, endX, endY] = [raw.x, raw.y, raw.endX, raw.endY].map(coord);
    if ([x, y, endX, endY].some((n) => n === undefined)) return null;
    return defined({ type, ...base, x, y, endX, endY, label });
  }
  return null;
}

function updateEntry(raw: unknown): Obj | null {
  if (!isObj(raw)) return null;
  const id = idOf(raw.id);
  if (!id) return null;
  const change = defined({ x: coord(raw.x), y: coord(raw.y), width: size(raw.width), height: size(raw.height), label: cut(raw.label, 500), ...styles(raw) });
  return Object.keys(change).length ? { id, ...change } : null;
}

/** The valid part of the agent's `ops`; fails with the ops message when nothing valid is left. */
export function normalizeDrawOps(value: unknown): DrawOps {
  const ops: Obj | null = Array.isArray(value) ? { add: value } : isObj(value) ? value : null;
  if (!ops) throw new Error(OPS_MESSAGE);
  const out: DrawOps = {};
  if (ops.clear === true) out.clear = true;
  const remove = Array.isArray(ops.remove) ? ops.remove.map(idOf).filter((x): x is string => !!x) : [];
  if (remove.length) out.remove = remove;
  const update = Array.isArray(ops.update) ? ops.update.map(updateEntry).filter((x): x is Obj => !!x) : [];
  if (update.length) out.update = update as unknown as DrawOps["update"];
  const add = Array.isArray(ops.add) ? ops.add.slice(0, ADD_LOOKED_AT).map(addEntry).filter((x): x is Obj => !!x) : [];
  if (add.length) out.add = add as unknown as DrawOps["add"];
  if (!out.clear && !out.remove && !out.update && !out.add) throw new Error(OPS_MESSAGE);
  return out;
}
