// The idle arcade's two games on a grid of cells: a pac-man in a random maze
// with chasers and a snake in an open field, each a world that moves one
// step at a time, steered by the keyboard or, in the demo, by itself.

export type GameId = "pacman" | "snake";
export type Difficulty = "low" | "mid" | "hard";
export type Dir = "up" | "down" | "left" | "right";

export interface GameInfo {
  id: GameId;
  label: string;
  playLabel: string;
  /** How strongly the game shows while nobody plays it. */
  idleDim: number;
  lives: boolean;
}

export const GAMES: readonly GameInfo[] = [
  { id: "pacman", label: "pac-man", playLabel: "Pac-man. Arrow keys or WASD to move. Escape to release.", idleDim: 0.2, lives: true },
  { id: "snake", label: "snake", playLabel: "Snake. Arrow keys or WASD to move. Escape to release.", idleDim: 0.65, lives: false },
];

export const DIFFICULTIES: readonly Difficulty[] = ["low", "mid", "hard"];
export const STEP_MS: Record<Difficulty, number> = { low: 250, mid: 185, hard: 135 };
export const START_LIVES = 3;

export const EAT_TEXTS = [
  "HELLO THERE!", "GENERAL KENOBI", "NOM NOM NOM", "MINE!", "DIBS", "SNACK TIME", "IS THIS EDIBLE?", "OOH, SHINY", "FREE REAL ESTATE",
  "ACQUIRING TARGET", "BRB, EATING", "404: FOOD FOUND", "TASTES LIKE TABS", "NEEDS MORE SALT", "NO TRADEMARKS HARMED", "SHIP IT", "YOINK",
  "RESOLVING DEPENDENCY", "CACHE MISS, SNACK HIT",
];
export const CATCH_TEXTS = ["GOTCHA", "SORRY, LITTLE GUY", "REVERSE UNO", "WHO'S CHASING NOW", "RESPAWN LATER", "TASTES LIKE PIXELS", "THAT'S ONE"];
export const CAUGHT_TEXTS = ["TAG, YOU'RE IT", "OUR TURN", "SNACK ACQUIRED", "MERGE CONFLICT", "SKILL ISSUE", "GOT ONE", "NOM"];

export type Rand = () => number;

export interface Point {
  x: number;
  y: number;
}

export interface Chaser extends Point {
  dir: Dir;
  home: Point;
}

export interface Bubble extends Point {
  text: string;
  /** The step after which it goes. */
  until: number;
}

/** A pickup: a pac-man power pellet, or the snake's food, which covers a square of `size` cells. */
export interface Pickup extends Point {
  size: number;
  /** Which sprite draws it. */
  sprite: number;
}

export interface World {
  game: GameId;
  cols: number;
  rows: number;
  /** 1 where a wall stands (pac-man only). */
  walls: Uint8Array;
  /** 1 where a dot waits (pac-man only). */
  dots: Uint8Array;
  dotsLeft: number;
  player: Point & { dir: Dir; want: Dir | null };
  start: Point;
  /** The snake's cells, head first. */
  body: Point[];
  chasers: Chaser[];
  pickups: Pickup[];
  /** Steps left in which the chasers flee and can be caught. */
  frightened: number;
  score: number;
  lives: number;
  over: boolean;
  steps: number;
  bubble: Bubble | null;
}

const DELTA: Record<Dir, Point> = { up: { x: 0, y: -1 }, down: { x: 0, y: 1 }, left: { x: -1, y: 0 }, right: { x: 1, y: 0 } };
const DIRS: readonly Dir[] = ["up", "right", "down", "left"];
const REVERSE: Record<Dir, Dir> = { up: "down", down: "up", left: "right", right: "left" };
const BUBBLE_STEPS = 9;
const FRIGHT_STEPS = 32;
const SNAKE_START = 4;
/** Sprites the snake's food is drawn with (the view maps them to mascots). */
export const FOOD_SPRITES = 10;
export const FOOD_SIZE = 8;

const pick = <T>(list: readonly T[], rand: Rand): T => list[Math.floor(rand() * list.length) % list.length];

