// The pixel mascots: ten 8 x 8 figures with a resting and a talking frame,
// drawn as one vector path each, and the mascot a text hashes to.

export const MASCOT_NAMES = ["invader", "ghost", "robot", "cat", "skull", "crab", "mushroom", "rocket", "dino", "frog"] as const;
export type MascotName = (typeof MASCOT_NAMES)[number];

type Frame = readonly string[];

const FRAMES: Record<MascotName, { rest: Frame; talk: Frame }> = {
  invader: {
    rest: ["..#..#..", "...##...", "..####..", ".##.##.#", "########", "#.####.#", "#.#..#.#", "...##..."],
    talk: ["..#..#..", "#..##..#", "#.####.#", "###.##.#", "########", "..####..", ".#....#.", "#......#"],
  },
  ghost: {
    rest: ["..####..", ".######.", "##.##.##", "########", "########", "########", "########", "#.##.##."],
    talk: ["..####..", ".######.", "##.##.##", "########", "###..###", "########", "########", ".##.##.#"],
  },
  robot: {
    rest: ["...##...", ".######.", ".#.##.#.", ".######.", "..####..", "########", "#.####.#", ".##..##."],
    talk: ["...##...", ".######.", ".#.##.#.", ".######.", "..#..#..", "########", "#.####.#", ".##..##."],
  },
  cat: {
    rest: ["#......#", "##....##", "########", "#.####.#", "########", ".######.", ".##..##.", ".#....#."],
    talk: ["#......#", "##....##", "########", "#.####.#", "###..###", ".######.", ".##..##.", ".#....#."],
  },
  skull: {
    rest: [".######.", "########", "#..##..#", "#..##..#", "########", "..####..", "..#.#.#.", "..#####."],
    talk: [".######.", "########", "#..##..#", "#..##..#", "########", "..#..#..", "..####..", "..#.#.#."],
  },
  crab: {
    rest: ["#......#", "##....##", ".######.", "##.##.##", "########", ".######.", "#.#..#.#", "#......#"],
    talk: [".#....#.", "##....##", ".######.", "##.##.##", "########", ".######.", ".#....#.", "#.#..#.#"],
  },
  mushroom: {
    rest: ["..####..", ".##..##.", "###..###", "########", ".#.##.#.", "..####..", "..#..#..", "..####.."],
    talk: ["..####..", ".##..##.", "###..###", "########", ".#.##.#.", "..#..#..", "..####..", "..####.."],
  },
  rocket: {
    rest: ["...##...", "..####..", "..#..#..", "..####..", "..####..", ".######.", "##.##.##", "...##..."],
    talk: ["...##...", "..####..", "..#..#..", "..####..", "..####..", ".######.", "##.##.##", "..#..#.."],
  },
  dino: {
    rest: ["....####", "....#.##", "....####", "#..###..", "#######.", ".######.", "..#..#..", "..##.##."],
    talk: ["....####", "....#.##", "....###.", "#..####.", "#######.", ".######.", "..#..#..", "..##.##."],
  },
  frog: {
    rest: [".##..##.", "#.####.#", "########", "########", "#......#", ".######.", "##....##", "#......#"],
    talk: [".##..##.", "#.####.#", "########", "###..###", "#.#..#.#", ".######.", "##....##", "#......#"],
  },
};

export const isMascotName = (value: unknown): value is MascotName => typeof value === "string" && (MASCOT_NAMES as readonly string[]).includes(value);

/** One path of "M{x} {y}h{n}v1h-{n}z" segments, one per run of filled cells. */
export function framePath(rows: readonly string[]): string {
  let d = "";
  rows.forEach((row, y) => {
    let x = 0;
    while (x < row.length) {
      if (row[x] !== "#") {
        x += 1;
        continue;
      }
      let n = 0;
      while (row[x + n] === "#") n += 1;
      d += `M${x} ${y}h${n}v1h-${n}z`;
      x += n;
    }
  });
  return d;
}

export function mascotPaths(name: MascotName): { rest: string; talk: string } {
  const frames = FRAMES[name];
  return { rest: framePath(frames.rest), talk: framePath(frames.talk) };
}

/** The mascot a text hashes to: h = h * 131 + code unit, unsigned 32-bit. */
export function mascotForText(text: string): MascotName {
  let h = 0;
  for (let i = 0; i < text.length; i += 1) h = (Math.imul(h, 131) + text.charCodeAt(i)) >>> 0;
  return MASCOT_NAMES[h % MASCOT_NAMES.length];
}
