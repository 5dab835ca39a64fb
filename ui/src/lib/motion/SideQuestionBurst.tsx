// The burst over the side-question composer box when its sheet opens.

import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { burstMarks } from "./effects";

type Vars = CSSProperties & Record<`--${string}`, string | number>;

export const BURST_MS = 1900;

export function SideQuestionBurst({ rect }: { rect: { left: number; top: number; width: number; height: number } }) {
  const marks = useMemo(() => burstMarks(), []);
  const [alive, setAlive] = useState(true);
  useEffect(() => {
    const timer = setTimeout(() => setAlive(false), BURST_MS);
    return () => clearTimeout(timer);
  }, []);
  if (!alive) return null;
  return (
    <div
      className="btw-burst"
      aria-hidden="true"
      style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height, borderRadius: "0.5rem" }}
    >
      <span className="btw-burst-halo" />
      <span className="btw-burst-sheen" />
      {marks.map((mark, i) => (
        <span
          key={i}
          className="btw-burst-mark"
          style={{
            "--x": `${mark.x}%`,
            "--size": `${mark.size}px`,
            "--delay": `${mark.delay}ms`,
            "--duration": `${mark.duration}ms`,
            "--drift": `${mark.drift}px`,
            "--rise": `${mark.rise}px`,
            "--tilt": `${mark.tilt}deg`,
          } as Vars}
        >
          {mark.kind === "glyph" ? (
            <span className="btw-burst-glyph">?</span>
          ) : (
            <span className="btw-burst-glyph btw-burst-ember" />
          )}
        </span>
      ))}
    </div>
  );
}
