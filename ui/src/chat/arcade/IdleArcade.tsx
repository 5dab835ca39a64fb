// The idle arcade of an empty chat: a strip at the top of the pane where a
// game plays itself, changing every 16 seconds unless the pointer rests on
// it. A click starts play: the strip covers the pane, takes the keyboard and
// the wheel, and shows the score, the lives and the difficulty until Escape.

import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { prefersReducedMotion } from "../../lib/appearance";
import { MASCOT_NAMES, mascotFor, mascotFrames } from "../../mascots";
import { DIFFICULTIES, FOOD_SIZE, GAMES, STEP_MS, keyDir, newWorld, step, type Difficulty, type Dir, type GameId, type World } from "./games";

export const CELL = 6;
export const GAP = 1;
const PITCH = CELL + GAP;
const DEMO_STEP_MS = STEP_MS.mid;
export const ROTATE_MS = 16_000;
const FALLBACK_TEXT = "235, 238, 241";
const FALLBACK_BACK = "20, 22, 25";

/** "r, g, b" of a computed colour, or the fallback when it is not an opaque rgb colour. */
function rgbOf(colour: string, fallback: string): string {
  const m = /^rgba?\(\s*(\d+)[,\s]+(\d+)[,\s]+(\d+)(?:[,\s/]+([\d.]+))?\s*\)$/.exec(colour.trim());
  if (!m || (m[4] !== undefined && Number(m[4]) === 0)) return fallback;
  return `${m[1]}, ${m[2]}, ${m[3]}`;
}

function themeColours(el: Element): { text: string; back: string } {
  const style = getComputedStyle(el);
  let back = "";
  for (let at: Element | null = el; at && !back; at = at.parentElement) {
    const b = getComputedStyle(at).backgroundColor;
    if (rgbOf(b, "") !== "") back = b;
  }
  return { text: rgbOf(style.color, FALLBACK_TEXT), back: rgbOf(back, FALLBACK_BACK) };
}

function draw(ctx: CanvasRenderingContext2D, world: World, colours: { text: string; back: string }, dim: number, mascot: string): void {
  const { cols, rows } = world;
  const w = ctx.canvas.width;
  const h = ctx.canvas.height;
  ctx.fillStyle = `rgb(${colours.back})`;
  ctx.fillRect(0, 0, w, h);
  const cell = (x: number, y: number, alpha: number) => {
    ctx.fillStyle = `rgba(${colours.text}, ${alpha * dim})`;
    ctx.fillRect(x * PITCH, y * PITCH, CELL, CELL);
  };
  // The grid in three passes of one colour each (walls, floor, dots): the
  // cells do not overlap, so the picture is the same as cell by cell, and a
  // colour is parsed three times rather than once per cell.
  const n = cols * rows;
  const pass = (alpha: number, take: (i: number) => boolean, inset: number) => {
    ctx.fillStyle = `rgba(${colours.text}, ${alpha * dim})`;
    for (let i = 0; i < n; i++)
      if (take(i)) ctx.fillRect((i % cols) * PITCH + inset, Math.floor(i / cols) * PITCH + inset, CELL - 2 * inset, CELL - 2 * inset);
  };
  pass(0.26, (i) => world.walls[i] !== 0, 0);
  pass(0.03, (i) => world.walls[i] === 0, 0);
  // A dot is a small square in the middle of its cell, so the corridors read as corridors.
  pass(0.75, (i) => world.dots[i] !== 0, 2);
  const sprite = (frame: readonly string[], x0: number, y0: number, alpha: number) => {
    frame.forEach((row, y) => [...row].forEach((c, x) => c === "#" && cell(x0 + x, y0 + y, alpha)));
  };
  for (const k of world.pickups) {
    if (k.size >= FOOD_SIZE) sprite(mascotFrames(k.sprite === 0 ? mascot : MASCOT_NAMES[k.sprite % MASCOT_NAMES.length]).rest, k.x, k.y, 0.95);
    else for (const [dx, dy] of [[0, 0], [1, 0], [-1, 0], [0, 1], [0, -1]]) cell(k.x + dx, k.y + dy, world.steps % 4 < 2 ? 1 : 0.7);
  }
  for (const c of world.chasers) cell(c.x, c.y, world.frightened > 0 ? (world.steps % 2 ? 0.45 : 0.25) : 0.85);
  for (const b of world.body) cell(b.x, b.y, 0.8);
  cell(world.player.x, world.player.y, 1);
  if (world.bubble) {
    ctx.font = "bold 9px ui-monospace, monospace";
    const text = world.bubble.text;
    const tw = ctx.measureText(text).width + 8;
    const bx = Math.max(2, Math.min(w - tw - 2, world.bubble.x * PITCH - tw / 2));
    const by = Math.max(2, world.bubble.y * PITCH - 20);
    ctx.fillStyle = `rgba(${colours.text}, ${Math.max(0.85, dim)})`;
    ctx.fillRect(bx, by, tw, 14);
    ctx.fillStyle = `rgb(${colours.back})`;
    ctx.fillText(text, bx + 4, by + 10);
  }
}

