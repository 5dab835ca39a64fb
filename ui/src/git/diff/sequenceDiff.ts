// The shortest edit between two sequences of line codes: the common start and
// end are cut, lines that occur on one side only are changes before any search
// (they can never match), and Myers' search for the middle snake splits what
// is left, in linear space. Past the deadline a remaining part is one change.

/** A change in line indices: [fromA, toA) of the first sequence became [fromB, toB) of the second. */
export interface LineRange {
  fromA: number;
  toA: number;
  fromB: number;
  toB: number;
}

/**
 * The changes that turn `a` into `b`, in order and never touching each other;
 * minimal unless the time ran out. Codes are small non-negative integers (one
 * per distinct line), below `codeCount`.
 */
export function diffLineCodes(a: Int32Array, b: Int32Array, codeCount: number, deadline = Infinity): LineRange[] {
  let start = 0;
  let endA = a.length;
  let endB = b.length;
  while (start < endA && start < endB && a[start] === b[start]) start++;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  const changedA = new Uint8Array(a.length);
  const changedB = new Uint8Array(b.length);
  // A line whose code the other side lacks is changed; the search sees only the rest.
  const inA = new Uint8Array(codeCount);
  const inB = new Uint8Array(codeCount);
  for (let i = start; i < endA; i++) inA[a[i]] = 1;
  for (let j = start; j < endB; j++) inB[b[j]] = 1;
  const keptA = keep(a, start, endA, inB, changedA);
  const keptB = keep(b, start, endB, inA, changedB);
  const search = new Search(keptA.codes, keptB.codes, deadline);
  search.compare(0, keptA.codes.length, 0, keptB.codes.length);
  for (let i = 0; i < keptA.codes.length; i++) if (search.changedA[i]) changedA[keptA.at[i]] = 1;
  for (let j = 0; j < keptB.codes.length; j++) if (search.changedB[j]) changedB[keptB.at[j]] = 1;
  return ranges(changedA, changedB);
}

/** The codes of [from, to) that the other side has, with their indices; the others are marked changed. */
function keep(seq: Int32Array, from: number, to: number, other: Uint8Array, changed: Uint8Array): { codes: Int32Array; at: Int32Array } {
  let n = 0;
  for (let i = from; i < to; i++) if (other[seq[i]]) n++;
  const codes = new Int32Array(n);
  const at = new Int32Array(n);
  for (let i = from, k = 0; i < to; i++) {
    if (other[seq[i]]) {
      codes[k] = seq[i];
      at[k++] = i;
    } else changed[i] = 1;
  }
  return { codes, at };
}

/** Unchanged lines pair up in order, so the changes are the runs of changed lines between them. */
function ranges(changedA: Uint8Array, changedB: Uint8Array): LineRange[] {
  const out: LineRange[] = [];
  let i = 0;
  let j = 0;
  while (i < changedA.length || j < changedB.length) {
    if (i < changedA.length && j < changedB.length && !changedA[i] && !changedB[j]) {
      i++;
      j++;
      continue;
    }
    const fromA = i;
    const fromB = j;
    while (i < changedA.length && changedA[i]) i++;
    while (j < changedB.length && changedB[j]) j++;
    out.push({ fromA, toA: i, fromB, toB: j });
  }
  return out;
}

class Search {
  readonly changedA: Uint8Array;
  readonly changedB: Uint8Array;

  constructor(
    private readonly a: Int32Array,
    private readonly b: Int32Array,
    private readonly deadline: number,
  ) {
    this.changedA = new Uint8Array(a.length);
    this.changedB = new Uint8Array(b.length);
  }

  compare(aLo: number, aHi: number, bLo: number, bHi: number): void {
    const { a, b } = this;
    while (aLo < aHi && bLo < bHi && a[aLo] === b[bLo]) {
      aLo++;
      bLo++;
    }
    while (aLo < aHi && bLo < bHi && a[aHi - 1] === b[bHi - 1]) {
      aHi--;
      bHi--;
    }
    if (aLo === aHi || bLo === bHi || Date.now() > this.deadline) {
      this.changedA.fill(1, aLo, aHi);
      this.changedB.fill(1, bLo, bHi);
      return;
    }
    const split = this.middleSnake(aLo, aHi, bLo, bHi);
    if (!split) {
      this.changedA.fill(1, aLo, aHi);
      this.changedB.fill(1, bLo, bHi);
      return;
    }
    this.compare(aLo, split[0], bLo, split[1]);
    this.compare(split[0], aHi, split[1], bHi);
  }

  /**
   * Where a shortest edit of a[aLo, aHi) into b[bLo, bHi) crosses its middle,
   * searched from both ends at once; null when the deadline passed first.
   */
  private middleSnake(aLo: number, aHi: number, bLo: number, bHi: number): [number, number] | null {
    const { a, b } = this;
    const n = aHi - aLo;
    const m = bHi - bLo;
    const maxD = (n + m + 1) >> 1;
    const offset = maxD;
    const size = 2 * maxD + 2;
    const forward = new Int32Array(size).fill(-1);
    const backward = new Int32Array(size).fill(-1);
    forward[offset + 1] = 0;
    backward[offset + 1] = 0;
    const delta = n - m;
    const front = (delta & 1) !== 0;
    let k1start = 0;
    let k1end = 0;
    let k2start = 0;
    let k2end = 0;
    for (let d = 0; d < maxD; d++) {
      if ((d & 63) === 63 && Date.now() > this.deadline) return null;
      for (let k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        const i1 = offset + k1;
        let x1 = k1 === -d || (k1 !== d && forward[i1 - 1] < forward[i1 + 1]) ? forward[i1 + 1] : forward[i1 - 1] + 1;
        let y1 = x1 - k1;
        while (x1 < n && y1 < m && a[aLo + x1] === b[bLo + y1]) {
          x1++;
          y1++;
        }
        forward[i1] = x1;
        if (x1 > n) k1end += 2;
        else if (y1 > m) k1start += 2;
        else if (front) {
          const i2 = offset + delta - k1;
          if (i2 >= 0 && i2 < size && backward[i2] !== -1 && x1 >= n - backward[i2]) return [aLo + x1, bLo + y1];
        }
      }
      for (let k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        const i2 = offset + k2;
        let x2 = k2 === -d || (k2 !== d && backward[i2 - 1] < backward[i2 + 1]) ? backward[i2 + 1] : backward[i2 - 1] + 1;
        let y2 = x2 - k2;
        while (x2 < n && y2 < m && a[aHi - x2 - 1] === b[bHi - y2 - 1]) {
          x2++;
          y2++;
        }
        backward[i2] = x2;
        if (x2 > n) k2end += 2;
        else if (y2 > m) k2start += 2;
        else if (!front) {
          const i1 = offset + delta - k2;
          if (i1 >= 0 && i1 < size && forward[i1] !== -1) {
            const x1 = forward[i1];
            const y1 = offset + x1 - i1;
            if (x1 >= n - x2) return [aLo + x1, bLo + y1];
          }
        }
      }
    }
    return null;
  }
}
