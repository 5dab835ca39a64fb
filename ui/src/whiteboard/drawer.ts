// An agent's drawing operations applied to a sheet's elements: clear, remove,
// update and add (shapes, texts, connectors placed between shapes). Works on
// plain element records; the view hands the result to the drawing library,
// which fills in the fields it keeps for itself.

import type { SceneElement } from "./model";

export type ShapeType = "rectangle" | "ellipse" | "diamond";
const CONNECTORS: readonly string[] = ["arrow", "line"];

interface Styles {
  strokeColor?: string;
  backgroundColor?: string;
  strokeStyle?: string;
  fillStyle?: string;
}

export type AddEntry =
  | ({ type: ShapeType; id?: string; x?: number; y?: number; width?: number; height?: number; label?: string; fontSize?: number } & Styles)
  | ({ type: "text"; id?: string; x?: number; y?: number; text: string; fontSize?: number } & Styles)
  | ({ type: "arrow" | "line"; id?: string; from?: string; to?: string; x?: number; y?: number; endX?: number; endY?: number; label?: string } & Styles);

export interface UpdateEntry extends Styles {
  id: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  label?: string;
}

export interface DrawOps {
  clear?: boolean;
  remove?: string[];
  update?: UpdateEntry[];
  add?: AddEntry[];
}

/** A scene element as this module builds it: the summary's fields and whatever else the library keeps. */
export type Element = SceneElement & Record<string, unknown>;

export interface DrawResult {
  elements: Element[];
  /** Ids of the elements this call added, for scrolling them into view. */
  added: string[];
  summary: string;
  changed: boolean;
}

/** How far outside a shape's border a connector starts or ends. */
export const CONNECTOR_GAP = 8;
export const DEFAULT_FONT_SIZE = 20;
const DEFAULT_STROKE = "#1e1e1e";

type Point = { x: number; y: number };

const centre = (e: { x: number; y: number; width: number; height: number }): Point => ({ x: e.x + e.width / 2, y: e.y + e.height / 2 });

/** The point on the shape's border in the direction of `toward`, moved `gap` pixels further out. */
export function borderPoint(shape: { type: string; x: number; y: number; width: number; height: number }, toward: Point, gap = CONNECTOR_GAP): Point {
  const c = centre(shape);
  const dx = toward.x - c.x;
  const dy = toward.y - c.y;
  const length = Math.hypot(dx, dy);
  if (length === 0) return c;
  const hw = Math.max(shape.width / 2, 0.0001);
  const hh = Math.max(shape.height / 2, 0.0001);
  let t: number;
  if (shape.type === "ellipse") t = 1 / Math.sqrt((dx / hw) ** 2 + (dy / hh) ** 2);
  else if (shape.type === "diamond") t = 1 / (Math.abs(dx) / hw + Math.abs(dy) / hh);
  else t = Math.min(dx === 0 ? Infinity : hw / Math.abs(dx), dy === 0 ? Infinity : hh / Math.abs(dy));
  return { x: c.x + dx * t + (dx / length) * gap, y: c.y + dy * t + (dy / length) * gap };
}

export interface DrawContext {
  /** The font family new texts and labels use. */
  fontFamily: number;
  now: number;
  random?: () => number;
}

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

function textSize(text: string, fontSize: number) {
  const lines = text.split("\n");
  return { width: Math.max(...lines.map((l) => l.length)) * fontSize * 0.55, height: lines.length * fontSize * 1.25 };
}

