// A tab's split tree: queries, geometry and the pure changes. Every change
// returns the very same tree when it does not apply.

import {
  newId,
  type Direction,
  type Edge,
  type LayoutLeaf,
  type LayoutNode,
  type LayoutSplit,
  type LeafRect,
  type Place,
  type Rect,
  type Sash,
  type SplitDir,
} from "./types";

const PANE_MIN_SHARE = 0.08;

export function createLeaf(id: string): LayoutLeaf {
  return { type: "leaf", id };
}

export function equalSizes(count: number): number[] {
  return count <= 0 ? [] : Array.from({ length: count }, () => 1 / count);
}

export function normalizeSizes(sizes: number[]): number[] {
  const sum = sizes.reduce((a, b) => a + b, 0);
  if (!(sum > 0)) return equalSizes(sizes.length);
  return sizes.map((s) => s / sum);
}

export function leafIds(layout: LayoutNode): string[] {
  const out: string[] = [];
  const walk = (node: LayoutNode) => {
    if (node.type === "leaf") out.push(node.id);
    else node.children.forEach(walk);
  };
  walk(layout);
  return out;
}

export function firstLeafId(layout: LayoutNode): string {
  let node = layout;
  while (node.type === "split") node = node.children[0];
  return node.id;
}

export function hasLeaf(layout: LayoutNode, id: string): boolean {
  if (layout.type === "leaf") return layout.id === id;
  return layout.children.some((c) => hasLeaf(c, id));
}

export interface LeafParent {
  splitId: string;
  index: number;
  dir: SplitDir;
}

function findParent(layout: LayoutNode, id: string): LayoutSplit | null {
  if (layout.type === "leaf") return null;
  for (const child of layout.children) if (child.type === "leaf" && child.id === id) return layout;
  for (const child of layout.children) {
    const found = findParent(child, id);
    if (found) return found;
  }
  return null;
}

export function parentOfLeaf(layout: LayoutNode, id: string): LeafParent | null {
  const split = findParent(layout, id);
  if (!split) return null;
  const index = split.children.findIndex((c) => c.type === "leaf" && c.id === id);
  return { splitId: split.id, index, dir: split.dir };
}

/** The leaf that takes the focus when this one goes. */
export function siblingLeaf(layout: LayoutNode, id: string): string | null {
  const split = findParent(layout, id);
  if (!split) return null;
  const index = split.children.findIndex((c) => c.type === "leaf" && c.id === id);
  const next = split.children[index - 1] ?? split.children[index + 1];
  return next ? firstLeafId(next) : null;
}

// ---- geometry -----------------------------------------------------------------

function childRects(split: LayoutSplit, rect: Rect): Rect[] {
  const out: Rect[] = [];
  let offset = 0;
  split.children.forEach((_, i) => {
    const size = split.sizes[i] ?? 0;
    if (split.dir === "right") out.push({ x: rect.x + offset * rect.w, y: rect.y, w: size * rect.w, h: rect.h });
    else out.push({ x: rect.x, y: rect.y + offset * rect.h, w: rect.w, h: size * rect.h });
    offset += size;
  });
  return out;
}

const UNIT: Rect = { x: 0, y: 0, w: 1, h: 1 };

export function leafRects(layout: LayoutNode): LeafRect[] {
  const out: LeafRect[] = [];
  const walk = (node: LayoutNode, rect: Rect, axis: "x" | "y") => {
    if (node.type === "leaf") {
      out.push({ id: node.id, rect, axis });
      return;
    }
    const rects = childRects(node, rect);
    node.children.forEach((c, i) => walk(c, rects[i], node.dir === "down" ? "y" : "x"));
  };
  walk(layout, UNIT, "x");
  return out;
}

export function sashes(layout: LayoutNode): Sash[] {
  const out: Sash[] = [];
  const walk = (node: LayoutNode, rect: Rect) => {
    if (node.type === "leaf") return;
    for (let i = 1; i < node.children.length; i++) {
      out.push({ splitId: node.id, index: i - 1, dir: node.dir, group: rect, sizes: node.sizes });
    }
    const rects = childRects(node, rect);
    node.children.forEach((c, i) => walk(c, rects[i]));
  };
  walk(layout, UNIT);
  return out;
}

/** The sash's place as a fraction of its split: the sizes up to and including `index`. */
export function sashBoundary(sizes: number[], index: number): number {
  let sum = 0;
  for (let i = 0; i <= index; i++) sum += sizes[i] ?? 0;
  return sum;
}

const EPSILON = 0.000001;

