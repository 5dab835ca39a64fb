// The agents' 8 by 8 pixel mascots: their two frames, eyes, colour changes
// and details, the choice of a mascot from a project path, and the rectangle
// layers one frame draws in an agent's colour (cached for the page's life).

export const MASCOT_NAMES = ["invader", "ghost", "robot", "cat", "skull", "crab", "mushroom", "rocket", "dino", "frog"] as const;
export type MascotName = (typeof MASCOT_NAMES)[number];

type Cell = [number, number];
/** A detail rectangle in cells: x, y, width, height, colour. */
type Detail = [number, number, number, number, string];
/** A colour change of some body cells: a fixed colour, or a lightening (> 0) or darkening (< 0) of the base. */
type Change = { cells: (x: number, y: number) => boolean; colour?: string; shift?: number };

interface Mascot {
  rest: string[];
  talk: string[];
  eyes: Cell[];
  talkEyes?: Cell[];
  changes?: Change[];
  restDetails?: Detail[];
  talkDetails?: Detail[];
}

const rows = (...ys: number[]) => (_x: number, y: number) => ys.includes(y);
const MUSHROOM_SPOT = "rgba(255,248,226,0.66)";

const MASCOTS: Record<MascotName, Mascot> = {
  invader: {
    rest: ["..#..#..", ".######.", "##.##.##", "########", ".######.", ".#.##.#.", "#.#..#.#", "........"],
    talk: ["..#..#..", ".######.", "##.##.##", "########", ".######.", "#.####.#", ".#....#.", "#......#"],
    eyes: [[2, 2], [5, 2]],
  },
  ghost: {
    rest: ["..####..", ".######.", "##.##.##", "########", "########", "########", "########", "#.##.##."],
    talk: ["..####..", ".######.", "#.##.###", "########", "########", "########", "########", ".##.##.#"],
    eyes: [[2, 2], [5, 2]],
    talkEyes: [[1, 2], [4, 2]],
    changes: [{ cells: rows(6, 7), shift: -0.08 }],
  },
  robot: {
    rest: ["...#....", ".######.", ".#.##.#.", ".######.", ".#....#.", ".######.", "..#..#..", "........"],
    talk: ["....#...", ".######.", ".#.##.#.", ".######.", ".##..##.", ".######.", ".#....#.", "........"],
    eyes: [[2, 2], [5, 2]],
    changes: [
      { cells: rows(0), colour: "#f0d9b1" },
      { cells: rows(2, 3), shift: 0.26 },
      { cells: rows(4), shift: -0.24 },
    ],
    restDetails: [
      [2.5, 4.25, 0.4, 0.32, "#efcf92"],
      [3.2, 4.25, 0.7, 0.32, "#82aaa2"],
    ],
  },
  cat: {
    rest: [".#....#.", ".##..##.", "########", "#.####.#", "########", "###..###", ".######.", "..#..#.."],
    talk: [".#....#.", ".##..##.", "########", "#.####.#", "########", "########", ".######.", ".#....#."],
    eyes: [[1, 3], [6, 3]],
    changes: [
      { cells: (x, y) => y === 1 && (x === 2 || x === 5), colour: "#d78f8b" },
      { cells: rows(0, 1), shift: -0.03 },
      { cells: rows(5, 6), shift: 0.07 },
    ],
    restDetails: [[3.7, 4.75, 0.28, 0.25, "#876451"]],
    talkDetails: [[3.7, 4.75, 0.28, 0.25, "#876451"]],
  },
  skull: {
    rest: [".######.", "########", "##.##.##", "########", ".##..##.", ".######.", ".#.##.#.", "........"],
    talk: [".######.", "########", "##.##.##", "########", ".##..##.", ".######.", ".#....#.", "..####.."],
    eyes: [[2, 2], [5, 2]],
  },
  crab: {
    rest: ["#......#", ".#....#.", ".######.", "##.##.##", "########", "#.####.#", "#......#", "........"],
    talk: ["#......#", "##....##", ".######.", "##.##.##", "########", ".######.", "#.#..#.#", "........"],
    eyes: [[2, 3], [5, 3]],
    changes: [{ cells: rows(0, 1), shift: 0.05 }],
  },
  mushroom: {
    rest: ["..####..", ".######.", "########", "##.##.##", "########", "...##...", "...##...", "..####.."],
    talk: ["........", "..####..", ".######.", "########", "##.##.##", "...##...", "...##...", "..####.."],
    eyes: [[2, 3], [5, 3]],
    talkEyes: [[2, 4], [5, 4]],
    changes: [{ cells: rows(5, 6, 7), colour: "#f1e3be" }],
    restDetails: [
      [3, 0.42, 0.6, 0.35, MUSHROOM_SPOT],
      [1.65, 1.4, 0.5, 0.38, MUSHROOM_SPOT],
      [5.5, 1.7, 0.35, 0.4, MUSHROOM_SPOT],
    ],
    talkDetails: [
      [3, 1.42, 0.6, 0.35, MUSHROOM_SPOT],
      [1.65, 2.4, 0.5, 0.38, MUSHROOM_SPOT],
      [5.5, 2.7, 0.35, 0.4, MUSHROOM_SPOT],
    ],
  },
  rocket: {
    rest: ["...##...", "..####..", "..#..#..", "..####..", ".######.", ".######.", "##....##", "..####.."],
    talk: ["...##...", "..####..", "..#..#..", "..####..", ".######.", ".######.", "##....##", "...##..."],
    eyes: [[3, 2], [4, 2]],
    changes: [
      { cells: rows(6, 7), colour: "#f9c081" },
      { cells: rows(5), shift: -0.25 },
    ],
  },
  dino: {
    rest: ["...#####", "...##.##", "...#####", ".#######", "########", "#####...", ".##.##..", "..#..#.."],
    talk: ["...#####", "...##.##", "...#####", ".#######", "########", "#####...", "..##.##.", "..#...#."],
    eyes: [[5, 1]],
    changes: [{ cells: (x, y) => y === 2 && x >= 5, colour: "#ece0ae" }],
  },
  frog: {
    rest: ["........", "##....##", "#.####.#", "########", "########", ".######.", "##....##", "........"],
    talk: ["##....##", "#.####.#", "########", "########", ".######.", "##....##", "#......#", "........"],
    eyes: [[1, 2], [6, 2]],
    talkEyes: [[1, 1], [6, 1]],
    // A fixed colour that is then darkened.
    changes: [{ cells: rows(4), colour: "#f5e7ad", shift: -0.03 }],
  },
};