/** Draws the operations onto a copy of the elements; the input is left as it was. */
export function applyDrawOps(input: readonly Element[], ops: DrawOps, ctx: DrawContext): DrawResult {
  const random = ctx.random ?? Math.random;
  const elements: Element[] = input.map((e) => ({ ...e }));
  const byId = new Map(elements.map((e) => [e.id, e]));
  const live = (id: string) => {
    const e = byId.get(id);
    return e && !e.isDeleted ? e : undefined;
  };
  const counts = { drew: 0, changed: 0, removed: 0, skipped: 0 };
  const added: string[] = [];

  const touch = (e: Element) => {
    e.version = (e.version ?? 0) + 1;
    e.versionNonce = Math.floor(random() * 2 ** 31);
    e.updated = ctx.now;
  };
  const remove = (e: Element) => {
    e.isDeleted = true;
    touch(e);
    for (const inner of elements) if (inner.containerId === e.id && !inner.isDeleted) {
      inner.isDeleted = true;
      touch(inner);
    }
  };
  const fresh = (fields: Partial<Element> & { id: string; type: string }): Element => {
    const e = {
      x: 0,
      y: 0,
      width: 0,
      height: 0,
      angle: 0,
      strokeColor: DEFAULT_STROKE,
      backgroundColor: "transparent",
      fillStyle: "solid",
      strokeWidth: 2,
      strokeStyle: "solid",
      roughness: 1,
      opacity: 100,
      groupIds: [],
      frameId: null,
      boundElements: null,
      link: null,
      locked: false,
      seed: Math.floor(random() * 2 ** 31),
      version: 1,
      versionNonce: Math.floor(random() * 2 ** 31),
      updated: ctx.now,
      isDeleted: false,
      ...fields,
    } as Element;
    elements.push(e);
    byId.set(e.id, e);
    return e;
  };
  const uniqueId = (wanted: string) => {
    if (!byId.has(wanted)) return wanted;
    for (let n = 2; ; n++) if (!byId.has(`${wanted}-${n}`)) return `${wanted}-${n}`;
  };
  const bind = (owner: Element, inner: { id: string; type: string }) => {
    const list = (owner.boundElements ?? []).filter((b) => b.id !== inner.id);
    owner.boundElements = [...list, { id: inner.id, type: inner.type }];
  };
  /** A label text bound inside the container, centred on it. */
  const labelFor = (container: Element, text: string, fontSize: number) => {
    const size = textSize(text, fontSize);
    const c = centre(container);
    const label = fresh({
      id: uniqueId(`${container.id}-label`),
      type: "text",
      x: c.x - size.width / 2,
      y: c.y - size.height / 2,
      width: size.width,
      height: size.height,
      text,
      originalText: text,
      fontSize,
      fontFamily: ctx.fontFamily,
      textAlign: "center",
      verticalAlign: "middle",
      containerId: container.id,
      autoResize: true,
      lineHeight: 1.25,
      strokeColor: container.strokeColor,
    });
    bind(container, label);
    return label;
  };
  const labelOf = (e: Element) => elements.find((t) => t.type === "text" && t.containerId === e.id && !t.isDeleted);
  const setText = (t: Element, text: string) => {
    const fontSize = num(t.fontSize) ? t.fontSize : DEFAULT_FONT_SIZE;
    const size = textSize(text, fontSize);
    t.text = text;
    t.originalText = text;
    if (t.containerId) {
      const container = byId.get(t.containerId);
      if (container) {
        const c = centre(container);
        t.x = c.x - size.width / 2;
        t.y = c.y - size.height / 2;
        t.strokeColor = container.strokeColor;
      }
    }
    t.width = size.width;
    t.height = size.height;
  };
  const applyStyles = (e: Element, s: Styles) => {
    for (const key of ["strokeColor", "backgroundColor", "strokeStyle", "fillStyle"] as const) if (typeof s[key] === "string") e[key] = s[key];
  };

  if (ops.clear) {
    for (const e of elements) {
      if (e.isDeleted) continue;
      if (!e.containerId) counts.removed++;
      e.isDeleted = true;
      touch(e);
    }
  }

  for (const id of ops.remove ?? []) {
    const e = live(id);
    if (!e) {
      counts.skipped++;
      continue;
    }
    remove(e);
    counts.removed++;
  }

  for (const u of ops.update ?? []) {
    const e = live(u.id);
    if (!e) {
      counts.skipped++;
      continue;
    }
    const sized = !CONNECTORS.includes(e.type) && e.type !== "text";
    if (num(u.x)) e.x = u.x;
    if (num(u.y)) e.y = u.y;
    if (sized && num(u.width)) e.width = u.width;
    if (sized && num(u.height)) e.height = u.height;
    applyStyles(e, u);
    touch(e);
    const label = labelOf(e);
    if (e.type === "text" && typeof u.label === "string") setText(e, u.label);
    else if (label) {
      if (typeof u.label === "string") setText(label, u.label);
      else setText(label, label.text ?? "");
      touch(label);
    } else if (typeof u.label === "string" && u.label) labelFor(e, u.label, DEFAULT_FONT_SIZE);
    counts.changed++;
  }

  // Requested ids of this call, by first use, to their final ids.
  const named = new Map<string, string>();
  const newShapes = new Set<string>();
  const connectors: Extract<AddEntry, { type: "arrow" | "line" }>[] = [];
  for (const entry of (ops.add ?? []).slice(0, 200)) {
    if (CONNECTORS.includes(entry.type)) {
      connectors.push(entry as Extract<AddEntry, { type: "arrow" | "line" }>);
      continue;
    }
    const requested = typeof entry.id === "string" && entry.id ? entry.id : entry.type;
    const id = uniqueId(requested);
    if (!named.has(requested)) named.set(requested, id);
    if (entry.type === "text") {
      const fontSize = num(entry.fontSize) ? entry.fontSize : DEFAULT_FONT_SIZE;
      const size = textSize(entry.text ?? "", fontSize);
      const e = fresh({ id, type: "text", x: num(entry.x) ? entry.x : 0, y: num(entry.y) ? entry.y : 0, ...size, text: entry.text ?? "", originalText: entry.text ?? "", fontSize, fontFamily: ctx.fontFamily, textAlign: "left", verticalAlign: "top", containerId: null, autoResize: true, lineHeight: 1.25 });
      applyStyles(e, entry);
    } else {
      const shape = entry as Extract<AddEntry, { type: ShapeType }>;
      const e = fresh({ id, type: shape.type, x: num(entry.x) ? entry.x : 0, y: num(entry.y) ? entry.y : 0, width: num(shape.width) ? shape.width : 180, height: num(shape.height) ? shape.height : 70, roundness: shape.type === "rectangle" ? { type: 3 } : null });
      applyStyles(e, shape);
      if (shape.label) labelFor(e, shape.label, num(shape.fontSize) ? shape.fontSize : DEFAULT_FONT_SIZE);
      newShapes.add(id);
    }
    added.push(id);
    counts.drew++;
  }

  const shapeNamed = (ref: string | undefined) => {
    if (!ref) return undefined;
    const e = live(named.get(ref) ?? ref);
    return e && !CONNECTORS.includes(e.type) ? e : undefined;
  };
  for (const entry of connectors) {
    const from = shapeNamed(entry.from);
    const to = shapeNamed(entry.to);
    let start: Point;
    let end: Point;
    if (from && to) {
      start = borderPoint(from, centre(to));
      end = borderPoint(to, centre(from));
    } else if (num(entry.x) && num(entry.y) && num(entry.endX) && num(entry.endY)) {
      const target = { x: entry.endX, y: entry.endY };
      start = from ? borderPoint(from, target) : { x: entry.x, y: entry.y };
      end = to ? borderPoint(to, start) : target;
    } else {
      counts.skipped++;
      continue;
    }
    const requested = typeof entry.id === "string" && entry.id ? entry.id : entry.type;
    const id = uniqueId(requested);
    if (!named.has(requested)) named.set(requested, id);
    const bound = entry.type === "arrow" && !!from && !!to && newShapes.has(from.id) && newShapes.has(to.id);
    const e = fresh({
      id,
      type: entry.type,
      x: start.x,
      y: start.y,
      width: Math.abs(end.x - start.x),
      height: Math.abs(end.y - start.y),
      points: [[0, 0], [end.x - start.x, end.y - start.y]],
      lastCommittedPoint: null,
      startArrowhead: null,
      endArrowhead: entry.type === "arrow" ? "arrow" : null,
      startBinding: bound ? ({ elementId: from!.id, focus: 0, gap: CONNECTOR_GAP } as Element["startBinding"]) : null,
      endBinding: bound ? ({ elementId: to!.id, focus: 0, gap: CONNECTOR_GAP } as Element["endBinding"]) : null,
      roundness: entry.type === "arrow" ? { type: 2 } : null,
      elbowed: false,
    });
    applyStyles(e, entry);
    if (bound) {
      bind(from!, e);
      bind(to!, e);
    }
    if (entry.label) labelFor(e, entry.label, DEFAULT_FONT_SIZE);
    added.push(id);
    counts.drew++;
  }

  const parts = (Object.keys(counts) as (keyof typeof counts)[]).filter((k) => counts[k] > 0).map((k) => `${k} ${counts[k]}`);
  const changed = counts.drew + counts.changed + counts.removed > 0;
  const summary = changed ? capitalise(parts.join(", ")) : "Nothing to change";
  return { elements: changed ? elements : [...input], added, summary, changed };
}

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** Element ids of top-level elements (not inside another): what "Select all" and "clear" count. */
export const topLevel = (elements: readonly Element[]) => elements.filter((e) => !e.isDeleted && !e.containerId);
