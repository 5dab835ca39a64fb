// The dissolve of a replaced text: the old text breaks into particles while a
// soft edge sweeps from left to right and reveals the new text. The maths is
// pure and takes its figures as parameters; `playDissolve` draws a run on a
// canvas. Titles and the composer's prompt each pass their own figures.

export interface DissolveFigures {
  /** How long the edge takes to cross the text. */
  sweepMs: number;
  /** A particle's base life; each lives 0.7 to 1.2 times it. */
  particleMs: number;
  /** Distance in css px between two sampled points of the old text. */
  sampleStep: number;
  /** Width of the soft edge in css px. */
  edgePx: number;
  /** At most this many particles; more samples are thinned evenly. */
  maxParticles: number;
}

/** A changed title in the sidebar. */
export const TITLE_DISSOLVE: DissolveFigures = { sweepMs: 1_100, particleMs: 850, sampleStep: 1.5, edgePx: 18, maxParticles: Infinity };

/** Room around the text for the particles to drift into. */
export const CANVAS_PAD = 20;

export interface Particle {
  x: number;
  y: number;
  /** ms after the sweep started at which the particle starts moving. */
  start: number;
  life: number;
  angle: number;
  speed: number;
  alpha: number;
}

export const easeInOutCubic = (t: number) => (t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2);
export const easeOutCubic = (t: number) => 1 - Math.pow(1 - t, 3);

/** The sweep edge's x (in css px of a box `width` wide) at `elapsed` ms. */
export function edgeAt(elapsed: number, width: number, f: DissolveFigures): number {
  const t = Math.min(1, Math.max(0, elapsed / f.sweepMs));
  return easeInOutCubic(t) * (width + f.edgePx);
}

/** When the edge reaches x: the inverse of `edgeAt` by bisection. */
export function timeAtEdge(x: number, width: number, f: DissolveFigures): number {
  let lo = 0;
  let hi = f.sweepMs;
  for (let i = 0; i < 20; i++) {
    const mid = (lo + hi) / 2;
    if (edgeAt(mid, width, f) < x) lo = mid;
    else hi = mid;
  }
  return hi;
}

/** Particles from the alpha (0 to 1) of the old text at css px (x, y), sampled every `sampleStep`. */
export function particlesFrom(
  alpha: (x: number, y: number) => number,
  width: number,
  height: number,
  f: DissolveFigures,
  random: () => number = Math.random,
): Particle[] {
  const points: { x: number; y: number; a: number }[] = [];
  for (let y = 0; y < height; y += f.sampleStep) {
    for (let x = 0; x < width; x += f.sampleStep) {
      const a = alpha(x, y);
      if (a >= 0.25 && random() < 0.9) points.push({ x, y, a });
    }
  }
  // Thinned evenly, so a long text still dissolves along its whole width.
  const kept = points.length > f.maxParticles ? Array.from({ length: f.maxParticles }, (_, i) => points[Math.floor((i * points.length) / f.maxParticles)]) : points;
  return kept.map(({ x, y, a }) => {
    const r = random();
    return {
      x,
      y,
      start: timeAtEdge(x, width, f),
      life: f.particleMs * (0.7 + random() * 0.5),
      angle: ((-90 + (r - 0.3) * 180) * Math.PI) / 180,
      speed: 6 + random() * 12,
      alpha: a,
    };
  });
}

export interface ParticleFrame {
  x: number;
  y: number;
  opacity: number;
  size: number;
}

/** A particle at `elapsed` ms after the sweep started; null before its start or after its life. */
export function particleAt(p: Particle, elapsed: number): ParticleFrame | null {
  const t = (elapsed - p.start) / p.life;
  if (t < 0 || t >= 1) return null;
  const e = easeOutCubic(t);
  return {
    x: p.x + (Math.cos(p.angle) * p.speed + 4) * e,
    y: p.y + Math.sin(p.angle) * p.speed * 0.8 * e,
    opacity: Math.min(1, p.alpha * 1.2) * Math.pow(1 - t, 1.2),
    size: 1.8 - 0.9 * t,
  };
}

/** The effect has ended once the sweep is done and every particle has gone. */
export function dissolveDone(particles: readonly Particle[], elapsed: number, f: DissolveFigures): boolean {
  if (elapsed < f.sweepMs) return false;
  return particles.every((p) => elapsed >= p.start + p.life);
}

/** Runs of the effect on one text: a newer change cancels the running one. */
export class DissolveRuns {
  private current = 0;
  /** Starts a run; its `alive()` turns false once a newer run starts or `cancel` runs. */
  start(): { id: number; alive(): boolean } {
    const id = ++this.current;
    return { id, alive: () => this.current === id };
  }
  cancel(): void {
    this.current++;
  }
}

export interface DissolvePlay {
  /** The canvas the particles are drawn on; it is sized to the box plus `CANVAS_PAD` on each side. */
  canvas: HTMLCanvasElement;
  width: number;
  height: number;
  figures: DissolveFigures;
  /** Draws the old text (in any opaque colour) into a context scaled to css px. */
  drawOld(ctx: CanvasRenderingContext2D): void;
  /** The particles' colour: the text's. */
  color: string;
  run: { alive(): boolean };
  /** Each frame: where the edge is, in css px from the box's left. */
  onEdge(edge: number): void;
  onDone(): void;
}

/** Plays one dissolve; returns the stop. Nothing is drawn when a canvas cannot be had. */
export function playDissolve(p: DissolvePlay): () => void {
  const ctx = p.canvas.getContext("2d");
  const scratch = document.createElement("canvas");
  const dpr = window.devicePixelRatio || 1;
  scratch.width = Math.max(1, Math.ceil(p.width * dpr));
  scratch.height = Math.max(1, Math.ceil(p.height * dpr));
  const sc = scratch.getContext("2d");
  if (!ctx || !sc) {
    p.onDone();
    return () => undefined;
  }
  const w = p.width + CANVAS_PAD * 2;
  const h = p.height + CANVAS_PAD * 2;
  p.canvas.width = w * dpr;
  p.canvas.height = h * dpr;
  p.canvas.style.width = `${w}px`;
  p.canvas.style.height = `${h}px`;
  sc.scale(dpr, dpr);
  sc.fillStyle = "#000";
  p.drawOld(sc);
  const data = sc.getImageData(0, 0, scratch.width, scratch.height).data;
  const particles = particlesFrom((x, y) => data[(Math.floor(y * dpr) * scratch.width + Math.floor(x * dpr)) * 4 + 3] / 255, p.width, p.height, p.figures);
  const started = performance.now();
  let frame = 0;
  const draw = () => {
    if (!p.run.alive()) return;
    const elapsed = performance.now() - started;
    p.onEdge(edgeAt(elapsed, p.width, p.figures));
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.fillStyle = p.color;
    for (const particle of particles) {
      const f = particleAt(particle, elapsed);
      if (!f) continue;
      ctx.globalAlpha = f.opacity;
      ctx.fillRect(f.x + CANVAS_PAD, f.y + CANVAS_PAD, f.size, f.size);
    }
    ctx.globalAlpha = 1;
    if (dissolveDone(particles, elapsed, p.figures)) return p.onDone();
    frame = requestAnimationFrame(draw);
  };
  frame = requestAnimationFrame(draw);
  return () => cancelAnimationFrame(frame);
}