/** The cells that fit the canvas as laid out, at least 9 by 9. */
const gridSize = (el: HTMLElement): [number, number] => [Math.max(9, Math.floor((el.clientWidth + GAP) / PITCH)), Math.max(9, Math.floor((el.clientHeight + GAP) / PITCH))];

export interface IdleArcadeProps {
  /** The project folder, whose mascot the food is drawn as. */
  cwd: string | undefined;
}

export function IdleArcade({ cwd }: IdleArcadeProps) {
  const root = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [gameIndex, setGameIndex] = useState(0);
  // While playing, the pane body the game covers (composer included); null in the demo.
  const [cover, setCover] = useState<HTMLElement | null>(null);
  const playing = cover !== null;
  const anchor = useRef<HTMLDivElement>(null);
  const setPlaying = useCallback((on: boolean) => setCover(on ? (anchor.current?.closest<HTMLElement>("[data-chat-slot]") ?? anchor.current?.parentElement ?? null) : null), []);
  const [difficulty, setDifficulty] = useState<Difficulty>("mid");
  const [hud, setHud] = useState({ score: 0, lives: 3, over: false });
  const hovered = useRef(false);
  const world = useRef<World | null>(null);
  // The key pressed since the last step; undefined once a step took it.
  const input = useRef<Dir | undefined>(undefined);
  // Shows a new world at once (the frame loop sets it while it runs).
  const redraw = useRef<(() => void) | null>(null);
  const game = GAMES[gameIndex];
  const mascot = mascotFor(null, cwd ?? "");

  const fresh = useCallback((id: GameId) => {
    const el = canvas.current;
    if (!el) return;
    const [cols, rows] = gridSize(el);
    el.width = cols * PITCH - GAP;
    el.height = rows * PITCH - GAP;
    world.current = newWorld(id, cols, rows, Math.random);
    input.current = undefined;
    setHud({ score: 0, lives: world.current.lives, over: false });
    redraw.current?.();
  }, []);

  // A new world whenever the game or the play state changes (play covers the pane, so the grid changes too).
  // So does a new size of the grid: a pane shown only later, or resized.
  useEffect(() => {
    fresh(game.id);
    const el = canvas.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const w = world.current;
      const [cols, rows] = gridSize(el);
      if (w && (w.cols !== cols || w.rows !== rows)) fresh(w.game);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [game.id, playing, fresh]);

  // Idle: the next game every 16 seconds unless the pointer rests on the strip.
  useEffect(() => {
    if (playing) return;
    const timer = setInterval(() => {
      if (!hovered.current && document.visibilityState !== "hidden") setGameIndex((i) => (i + 1) % GAMES.length);
    }, ROTATE_MS);
    return () => clearInterval(timer);
  }, [playing]);

  // The frame loop. The picture changes only when the world steps, when it
  // is a new world (its canvas was cleared) or when the colours change, so
  // the loop sleeps until the next step is due and then draws in one
  // animation frame: a frame requested every display refresh would make the
  // page update its rendering sixty times a second for a picture that
  // changes five times. None while the window is hidden; one still frame
  // under reduced motion.
  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx || !root.current) return;
    let colours = themeColours(root.current);
    let recoloured = false;
    const dim = playing ? 1 : game.idleDim;
    const stepMs = playing ? STEP_MS[difficulty] : DEMO_STEP_MS;
    let frame = 0;
    let timer = 0;
    let lastFrame = 0;
    let carried = 0;
    let shown: World | null = null;
    const stopped = prefersReducedMotion() && !playing;
    const wake = () => {
      window.clearTimeout(timer);
      timer = 0;
      if (!frame) frame = requestAnimationFrame(tick);
    };
    const sleep = (ms: number) => {
      if (frame || timer || stopped) return;
      timer = window.setTimeout(() => {
        timer = 0;
        frame = requestAnimationFrame(tick);
      }, Math.max(0, ms));
    };
    const tick = (now: number) => {
      frame = 0;
      // Nothing to draw while the window or the pane (a tab in the background) is hidden.
      if (document.visibilityState === "hidden" || !el.clientWidth) return sleep(stepMs);
      const elapsed = lastFrame ? now - lastFrame : 0;
      lastFrame = now;
      const w = world.current;
      if (!w) return sleep(stepMs);
      carried = Math.min(carried + elapsed, stepMs * 3);
      let changed = false;
      while (carried >= stepMs) {
        carried -= stepMs;
        step(w, Math.random, playing ? input.current : null);
        input.current = undefined;
        changed = true;
      }
      if (changed || recoloured || shown !== w) {
        recoloured = false;
        shown = w;
        draw(ctx, w, colours, dim, mascot);
        if (changed && playing) setHud((h) => (h.score === w.score && h.lives === w.lives && h.over === w.over ? h : { score: w.score, lives: w.lives, over: w.over }));
      }
      sleep(stepMs - carried);
    };
    // Shows the world as it is now: a still frame under reduced motion, else the loop's next frame.
    const paint = stopped
      ? () => {
          if (world.current) draw(ctx, world.current, colours, dim, mascot);
        }
      : wake;
    const recolour = () => {
      if (!root.current) return;
      colours = themeColours(root.current);
      recoloured = true;
      root.current.style.setProperty("--arcade-back", colours.back);
      paint();
    };
    recolour();
    const observer = new MutationObserver(recolour);
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class", "style", "data-theme"] });
    window.addEventListener("orvex:schemechange", recolour);
    const onVisible = () => document.visibilityState !== "hidden" && !stopped && wake();
    document.addEventListener("visibilitychange", onVisible);
    redraw.current = paint;
    return () => {
      redraw.current = null;
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
      observer.disconnect();
      window.removeEventListener("orvex:schemechange", recolour);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [playing, difficulty, game.idleDim, mascot, gameIndex]);

  // Play takes the keyboard and the wheel.
  useEffect(() => {
    const el = root.current;
    if (!playing || !el) return;
    el.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        setPlaying(false);
        return;
      }
      const dir = keyDir(e.key);
      if (!dir) return;
      e.preventDefault();
      e.stopPropagation();
      if (world.current?.over) fresh(world.current.game);
      input.current = dir;
    };
    const onWheel = (e: WheelEvent) => e.preventDefault();
    el.addEventListener("keydown", onKey);
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      el.removeEventListener("keydown", onKey);
      el.removeEventListener("wheel", onWheel);
    };
  }, [playing, fresh, setPlaying]);

  const arcade = (
    <div
      ref={root}
      className="idle-arcade"
      data-idle-arcade={game.id}
      data-playing={playing ? "true" : "false"}
      tabIndex={playing ? 0 : -1}
      role={playing ? "application" : undefined}
      aria-label={playing ? game.playLabel : game.label}
      onPointerEnter={() => (hovered.current = true)}
      onPointerLeave={() => (hovered.current = false)}
    >
      {playing && (
        <div className="idle-arcade-hud" data-arcade-hud>
          <span data-arcade-score>score {hud.score}</span>
          {game.lives && <span data-arcade-lives>{hud.over ? "game over" : "•".repeat(hud.lives)}</span>}
          <span className="idle-arcade-levels" role="group" aria-label="Difficulty">
            {DIFFICULTIES.map((d) => (
              <button key={d} type="button" aria-pressed={d === difficulty} onClick={() => setDifficulty(d)}>
                {d}
              </button>
            ))}
          </span>
          <button type="button" className="idle-arcade-exit" aria-label="Exit game" onClick={() => setPlaying(false)}>
            ×
          </button>
        </div>
      )}
      <canvas
        key={`${game.id}:${playing}`}
        ref={canvas}
        className="idle-arcade-canvas"
        data-slide={prefersReducedMotion() ? undefined : "in"}
        onClick={() => !playing && setPlaying(true)}
      />
      {!playing && (
        <div className="idle-arcade-dots" role="group" aria-label="Games">
          {GAMES.map((g, i) => (
            <button key={g.id} type="button" aria-label={g.label} aria-pressed={i === gameIndex} onClick={() => setGameIndex(i)} />
          ))}
        </div>
      )}
    </div>
  );
  return <div ref={anchor} className="idle-arcade-anchor">{cover ? createPortal(arcade, cover) : arcade}</div>;
}