export const isMascotName = (name: unknown): name is MascotName => typeof name === "string" && (MASCOT_NAMES as readonly string[]).includes(name);

/** The mascot's resting and talking frames, rows from the top ("#" filled); the ghost's for an unknown name. */
export function mascotFrames(name: string): { rest: readonly string[]; talk: readonly string[] } {
  const mascot = MASCOTS[isMascotName(name) ? name : "ghost"];
  return { rest: mascot.rest, talk: mascot.talk };
}

/** Unsigned 32-bit `h = h × factor + c` over the UTF-16 code units. */
export function stringHash(text: string, factor: number): number {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, factor) + text.charCodeAt(i)) >>> 0;
  return h;
}

/** The agent's chosen mascot, else the one its project path picks. */
export function mascotFor(chosen: string | null | undefined, projectPath: string): MascotName {
  if (isMascotName(chosen)) return chosen;
  return MASCOT_NAMES[stringHash(projectPath, 131) % MASCOT_NAMES.length];
}

// ---- colours, as hue, saturation and lightness ----

type Hsl = [number, number, number];
const FALLBACK: Hsl = [280, 60, 66];

export function parseColour(text: string): Hsl {
  const hsl = /^\s*hsla?\(\s*(-?[\d.]+)(?:deg)?[\s,]+([\d.]+)%[\s,]+([\d.]+)%/i.exec(text);
  if (hsl) return [Number(hsl[1]), Number(hsl[2]), Number(hsl[3])];
  const hex = /^\s*#([0-9a-f]{6})\s*$/i.exec(text);
  if (!hex) return FALLBACK;
  const n = parseInt(hex[1], 16);
  const [r, g, b] = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((v) => v / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l * 100];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return [h * 60, s * 100, l * 100];
}

const lighten = ([h, s, l]: Hsl, r: number): Hsl => [h, s, l + (100 - l) * r];
const darken = ([h, s, l]: Hsl, r: number): Hsl => [h, s, l * (1 - r)];
const shifted = (c: Hsl, r: number): Hsl => (r >= 0 ? lighten(c, r) : darken(c, -r));

export function colourText([h, s, l]: Hsl): string {
  const clamp = (v: number) => Math.round(Math.min(100, Math.max(0, v)));
  return `hsl(${Math.round(((h % 360) + 360) % 360) % 360} ${clamp(s)}% ${clamp(l)}%)`;
}

/** The pastel body colour of an agent colour. */
export const bodyBase = (colour: string): Hsl => {
  const [h, s, l] = parseColour(colour);
  return [h, s * 0.55, l + (82 - l) * 0.55];
};

// ---- layers ----

export interface MascotRect {
  x: number;
  y: number;
  width: number;
  height: number;
  fill: string;
}
export interface MascotLayers {
  body: MascotRect[];
  open: MascotRect[];
  closed: MascotRect[];
}

/** A rectangle in cells, placed in view-box units: the grid fills 12 units inside a 2-unit margin. */
const cellRect = (x: number, y: number, w: number, h: number, fill: string): MascotRect => ({ x: 2 + 1.5 * x, y: 2 + 1.5 * y, width: 1.5 * w, height: 1.5 * h, fill });

const layerCache = new Map<string, MascotLayers>();

export function mascotLayers(name: string, colour: string, talk: boolean): MascotLayers {
  const key = `${name}\u0000${colour}\u0000${talk ? 1 : 0}`;
  const cached = layerCache.get(key);
  if (cached) return cached;
  const mascot = MASCOTS[isMascotName(name) ? name : "ghost"];
  const base = bodyBase(colour);
  const frame = talk ? mascot.talk : mascot.rest;
  const filled = (x: number, y: number) => y >= 0 && x >= 0 && frame[y]?.[x] === "#";
  const cellColour = (x: number, y: number): Hsl => {
    let c = base;
    const change = mascot.changes?.find((ch) => ch.cells(x, y));
    if (change?.colour) c = parseColour(change.colour);
    if (change?.shift) c = shifted(c, change.shift);
    return lighten(c, 0.04 + (7 - y) * 0.009 + (3 - x) * 0.006);
  };
  const cells: Cell[] = [];
  for (let y = 0; y < 8; y++) for (let x = 0; x < 8; x++) if (filled(x, y)) cells.push([x, y]);

  const body: MascotRect[] = cells.map(([x, y]) => cellRect(x + 0.14, y + 0.0924, 1, 1, colourText(darken(cellColour(x, y), 0.32))));
  for (const [x, y] of cells) {
    body.push(cellRect(x, y, 1, 1, colourText(cellColour(x, y))));
    if (!filled(x, y - 1)) body.push(cellRect(x, y, 1, 0.08, "rgba(255,255,237,0.24)"));
    if (!filled(x - 1, y)) body.push(cellRect(x, y, 0.06, 1, "rgba(255,255,237,0.13)"));
  }
  for (const [x, y, w, h, fill] of (talk ? mascot.talkDetails : mascot.restDetails) ?? []) body.push(cellRect(x, y, w, h, fill));

  const rocket = mascot === MASCOTS.rocket;
  const eye = rocket ? "#243e51" : "#263331";
  const glint = rocket ? "#87c6d4" : "rgba(255,255,244,0.75)";
  const open: MascotRect[] = [];
  const closed: MascotRect[] = [];
  for (const [x, y] of (talk ? mascot.talkEyes : undefined) ?? mascot.eyes) {
    open.push(cellRect(x, y, 1, 1, eye), cellRect(x + 0.15, y + 0.15, 0.25, 0.25, glint));
    if (rocket) open.push(cellRect(x + 0.13, y + 0.69, 0.56, 0.11, "#acd9d6"));
    closed.push(cellRect(x, y, 1, 1, colourText(cellColour(x, y))), cellRect(x, y + 0.55, 1, 0.25, eye));
  }
  const layers = { body, open, closed };
  layerCache.set(key, layers);
  return layers;
}