/** The middle row, an odd one, that holds the wrap-around corridor. */
export const middleRow = (rows: number) => {
  const m = Math.floor(rows / 2);
  return m % 2 === 1 ? m : Math.max(1, m - 1);
};

/**
 * A maze for the grid: recursive backtracking over the odd cells, then extra
 * openings so it has loops, then the middle row opened across the grid so
 * that one leaves on one side and comes back on the other.
 */
export function pacmanMaze(cols: number, rows: number, rand: Rand): Uint8Array {
  const walls = new Uint8Array(cols * rows).fill(1);
  const at = (x: number, y: number) => y * cols + x;
  const inside = (x: number, y: number) => x >= 1 && y >= 1 && x <= cols - 2 && y <= rows - 2;
  if (cols < 3 || rows < 3) return walls;
  const stack: Point[] = [{ x: 1, y: 1 }];
  walls[at(1, 1)] = 0;
  while (stack.length) {
    const here = stack[stack.length - 1];
    const next = DIRS.map((d) => ({ x: here.x + DELTA[d].x * 2, y: here.y + DELTA[d].y * 2 })).filter((p) => inside(p.x, p.y) && walls[at(p.x, p.y)] === 1);
    if (!next.length) {
      stack.pop();
      continue;
    }
    const to = pick(next, rand);
    walls[at((here.x + to.x) / 2, (here.y + to.y) / 2)] = 0;
    walls[at(to.x, to.y)] = 0;
    stack.push(to);
  }
  // Extra openings: a wall between two open cells in a line goes now and then.
  for (let y = 1; y <= rows - 2; y++) {
    for (let x = 1; x <= cols - 2; x++) {
      if (walls[at(x, y)] !== 1 || rand() > 0.12) continue;
      const across = (walls[at(x - 1, y)] === 0 && walls[at(x + 1, y)] === 0) || (walls[at(x, y - 1)] === 0 && walls[at(x, y + 1)] === 0);
      if (across) walls[at(x, y)] = 0;
    }
  }
  const mid = middleRow(rows);
  for (let x = 0; x < cols; x++) walls[at(x, mid)] = 0;
  return walls;
}

function openCells(world: World): Point[] {
  const out: Point[] = [];
  for (let y = 0; y < world.rows; y++) for (let x = 0; x < world.cols; x++) if (!world.walls[y * world.cols + x]) out.push({ x, y });
  return out;
}

/** A fresh world of `game` for a grid of `cols` by `rows` cells. */
export function newWorld(game: GameId, cols: number, rows: number, rand: Rand, score = 0): World {
  const world: World = {
    game,
    cols,
    rows,
    walls: new Uint8Array(cols * rows),
    dots: new Uint8Array(cols * rows),
    dotsLeft: 0,
    player: { x: 0, y: 0, dir: "right", want: null },
    start: { x: 0, y: 0 },
    body: [],
    chasers: [],
    pickups: [],
    frightened: 0,
    score,
    lives: START_LIVES,
    over: false,
    steps: 0,
    bubble: null,
  };
  if (game === "pacman") {
    world.walls = pacmanMaze(cols, rows, rand);
    const open = openCells(world);
    world.start = { x: 1, y: middleRow(rows) };
    world.player = { ...world.start, dir: "right", want: null };
    for (const p of open) {
      if ((p.x + p.y) % 2 === 0) {
        world.dots[p.y * cols + p.x] = 1;
        world.dotsLeft++;
      }
    }
    const far = open.filter((p) => Math.abs(p.x - world.start.x) + Math.abs(p.y - world.start.y) > Math.min(cols, rows) / 2);
    const homes = far.length ? far : open;
    for (let i = 0; i < 3 && homes.length; i++) {
      const home = pick(homes, rand);
      world.chasers.push({ ...home, dir: pick(DIRS, rand), home });
    }
    for (let i = 0; i < 4 && open.length; i++) world.pickups.push({ ...pick(open, rand), size: 1, sprite: i % FOOD_SPRITES });
  } else {
    const y = Math.floor(rows / 2);
    const x = Math.floor(cols / 3);
    world.body = Array.from({ length: SNAKE_START }, (_, i) => ({ x: x - i, y }));
    world.player = { x, y, dir: "right", want: null };
    world.start = { x, y };
    placeFood(world, rand);
  }
  return world;
}

