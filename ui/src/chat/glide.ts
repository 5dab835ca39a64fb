// The glide of a following transcript: when the content grows while the view
// follows the bottom, the view jumps to the bottom at once and the content is
// shifted back down by the growth, then eased up to its place frame by frame,
// so streamed text moves smoothly instead of in jumps.

const UNIT_MS = 16.7;
const MAX_FRAME_MS = 64;
const RESET_AFTER_MS = 500;

export class Glide {
  offset = 0;
  private v = 0;
  private g = 0;
  private pending = 0;
  private lastGrowth = -Infinity;
  private elapsedNegative = 0;

  /** `cap`: the most the text may move per unit (bottom-aligned views); `limit`: the largest offset kept. */
  constructor(private readonly cap = Infinity, private limit = Infinity) {}

  setLimit(limit: number): void {
    this.limit = limit;
  }

  /** The content grew by `px` at time `now`. */
  grow(px: number, now: number): void {
    if (now - this.lastGrowth > RESET_AFTER_MS && this.idle) {
      this.v = 0;
      this.g = 0;
    }
    this.lastGrowth = now;
    this.pending += px;
    this.offset = Math.max(-this.limit, Math.min(this.limit, this.offset + px));
    if (px < 0) this.elapsedNegative = 0;
  }

  /** One animation frame of `dtMs`; returns whether the glide still runs. */
  step(dtMs: number): boolean {
    const dt = Math.min(MAX_FRAME_MS, Math.max(0, dtMs));
    let units = dt / UNIT_MS;
    this.g += 0.12 * (this.pending / Math.max(units, 1e-6) - this.g);
    this.pending = 0;
    if (this.offset < 0) {
      this.elapsedNegative += dt;
      this.offset *= Math.exp(-dt / 85);
      if (this.offset > -0.25) this.offset = 0;
    } else {
      const allowance = Math.min(9 * this.g, 32);
      while (units > 0) {
        const k = Math.min(1, units);
        units -= k;
        this.v += k * ((0.7 * this.v + 0.05 * Math.max(0, this.offset - allowance)) / 1.25 - this.v);
        this.v = Math.min(this.v, this.cap - this.g);
        this.offset = Math.max(0, this.offset - (this.v + this.g) * k);
      }
    }
    return !this.idle;
  }

  get idle(): boolean {
    return Math.abs(this.offset) < 0.25 && Math.abs(this.v) < 0.05 && Math.abs(this.g) < 0.05;
  }

  stop(): number {
    const left = this.offset;
    this.offset = 0;
    this.v = 0;
    this.g = 0;
    this.pending = 0;
    return left;
  }
}