export function neighborLeaf(layout: LayoutNode, id: string, direction: Direction): string | null {
  const rects = leafRects(layout);
  const current = rects.find((r) => r.id === id);
  if (!current) return null;
  const c = current.rect;
  let best: { id: string; hit: number; gap: number; overlap: number } | null = null;
  for (const other of rects) {
    if (other.id === id) continue;
    const o = other.rect;
    let gap: number;
    let overlap: number;
    switch (direction) {
      case "left":
        if (o.x + o.w > c.x + EPSILON) continue;
        gap = c.x - (o.x + o.w);
        overlap = Math.min(c.y + c.h, o.y + o.h) - Math.max(c.y, o.y);
        break;
      case "right":
        if (o.x < c.x + c.w - EPSILON) continue;
        gap = o.x - (c.x + c.w);
        overlap = Math.min(c.y + c.h, o.y + o.h) - Math.max(c.y, o.y);
        break;
      case "up":
        if (o.y + o.h > c.y + EPSILON) continue;
        gap = c.y - (o.y + o.h);
        overlap = Math.min(c.x + c.w, o.x + o.w) - Math.max(c.x, o.x);
        break;
      default:
        if (o.y < c.y + c.h - EPSILON) continue;
        gap = o.y - (c.y + c.h);
        overlap = Math.min(c.x + c.w, o.x + o.w) - Math.max(c.x, o.x);
    }
    const hit = overlap > 0 ? 0 : 1;
    if (
      !best ||
      hit < best.hit ||
      (hit === best.hit && (gap < best.gap || (gap === best.gap && overlap > best.overlap)))
    ) {
      best = { id: other.id, hit, gap, overlap };
    }
  }
  return best ? best.id : null;
}

export function dropEdgeAt(
  x: number,
  y: number,
  box: { left: number; top: number; width: number; height: number },
): Edge {
  const rx = box.width > 0 ? (x - box.left) / box.width - 0.5 : 0;
  const ry = box.height > 0 ? (y - box.top) / box.height - 0.5 : 0;
  if (Math.abs(rx) > Math.abs(ry)) return rx < 0 ? "left" : "right";
  return ry < 0 ? "top" : "bottom";
}

export function edgePlacement(edge: Edge): { dir: SplitDir; place: Place } {
  switch (edge) {
    case "left":
      return { dir: "right", place: "before" };
    case "right":
      return { dir: "right", place: "after" };
    case "top":
      return { dir: "down", place: "before" };
    default:
      return { dir: "down", place: "after" };
  }
}

// ---- changes --------------------------------------------------------------------

/** Rebuilds only the path to the changed children; unchanged subtrees keep their identity. */
function mapChildren(split: LayoutSplit, fn: (child: LayoutNode) => LayoutNode): LayoutSplit {
  let changed = false;
  const children = split.children.map((c) => {
    const next = fn(c);
    if (next !== c) changed = true;
    return next;
  });
  return changed ? { ...split, children } : split;
}

export function splitLeaf(layout: LayoutNode, targetId: string, dir: SplitDir, newLeafId: string, before = false): LayoutNode {
  const fresh = createLeaf(newLeafId);
  if (layout.type === "leaf") {
    if (layout.id !== targetId) return layout;
    return { type: "split", id: newId(), dir, children: before ? [fresh, layout] : [layout, fresh], sizes: [0.5, 0.5] };
  }
  const index = layout.children.findIndex((c) => c.type === "leaf" && c.id === targetId);
  if (index >= 0) {
    if (layout.dir === dir) {
      const children = [...layout.children];
      children.splice(before ? index : index + 1, 0, fresh);
      return { ...layout, children, sizes: equalSizes(children.length) };
    }
    const target = layout.children[index];
    const children = [...layout.children];
    children[index] = { type: "split", id: newId(), dir, children: before ? [fresh, target] : [target, fresh], sizes: [0.5, 0.5] };
    return { ...layout, children };
  }
  return mapChildren(layout, (c) => splitLeaf(c, targetId, dir, newLeafId, before));
}

export function replaceLeafId(layout: LayoutNode, oldId: string, newLeafId: string): LayoutNode {
  if (layout.type === "leaf") return layout.id === oldId && oldId !== newLeafId ? createLeaf(newLeafId) : layout;
  return mapChildren(layout, (c) => replaceLeafId(c, oldId, newLeafId));
}

export function replaceLeafWithNode(layout: LayoutNode, id: string, node: LayoutNode): LayoutNode {
  if (layout.type === "leaf") return layout.id === id ? node : layout;
  return mapChildren(layout, (c) => replaceLeafWithNode(c, id, node));
}

export function removeLeaf(layout: LayoutNode, id: string): LayoutNode | null {
  if (layout.type === "leaf") return layout.id === id ? null : layout;
  let changed = false;
  const children: LayoutNode[] = [];
  const sizes: number[] = [];
  layout.children.forEach((c, i) => {
    const next = removeLeaf(c, id);
    if (next !== c) changed = true;
    if (next) {
      children.push(next);
      sizes.push(layout.sizes[i] ?? 0);
    }
  });
  if (!changed) return layout;
  if (children.length === 0) return null;
  if (children.length === 1) return children[0];
  return { ...layout, children, sizes: normalizeSizes(sizes) };
}

export function detachLeaf(layout: LayoutNode, id: string): { layout: LayoutNode | null; leaf: LayoutLeaf } | null {
  if (!hasLeaf(layout, id)) return null;
  return { layout: removeLeaf(layout, id), leaf: createLeaf(id) };
}

