// Particle generators and timing rules of the celebration effects. Values are
// drawn once per mount; the ranges are fixed, the random source is free.

export type Random = () => number;

const between = (random: Random, low: number, high: number) => low + (high - low) * random();
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const signed = (random: Random, low: number, high: number) => (random() < 0.5 ? -1 : 1) * between(random, low, high);

function shuffle<T>(items: T[], random: Random): T[] {
  for (let i = items.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [items[i], items[j]] = [items[j], items[i]];
  }
  return items;
}

// ---- when a celebration shows ----------------------------------------------------

export const CELEBRATION_WINDOW_MS = 4000;
const celebratedBlocks = new Set<string>();

/**
 * Whether a user bubble mounting now should celebrate: its block started less
 * than four seconds ago and it has not celebrated on this page before.
 */
export function claimCelebration(blockId: string, blockStartedAt: number, now = Date.now(), reducedMotion = false): boolean {
  if (reducedMotion) return false;
  if (celebratedBlocks.has(blockId)) return false;
  if (!(now - blockStartedAt < CELEBRATION_WINDOW_MS)) return false;
  celebratedBlocks.add(blockId);
  return true;
}

export type CelebrationKind = "sparkles" | "plan" | "constellation";

/** Which effect a user message shows, if any. */
export function celebrationFor(message: { text: string; ownCommand?: boolean; intent?: string }): CelebrationKind | null {
  if (message.ownCommand || /^\s*\/(orvex|orvo)(\s|$)/.test(message.text)) return "sparkles";
  if (message.intent === "plan") return "plan";
  if (message.intent === "orchestrate") return "constellation";
  return null;
}

export const CELEBRATION_LIFETIME_MS: Record<CelebrationKind, number> = {
  sparkles: 3200,
  plan: 3200,
  constellation: 3100,
};

// ---- sparkles ----------------------------------------------------------------------

export interface Sparkle {
  kind: "star" | "ember";
  x: number;
  size: number;
  delay: number;
  duration: number;
  drift: number;
  spin: number;
}

export function sparkleParticles(random: Random = Math.random): Sparkle[] {
  const count = 18;
  const kinds = shuffle(
    Array.from({ length: count }, (_, i) => (i % 3 === 2 ? "ember" : "star") as Sparkle["kind"]),
    random,
  );
  return kinds.map((kind, i) => ({
    kind,
    x: clamp(((i + random()) / count) * 100, 4, 96),
    size: kind === "ember" ? between(random, 2.5, 4.5) : between(random, 7, 13),
    delay: between(random, 150, 1100),
    duration: between(random, 1200, 2000),
    drift: between(random, -14, 14),
    spin: signed(random, 90, 210),
  }));
}

// ---- plan steps --------------------------------------------------------------------

export function planDotCount(bubbleWidth: number): number {
  return clamp(Math.floor(bubbleWidth / 64), 2, 6);
}

export interface PlanStep {
  number: number;
  x: number;
  delay: number;
  duration: number;
  drift: number;
}

export interface PlanEmber {
  x: number;
  size: number;
  delay: number;
  duration: number;
  drift: number;
}

export function planSteps(bubbleWidth: number, random: Random = Math.random): { steps: PlanStep[]; embers: PlanEmber[] } {
  const n = planDotCount(bubbleWidth);
  const steps = Array.from({ length: n }, (_, k) => ({
    number: k + 1,
    x: ((k + 0.5) / n) * 100,
    delay: 250 + k * 170,
    duration: 1650,
    drift: k % 2 === 0 ? -8 : 8,
  }));
  const stagger = (n - 1) * 170;
  const embers = Array.from({ length: 6 }, (_, j) => ({
    x: clamp(((j + random()) / 6) * 100, 5, 95),
    size: between(random, 2.5, 4.5),
    delay: 250 + random() * (stagger + 300),
    duration: between(random, 1000, 1600),
    drift: between(random, -10, 10),
  }));
  return { steps, embers };
}

// ---- constellation -----------------------------------------------------------------

export interface ConstellationNode {
  x: number;
  y: number;
  originX: number;
  originY: number;
  child: boolean;
  edgeDelay: number;
  edgeDraw: number;
  length: number;
  nodeDelay: number;
}