const wrap = (v: number, n: number) => ((v % n) + n) % n;

function moved(world: World, p: Point, dir: Dir): Point {
  const d = DELTA[dir];
  return { x: wrap(p.x + d.x, world.cols), y: wrap(p.y + d.y, world.rows) };
}

const wallAt = (world: World, p: Point) => world.game === "pacman" && world.walls[p.y * world.cols + p.x] === 1;
const same = (a: Point, b: Point) => a.x === b.x && a.y === b.y;
const inPickup = (p: Point, k: Pickup) => p.x >= k.x && p.y >= k.y && p.x < k.x + k.size && p.y < k.y + k.size;

function say(world: World, texts: readonly string[], at: Point, rand: Rand): void {
  world.bubble = { text: pick(texts, rand), x: at.x, y: at.y, until: world.steps + BUBBLE_STEPS };
}

/** The first step of a shortest way from `from` to a cell `goal` accepts, avoiding `blocked`; null when none. */
function firstStep(world: World, from: Point, goal: (p: Point) => boolean, blocked: (p: Point) => boolean): Dir | null {
  const seen = new Uint8Array(world.cols * world.rows);
  const queue: { p: Point; first: Dir }[] = [];
  seen[from.y * world.cols + from.x] = 1;
  for (const d of DIRS) {
    const p = moved(world, from, d);
    if (wallAt(world, p) || blocked(p) || seen[p.y * world.cols + p.x]) continue;
    seen[p.y * world.cols + p.x] = 1;
    queue.push({ p, first: d });
  }
  for (let i = 0; i < queue.length; i++) {
    const { p, first } = queue[i];
    if (goal(p)) return first;
    for (const d of DIRS) {
      const q = moved(world, p, d);
      if (wallAt(world, q) || blocked(q) || seen[q.y * world.cols + q.x]) continue;
      seen[q.y * world.cols + q.x] = 1;
      queue.push({ p: q, first });
    }
  }
  return null;
}

function placeFood(world: World, rand: Rand): void {
  const size = Math.min(FOOD_SIZE, Math.max(1, Math.min(world.cols, world.rows) - 2));
  for (let tries = 0; tries < 50; tries++) {
    const food = { x: Math.floor(rand() * Math.max(1, world.cols - size)), y: Math.floor(rand() * Math.max(1, world.rows - size)), size, sprite: Math.floor(rand() * FOOD_SPRITES) };
    if (!world.body.some((b) => inPickup(b, food))) {
      world.pickups = [food];
      return;
    }
  }
  world.pickups = [];
}

/** Moves the world one step: `input` steers the player; null lets it play itself. */
export function step(world: World, rand: Rand, input: Dir | null | undefined): void {
  if (world.over) return;
  world.steps++;
  if (world.bubble && world.steps > world.bubble.until) world.bubble = null;
  if (world.game === "pacman") stepPacman(world, rand, input);
  else stepSnake(world, rand, input);
}

function steer(world: World, input: Dir | null | undefined, auto: () => Dir | null): void {
  const p = world.player;
  if (input !== null && input !== undefined) p.want = input;
  const want = input === null ? auto() : p.want;
  if (want && !wallAt(world, moved(world, p, want)) && !(world.game === "snake" && want === REVERSE[p.dir])) p.dir = want;
}

function stepPacman(world: World, rand: Rand, input: Dir | null | undefined): void {
  const p = world.player;
  const danger = (q: Point) => world.frightened === 0 && world.chasers.some((c) => Math.abs(c.x - q.x) + Math.abs(c.y - q.y) <= 1);
  steer(world, input, () => firstStep(world, p, (q) => world.dots[q.y * world.cols + q.x] === 1 || world.pickups.some((k) => same(k, q)), danger) ?? pick(DIRS, rand));
  const next = moved(world, p, p.dir);
  if (!wallAt(world, next)) Object.assign(p, next);
  eatPacman(world, rand);
  if (world.frightened > 0) world.frightened--;
  // The chasers move on three steps of four, so the player can get away.
  if (world.steps % 4 !== 0) for (const c of world.chasers) moveChaser(world, c, rand);
  meetChasers(world, rand);
  if (world.dotsLeft === 0 && !world.pickups.length) Object.assign(world, { ...newWorld("pacman", world.cols, world.rows, rand, world.score), lives: world.lives, steps: world.steps });
}

