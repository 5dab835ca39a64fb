import { CATCH_TEXTS, CAUGHT_TEXTS, EAT_TEXTS, keyDir, middleRow, newWorld, pacmanMaze, seededRand, step, type World } from "./games";

/** The open cells reachable from (x, y), moving through the wrap-around corridor too. */
function reachable(walls: Uint8Array, cols: number, rows: number, x: number, y: number): number {
  const seen = new Set<number>([y * cols + x]);
  const queue = [[x, y]];
  while (queue.length) {
    const [cx, cy] = queue.pop()!;
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      const nx = (cx + dx + cols) % cols;
      const ny = cy + dy;
      if (ny < 0 || ny >= rows || walls[ny * cols + nx] || seen.has(ny * cols + nx)) continue;
      seen.add(ny * cols + nx);
      queue.push([nx, ny]);
    }
  }
  return seen.size;
}

describe("the pac-man maze", () => {
  it.each([[41, 27], [120, 27], [9, 9]])("of %i by %i opens every odd cell, one connected maze with a corridor across the middle", (cols, rows) => {
    for (const seed of [1, 2, 3]) {
      const walls = pacmanMaze(cols, rows, seededRand(seed));
      for (let y = 1; y < rows - 1; y += 2) for (let x = 1; x < cols - 1; x += 2) expect(walls[y * cols + x]).toBe(0);
      const mid = middleRow(rows);
      expect([...walls.slice(mid * cols, mid * cols + cols)].every((w) => w === 0)).toBe(true);
      const open = walls.reduce((n, w) => n + (w ? 0 : 1), 0);
      expect(reachable(walls, cols, rows, 1, 1)).toBe(open);
    }
  });

  it("differs from run to run", () => {
    expect(pacmanMaze(41, 27, seededRand(1))).not.toEqual(pacmanMaze(41, 27, seededRand(2)));
  });
});

/** Plays the demo for `steps` steps, collecting what the speech bubbles said. */
function play(world: World, steps: number, seed: number): string[] {
  const rand = seededRand(seed);
  const said: string[] = [];
  for (let i = 0; i < steps && !world.over; i++) {
    const before = world.bubble;
    step(world, rand, null);
    if (world.bubble && world.bubble !== before) said.push(world.bubble.text);
  }
  return said;
}

describe("the games", () => {
  it("pac-man eats, catches and is caught, saying so, until its three lives are gone", () => {
    const world = newWorld("pacman", 41, 27, seededRand(7));
    expect(world.lives).toBe(3);
    const said = play(world, 20_000, 7);
    expect(world.score).toBeGreaterThan(0);
    expect(said.some((t) => EAT_TEXTS.includes(t))).toBe(true);
    expect(said.every((t) => [...EAT_TEXTS, ...CATCH_TEXTS, ...CAUGHT_TEXTS].includes(t))).toBe(true);
    if (world.over) {
      expect(world.lives).toBe(0);
      expect(said.filter((t) => CAUGHT_TEXTS.includes(t))).toHaveLength(3);
    }
  });

  it("the snake grows by eating and never runs into itself while it plays alone", () => {
    const world = newWorld("snake", 60, 27, seededRand(3));
    const start = world.body.length;
    const said = play(world, 600, 3);
    expect(world.body.length).toBeGreaterThan(start);
    expect(said.filter((t) => CAUGHT_TEXTS.includes(t))).toEqual([]);
  });

  it("a steered snake keeps its way until told otherwise and cannot turn back on itself", () => {
    const world = newWorld("snake", 30, 20, seededRand(1));
    const rand = seededRand(1);
    const { x, y } = world.player;
    step(world, rand, "up");
    step(world, rand, undefined);
    expect(world.player).toMatchObject({ x, y: y - 2, dir: "up" });
    step(world, rand, "down");
    expect(world.player).toMatchObject({ x, y: y - 3, dir: "up" });
  });

  it.each([
    ["ArrowUp", "up"], ["w", "up"], ["S", "down"], ["ArrowLeft", "left"], ["d", "right"], ["Enter", null],
  ])("the key %s steers %s", (key, dir) => {
    expect(keyDir(key)).toBe(dir);
  });
});
