// The project's mascot running along the top of the composer while the turn
// runs; it runs off when the turn ends. Drawn from the steps of ./runner.

import { useEffect, useRef, useState } from "react";
import { Mascot, projectDecor } from "../projects";
import { prefersReducedMotion } from "../lib/appearance";
import { prefs } from "../lib/preferences";
import { usePreferenceValue } from "../lib/preferences/usePreferenceValue";
import { isStunned, RUNNER_SIZE, startRunner, stepRunner, type RunnerState } from "./runner";

/** The jump button's span over the track, in the track's coordinates. */
function obstacleOver(track: HTMLElement): readonly [number, number] | null {
  const button = track.closest("[data-chat-slot]")?.querySelector<HTMLElement>("[data-jump-to-bottom]");
  if (!button) return null;
  const a = track.getBoundingClientRect();
  const b = button.getBoundingClientRect();
  // Only a button resting on the track is in the way.
  if (b.bottom < a.top - RUNNER_SIZE * 2 || b.top > a.top + RUNNER_SIZE) return null;
  return [b.left - a.left, b.right - a.left];
}

export function ComposerRunner({ busy, cwd }: { busy: boolean; cwd: string }) {
  const on = usePreferenceValue(prefs.composerRunner);
  const [state, setState] = useState<RunnerState | null>(null);
  const track = useRef<HTMLDivElement>(null);
  const busyNow = useRef(busy);
  busyNow.current = busy;

  // A turn starts the run; the run ends itself once the mascot has left.
  useEffect(() => {
    if (busy && on && !prefersReducedMotion()) setState((s) => (s && !s.gone && !s.leaving ? s : startRunner(performance.now())));
    if (!on) setState(null);
  }, [busy, on]);

  const running = !!state && !state.gone;
  useEffect(() => {
    if (!running) return;
    let frame = 0;
    let last = performance.now();
    const tick = (now: number) => {
      const el = track.current;
      if (el && now - last >= 33) {
        const world = { dtMs: now - last, now, width: el.clientWidth, busy: busyNow.current && !prefersReducedMotion(), obstacle: obstacleOver(el), random: Math.random };
        last = now;
        setState((s) => (s ? stepRunner(s, world) : s));
      }
      frame = requestAnimationFrame(tick);
    };
    // No frames while the window is hidden; the run picks up where it was.
    const visibility = () => {
      cancelAnimationFrame(frame);
      if (document.visibilityState !== "hidden") {
        last = performance.now();
        frame = requestAnimationFrame(tick);
      }
    };
    visibility();
    document.addEventListener("visibilitychange", visibility);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("visibilitychange", visibility);
    };
  }, [running]);

  if (!state || state.gone) return null;
  const decor = projectDecor(cwd);
  const stunned = isStunned(state, performance.now());
  return (
    <div className="composer-runner" ref={track} aria-hidden="true" data-composer-runner>
      {state.coin !== null && <span className="composer-runner-coin" style={{ transform: `translateX(${state.coin + RUNNER_SIZE / 4}px)` }} data-runner-coin />}
      <span
        className="composer-runner-mascot"
        data-stunned={stunned || undefined}
        style={{ transform: `translate(${state.x}px, ${-state.lift}px) scaleX(${state.dir})` }}
      >
        <Mascot name={decor.mascot} color={decor.color} size={RUNNER_SIZE} active={!stunned} />
        {stunned && <span className="composer-runner-stars">✦ ✧ ✦</span>}
      </span>
    </div>
  );
}