function eatPacman(world: World, rand: Rand): void {
  const p = world.player;
  const i = p.y * world.cols + p.x;
  if (world.dots[i]) {
    world.dots[i] = 0;
    world.dotsLeft--;
    world.score += 1;
  }
  const k = world.pickups.findIndex((x) => same(x, p));
  if (k >= 0) {
    world.pickups.splice(k, 1);
    world.score += 10;
    world.frightened = FRIGHT_STEPS;
    say(world, EAT_TEXTS, p, rand);
  }
}

function moveChaser(world: World, c: Chaser, rand: Rand): void {
  const options = DIRS.filter((d) => d !== REVERSE[c.dir] && !wallAt(world, moved(world, c, d)));
  const choices = options.length ? options : [REVERSE[c.dir]];
  const dist = (d: Dir) => {
    const q = moved(world, c, d);
    return Math.abs(q.x - world.player.x) + Math.abs(q.y - world.player.y);
  };
  let dir = pick(choices, rand);
  if (rand() < 0.6) dir = choices.reduce((a, b) => ((world.frightened > 0 ? dist(b) > dist(a) : dist(b) < dist(a)) ? b : a));
  c.dir = dir;
  Object.assign(c, moved(world, c, dir));
}

function meetChasers(world: World, rand: Rand): void {
  const p = world.player;
  for (const c of world.chasers) {
    if (!same(c, p)) continue;
    if (world.frightened > 0) {
      world.score += 50;
      say(world, CATCH_TEXTS, p, rand);
      Object.assign(c, c.home);
      continue;
    }
    say(world, CAUGHT_TEXTS, p, rand);
    world.lives--;
    if (world.lives <= 0) {
      world.lives = 0;
      world.over = true;
      return;
    }
    Object.assign(p, world.start, { dir: "right" as Dir, want: null });
    for (const x of world.chasers) Object.assign(x, x.home);
    return;
  }
}

function stepSnake(world: World, rand: Rand, input: Dir | null | undefined): void {
  const p = world.player;
  const body = world.body;
  // The tail moves on this step, so its cell is free.
  const taken = new Set(body.slice(0, -1).map((b) => b.y * world.cols + b.x));
  const occupied = (q: Point) => taken.has(q.y * world.cols + q.x);
  steer(world, input, () => firstStep(world, p, (q) => world.pickups.some((k) => inPickup(q, k)), occupied) ?? DIRS.find((d) => d !== REVERSE[p.dir] && !occupied(moved(world, p, d))) ?? p.dir);
  const head = moved(world, p, p.dir);
  if (occupied(head)) {
    say(world, CAUGHT_TEXTS, head, rand);
    const bubble = world.bubble;
    Object.assign(world, { ...newWorld("snake", world.cols, world.rows, rand), steps: world.steps, bubble });
    return;
  }
  body.unshift(head);
  Object.assign(p, head);
  const food = world.pickups.find((k) => inPickup(head, k));
  if (food) {
    world.score += 10;
    say(world, EAT_TEXTS, head, rand);
    // The snake grows by three cells per meal.
    for (let i = 0; i < 2; i++) body.push({ ...body[body.length - 1] });
    placeFood(world, rand);
  } else body.pop();
}

/** The direction a key names (arrows and W, A, S, D), or null. */
export function keyDir(key: string): Dir | null {
  switch (key) {
    case "ArrowUp":
    case "w":
    case "W":
      return "up";
    case "ArrowDown":
    case "s":
    case "S":
      return "down";
    case "ArrowLeft":
    case "a":
    case "A":
      return "left";
    case "ArrowRight":
    case "d":
    case "D":
      return "right";
    default:
      return null;
  }
}

/** A small seeded generator, so a world can be replayed. */
export function seededRand(seed: number): Rand {
  let s = seed >>> 0 || 1;
  return () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}
