// The scenes played over a chat pane when a chat switches to certain models.

import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { WELCOME_SCENE_MS } from "./effects";
import { astraStars, astraSun, astraTwinkles, opusMotes, opusNotes, opusStage, staffPath, STAFF_OFFSETS } from "./scenes";

type Vars = CSSProperties & Record<`--${string}`, string | number>;

function useReducedMotionQuery(): boolean {
  const query = typeof window !== "undefined" && window.matchMedia ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  const [reduced, setReduced] = useState(() => !!query?.matches);
  useEffect(() => {
    if (!query) return;
    const onChange = () => setReduced(query.matches);
    query.addEventListener?.("change", onChange);
    return () => query.removeEventListener?.("change", onChange);
  }, [query]);
  return reduced;
}

export interface WelcomeSceneProps {
  scene: "astra" | "opus";
  /** Changes with every switch, so the scene replays. */
  playKey: string | number;
  paneWidth: number;
  paneHeight: number;
  composer?: { top: number; bottom: number } | null;
  onEnd?: () => void;
}

export function WelcomeScene({ scene, playKey, paneWidth, paneHeight, composer = null, onEnd }: WelcomeSceneProps) {
  const reduced = useReducedMotionQuery();
  const [playing, setPlaying] = useState(true);
  useEffect(() => {
    setPlaying(true);
    const timer = setTimeout(() => setPlaying(false), WELCOME_SCENE_MS[scene]);
    return () => clearTimeout(timer);
  }, [scene, playKey]);
  const active = playing && !reduced;
  useEffect(() => {
    if (!active) onEnd?.();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);
  if (!active) return null;
  return scene === "astra" ? (
    <AstraScene key={playKey} width={paneWidth} height={paneHeight} />
  ) : (
    <OpusScene key={playKey} width={paneWidth} height={paneHeight} composer={composer} />
  );
}

function AstraScene({ width, height }: { width: number; height: number }) {
  const twinkles = useMemo(astraTwinkles, []);
  const stars = useMemo(astraStars, []);
  const sun = astraSun(width, height);
  return (
    <div className="astra-welcome" aria-hidden="true" style={{ "--astra-duration": `${WELCOME_SCENE_MS.astra}ms` } as Vars}>
      <div className="astra-welcome-glow" />
      <div
        className="astra-solar-system"
        style={{ position: "absolute", left: sun.x - sun.size / 2, top: sun.y - sun.size / 2, width: sun.size, height: sun.size }}
      >
        <span className="astra-solar-corona" />
        <span className="astra-solar-wave" />
        <span className="astra-solar-wave astra-solar-wave-late" />
        <span className="astra-solar-orbit">
          <span />
        </span>
        <span className="astra-solar-orbit astra-solar-orbit-outer">
          <span />
        </span>
        <span className="astra-solar-core" />
      </div>
      {twinkles.map((t, i) => (
        <span
          key={`s${i}`}
          className={t.cross ? "astra-sparkle astra-sparkle-cross" : "astra-sparkle"}
          style={{
            "--spark-x": `${t.x}%`,
            "--spark-y": `${t.y}%`,
            "--spark-size": `${t.size}px`,
            "--spark-delay": `${t.delay}s`,
            "--spark-duration": `${t.duration}s`,
          } as Vars}
        />
      ))}
      {stars.map((s, i) => (
        <span
          key={`f${i}`}
          className="astra-star-flight"
          style={{
            "--star-x": `${s.x}%`,
            "--star-y": `${s.y}%`,
            "--star-delay": `${s.delay}s`,
            "--star-duration": `${s.duration}s`,
            "--star-length": `${s.length}px`,
            "--star-width": `${s.width}px`,
            "--star-brightness": s.brightness,
          } as Vars}
        >
          <span className="astra-star" />
        </span>
      ))}
    </div>
  );
}

function OpusScene({
  width,
  height,
  composer,
}: {
  width: number;
  height: number;
  composer: { top: number; bottom: number } | null;
}) {
  const stage = opusStage({ width, height }, composer);
  const motes = useMemo(opusMotes, []);
  const notes = useMemo(() => opusNotes(width, stage.height), [width, stage.height]);
  return (
    <div className="opus-welcome" aria-hidden="true" style={{ "--opus-duration": `${WELCOME_SCENE_MS.opus}ms` } as Vars}>
      <div className="opus-welcome-glow" />
      <div className="opus-stage" style={{ position: "absolute", left: 0, top: stage.top, width, height: stage.height }}>
        {motes.map((m, i) => (
          <span
            key={`m${i}`}
            className={m.ring ? "opus-mote opus-mote-ring" : "opus-mote"}
            style={{
              "--mote-x": `${m.x}%`,
              "--mote-y": `${m.y}%`,
              "--mote-size": `${m.size}px`,
              "--mote-delay": `${m.delay}s`,
              "--mote-duration": `${m.duration}s`,
              "--mote-drift": `${m.drift}px`,
            } as Vars}
          />
        ))}
        <svg className="opus-staff" width={width} height={stage.height} fill="none">
          {STAFF_OFFSETS.map((offset, line) => (
            <path
              key={offset}
              className="opus-staff-line"
              d={staffPath(offset, width, stage.height)}
              style={{ "--line-delay": `${0.15 + 0.09 * line}s` } as Vars}
            />
          ))}
        </svg>
        {notes.map((note, k) => (
          <span
            key={`n${k}`}
            className={note.stemDown ? "opus-note opus-note-stem-down" : "opus-note"}
            style={{
              "--note-x": `${note.x}px`,
              "--note-y": `${note.y - note.size / 2}px`,
              "--note-size": `${note.size}px`,
              "--note-delay": `${note.delay}s`,
            } as Vars}
          >
            <span className="opus-note-head" />
          </span>
        ))}
      </div>
    </div>
  );
}
