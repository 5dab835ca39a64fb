// Deterministic layouts of the two welcome scenes and the side-question burst stage.

export interface Twinkle {
  x: number;
  y: number;
  size: number;
  cross: boolean;
  delay: number;
  duration: number;
}
export interface ShootingStar {
  x: number;
  y: number;
  delay: number;
  duration: number;
  length: number;
  width: number;
  brightness: number;
}

export function astraTwinkles(): Twinkle[] {
  return Array.from({ length: 36 }, (_, t) => {
    const cross = t % 6 === 0;
    return {
      x: 3 + ((37 * t) % 94),
      y: 4 + ((23 * t) % 86),
      size: cross ? 9 : 1 + (t % 3),
      cross,
      delay: 0.2 + ((7 * t) % 24) * 0.12,
      duration: 2.2 + (t % 4) * 0.45,
    };
  });
}

export function astraStars(): ShootingStar[] {
  return Array.from({ length: 38 }, (_, t) => {
    const long = t % 9 === 0;
    return {
      x: 8 + ((37 * t) % 125),
      y: -12 + ((19 * t) % 48),
      delay: 0.35 + 0.12 * t,
      duration: 1.4 + (t % 5) * 0.22,
      length: long ? 190 : 45 + ((23 * t) % 95),
      width: long ? 2 : 1,
      brightness: t % 3 === 0 ? 0.95 : 0.5,
    };
  });
}

/** The small sun: 10% of the pane's width within 46–86px, at 82% across and 15% down (58–120px). */
export function astraSun(paneWidth: number, paneHeight: number): { size: number; x: number; y: number } {
  return {
    size: Math.min(86, Math.max(46, paneWidth * 0.1)),
    x: paneWidth * 0.82,
    y: Math.min(120, Math.max(58, paneHeight * 0.15)),
  };
}

export interface Mote {
  x: number;
  y: number;
  size: number;
  ring: boolean;
  delay: number;
  duration: number;
  drift: number;
}

export function opusMotes(): Mote[] {
  return Array.from({ length: 26 }, (_, t) => ({
    x: 4 + ((41 * t) % 92),
    y: 20 + ((29 * t) % 72),
    size: 2 + (t % 4),
    ring: t % 5 === 0,
    delay: 0.5 + ((11 * t) % 30) * 0.12,
    duration: 2.6 + (t % 5) * 0.4,
    drift: (t % 2 === 1 ? 1 : -1) * (6 + 3 * (t % 7)),
  }));
}

const NOTE_POSITIONS = [0.06, 0.13, 0.2, 0.28, 0.36, 0.44, 0.52, 0.6, 0.68, 0.77];
const NOTE_OFFSETS = [-3, -1, 1, 0, 2, 4, 3, 1, 2, 0];
export const STAFF_OFFSETS = [-4, -2, 0, 2, 4];

/** Height of a staff line at u (0..1) across a stage of the given height. */
export function staffY(u: number, offset: number, stageHeight: number): number {
  const wave = Math.sin(2.4 * Math.PI * u + 0.3) * Math.min(20, stageHeight * 0.08) * (1 - u);
  return (
    stageHeight * 0.42 + (stageHeight * (0.86 - 0.42)) * Math.pow(1 - u, 1.7) + wave - (offset / 2) * 11 * (1 - 0.84 * u)
  );
}

export function staffPath(offset: number, stageWidth: number, stageHeight: number, steps = 120): string {
  const points: string[] = [];
  for (let i = 0; i <= steps; i++) {
    const u = i / steps;
    points.push(`${(u * stageWidth).toFixed(1)},${staffY(u, offset, stageHeight).toFixed(1)}`);
  }
  return `M${points.join(" L")}`;
}

export interface Note {
  x: number;
  y: number;
  size: number;
  stemDown: boolean;
  delay: number;
}

export function opusNotes(stageWidth: number, stageHeight: number): Note[] {
  return NOTE_POSITIONS.map((u, k) => ({
    x: u * stageWidth,
    y: staffY(u, NOTE_OFFSETS[k], stageHeight),
    size: 12.6 * (1 - 0.84 * u),
    stemDown: NOTE_OFFSETS[k] >= 1,
    delay: 1.05 + 0.23 * k,
  }));
}

/** The opus stage: below the composer with 140px free, else up to 240px above it; without one, the lower 45%. */
export function opusStage(
  pane: { width: number; height: number },
  composer: { top: number; bottom: number } | null,
): { top: number; height: number } {
  if (!composer) return { top: pane.height * 0.55, height: pane.height * 0.45 };
  const below = pane.height - composer.bottom;
  if (below >= 140) return { top: composer.bottom, height: below };
  const height = Math.min(240, composer.top);
  return { top: composer.top - height, height };
}