export function constellation(
  width: number,
  height: number,
  random: Random = Math.random,
): { hub: { x: number; y: number }; nodes: ConstellationNode[] } {
  const hub = { x: width / 2, y: height - 8 };
  const count = clamp(Math.round(width / 90), 3, 6);
  const upper = Math.max(8, height * 0.35);
  const lower = Math.min(height - 18, height * 0.7);
  const primaries = Array.from({ length: count }, (_, k) => ({
    x: clamp(((k + 0.2 + 0.6 * random()) / count) * width, 8, width - 8),
    y: between(random, upper, Math.max(upper, lower)),
  })).sort((a, b) => Math.abs(a.x - hub.x) - Math.abs(b.x - hub.x));
  const nodes: ConstellationNode[] = [];
  primaries.forEach((point, k) => {
    const edgeDelay = 280 + 80 * k;
    const edgeDraw = 320;
    const length = Math.hypot(point.x - hub.x, point.y - hub.y);
    nodes.push({
      ...point,
      originX: hub.x,
      originY: hub.y,
      child: false,
      edgeDelay,
      edgeDraw,
      length,
      nodeDelay: edgeDelay + edgeDraw - 40,
    });
    if (k % 2 === 1) {
      const outward = point.x >= hub.x ? 1 : -1;
      const distance = between(random, 22, 40);
      const child = { x: point.x + outward * distance, y: point.y + between(random, -6, 6) };
      const childDelay = edgeDelay + edgeDraw + 60;
      nodes.push({
        ...child,
        originX: point.x,
        originY: point.y,
        child: true,
        edgeDelay: childDelay,
        edgeDraw: 220,
        length: Math.hypot(child.x - point.x, child.y - point.y),
        nodeDelay: childDelay + 220 - 40,
      });
    }
  });
  return { hub, nodes };
}

// ---- side-question burst -------------------------------------------------------------

export interface BurstMark {
  kind: "glyph" | "ember";
  x: number;
  size: number;
  delay: number;
  duration: number;
  drift: number;
  rise: number;
  tilt: number;
}

export function burstMarks(random: Random = Math.random): BurstMark[] {
  const kinds = shuffle(
    Array.from({ length: 16 }, (_, i) => (i % 4 === 3 ? "ember" : "glyph") as BurstMark["kind"]),
    random,
  );
  return kinds.map((kind, i) => ({
    kind,
    x: clamp(((i + random()) / 16) * 100, 5, 95),
    size: kind === "glyph" ? between(random, 11, 20) : between(random, 4, 7),
    delay: between(random, 120, 640),
    duration: between(random, 900, 1400),
    drift: between(random, -18, 18),
    rise: between(random, 110, 240),
    tilt: signed(random, 10, 28),
  }));
}

// ---- intro march, effort tiles ------------------------------------------------------

/** Offset from the stage centre, start offset and delay of figure i of n. */
export function introFigure(i: number, n: number): { offset: number; from: number; delay: number } {
  const offset = (i - (n - 1) / 2) * 17;
  const from = offset < 0 ? -140 : 140;
  const delay = (2 * Math.min(i, n - 1 - i) + (offset >= 0 ? 1 : 0)) * 70;
  return { offset, from, delay };
}

export interface EffortTile {
  distance: number;
  filled: boolean;
}

export function effortTiles(): EffortTile[] {
  return Array.from({ length: 32 * 5 }, (_, t) => {
    const c = t % 32;
    const r = Math.floor(t / 32);
    return {
      distance: Math.hypot((c - 15.5) / 15.5, (r - 2) / 2),
      filled: (73 * t + 19 * t * t + 23) % 101 < 65,
    };
  });
}

/** Tone of a reasoning-effort option that gets the tile effect. */
export function effortTone(value: string): "ultra" | "max" | null {
  const lower = value.toLowerCase();
  return lower === "ultra" ? "ultra" : lower === "max" ? "max" : null;
}

// ---- welcome scenes ----------------------------------------------------------------

export function welcomeSceneFor(model: { id?: string; nativeId?: string; name?: string }): "astra" | "opus" | null {
  const texts = [model.id, model.nativeId, model.name].filter((text): text is string => !!text);
  if (texts.some((text) => /\bastra\b/i.test(text))) return "astra";
  if (texts.some((text) => /opus[ -]?5(?:\.|-)5(?![\d.])/i.test(text))) return "opus";
  return null;
}

export const WELCOME_SCENE_MS = { astra: 7600, opus: 7000 } as const;
