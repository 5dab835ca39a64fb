// The dissolve of a changed title: the old text breaks into particles while a
// soft edge sweeps from left to right and reveals the new text. The maths is
// here, pure; the view draws it.

export const SWEEP_MS = 1_100;
export const PARTICLE_MS = 850;
export const SAMPLE_STEP = 1.5;
export const EDGE_FADE_PX = 18;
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
export function edgeAt(elapsed: number, width: number): number {
  const t = Math.min(1, Math.max(0, elapsed / SWEEP_MS));
  return easeInOutCubic(t) * (width + EDGE_FADE_PX);
}

/** When the edge reaches x: the inverse of `edgeAt` by bisection. */
export function timeAtEdge(x: number, width: number): number {
  let lo = 0;
  let hi = SWEEP_MS;
  for (let i = 0; i < 20; i++) {
    const mid = (lo + hi) / 2;
    if (edgeAt(mid, width) < x) lo = mid;
    else hi = mid;
  }
  return hi;
}

/**
 * Particles from the alpha channel of the old text drawn at `dpr` device
 * pixels per css pixel, sampled every 1.5 css px.
 */
export function particlesFrom(alpha: (x: number, y: number) => number, width: number, height: number, random: () => number = Math.random): Particle[] {
  const out: Particle[] = [];
  for (let y = 0; y < height; y += SAMPLE_STEP) {
    for (let x = 0; x < width; x += SAMPLE_STEP) {
      const a = alpha(x, y);
      if (a < 0.25 || random() >= 0.9) continue;
      const r = random();
      out.push({
        x,
        y,
        start: timeAtEdge(x, width),
        life: PARTICLE_MS * (0.7 + random() * 0.5),
        angle: ((-90 + (r - 0.3) * 180) * Math.PI) / 180,
        speed: 6 + random() * 12,
        alpha: a,
      });
    }
  }
  return out;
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
export function dissolveDone(particles: readonly Particle[], elapsed: number): boolean {
  if (elapsed < SWEEP_MS) return false;
  return particles.every((p) => elapsed >= p.start + p.life);
}

/** Runs of the effect on one title: a newer change cancels the running one. */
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
