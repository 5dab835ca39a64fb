// A project's mascot glyph: the pixel mascots' frames drawn as one
// single-colour vector path each, and the mascot a text hashes to.
import { isMascotName, MASCOT_NAMES, mascotFor, mascotFrames, type MascotName } from "../mascots";

export { isMascotName, MASCOT_NAMES, type MascotName };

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
  const frames = mascotFrames(name);
  return { rest: framePath(frames.rest), talk: framePath(frames.talk) };
}

/** The mascot a text hashes to. */
export const mascotForText = (text: string): MascotName => mascotFor(undefined, text);