export function insertBeside(layout: LayoutNode, targetId: string, node: LayoutNode, place: Place): LayoutNode {
  if (layout.type === "leaf") return layout;
  const index = layout.children.findIndex((c) => c.type === "leaf" && c.id === targetId);
  if (index >= 0) {
    const half = (layout.sizes[index] ?? 0) / 2;
    const children = [...layout.children];
    const sizes = [...layout.sizes];
    sizes[index] = half;
    const at = place === "before" ? index : index + 1;
    children.splice(at, 0, node);
    sizes.splice(at, 0, half);
    return { ...layout, children, sizes };
  }
  return mapChildren(layout, (c) => insertBeside(c, targetId, node, place));
}

export function wrapLeaf(layout: LayoutNode, targetId: string, node: LayoutNode, dir: SplitDir, place: Place): LayoutNode {
  if (layout.type === "leaf") {
    if (layout.id !== targetId) return layout;
    return { type: "split", id: newId(), dir, children: place === "before" ? [node, layout] : [layout, node], sizes: [0.5, 0.5] };
  }
  return mapChildren(layout, (c) => wrapLeaf(c, targetId, node, dir, place));
}

function placeBeside(layout: LayoutNode, node: LayoutNode, targetId: string, edge: Edge): LayoutNode {
  const { dir, place } = edgePlacement(edge);
  const parent = parentOfLeaf(layout, targetId);
  if (parent && parent.dir === dir) return insertBeside(layout, targetId, node, place);
  return wrapLeaf(layout, targetId, node, dir, place);
}

export function insertNodeAt(layout: LayoutNode, node: LayoutNode, targetId: string, edge: Edge): LayoutNode {
  if (!hasLeaf(layout, targetId)) return layout;
  return placeBeside(layout, node, targetId, edge);
}

function findSplit(layout: LayoutNode, splitId: string): LayoutSplit | null {
  if (layout.type === "leaf") return null;
  if (layout.id === splitId) return layout;
  for (const c of layout.children) {
    const found = findSplit(c, splitId);
    if (found) return found;
  }
  return null;
}

function replaceSplit(layout: LayoutNode, splitId: string, next: LayoutSplit): LayoutNode {
  if (layout.type === "leaf") return layout;
  if (layout.id === splitId) return next;
  return mapChildren(layout, (c) => replaceSplit(c, splitId, next));
}

export function reorderChild(layout: LayoutNode, splitId: string, from: number, to: number, place: Place): LayoutNode {
  const split = findSplit(layout, splitId);
  if (!split) return layout;
  const n = split.children.length;
  if (from < 0 || from >= n || to < 0 || to >= n) return layout;
  let insert = Math.min(n, Math.max(0, place === "before" ? to : to + 1));
  if (from < insert) insert -= 1;
  if (insert === from) return layout;
  const children = [...split.children];
  const sizes = [...split.sizes];
  const [child] = children.splice(from, 1);
  const [size] = sizes.splice(from, 1);
  children.splice(insert, 0, child);
  sizes.splice(insert, 0, size);
  return replaceSplit(layout, splitId, { ...split, children, sizes });
}

export function moveLeaf(layout: LayoutNode, draggedId: string, targetId: string, edge: Edge): LayoutNode {
  if (draggedId === targetId || !hasLeaf(layout, draggedId) || !hasLeaf(layout, targetId)) return layout;
  const { dir, place } = edgePlacement(edge);
  const draggedParent = findParent(layout, draggedId);
  const targetParent = findParent(layout, targetId);
  if (draggedParent && draggedParent === targetParent && draggedParent.dir === dir) {
    const from = draggedParent.children.findIndex((c) => c.type === "leaf" && c.id === draggedId);
    const to = draggedParent.children.findIndex((c) => c.type === "leaf" && c.id === targetId);
    return reorderChild(layout, draggedParent.id, from, to, place);
  }
  const detached = detachLeaf(layout, draggedId);
  if (!detached || !detached.layout || !hasLeaf(detached.layout, targetId)) return layout;
  return placeBeside(detached.layout, detached.leaf, targetId, edge);
}

export function dropLeaf(layout: LayoutNode, draggedId: string, targetId: string, edge: Edge): LayoutNode {
  if (draggedId === targetId || !hasLeaf(layout, targetId)) return layout;
  if (hasLeaf(layout, draggedId)) return moveLeaf(layout, draggedId, targetId, edge);
  return insertNodeAt(layout, createLeaf(draggedId), targetId, edge);
}

export function resizeSplit(layout: LayoutNode, splitId: string, index: number, position: number): LayoutNode {
  const split = findSplit(layout, splitId);
  if (!split || index < 0 || index > split.children.length - 2 || !Number.isFinite(position)) return layout;
  const before = split.sizes.slice(0, index).reduce((a, b) => a + (b ?? 0), 0);
  const pair = (split.sizes[index] ?? 0) + (split.sizes[index + 1] ?? 0);
  const min = Math.min(PANE_MIN_SHARE, pair / 2);
  const first = Math.min(pair - min, Math.max(min, position - before));
  const second = pair - first;
  if (first === split.sizes[index] && second === split.sizes[index + 1]) return layout;
  const sizes = [...split.sizes];
  sizes[index] = first;
  sizes[index + 1] = second;
  return replaceSplit(layout, splitId, { ...split, sizes });
}
