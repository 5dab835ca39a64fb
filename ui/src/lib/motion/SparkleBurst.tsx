// A burst of sparkles over a rectangle of the screen (a task just completed,
// the Focus button), gone after 3.2 s; nothing when motion is reduced.

import { useEffect, useState } from "react";
import { prefersReducedMotion } from "../appearance/root";
import { Sparkles } from "./TurnCelebration";

export const SPARKLE_BURST_MS = 3200;

export function SparkleBurst({ rect }: { rect: { left: number; top: number; width: number; height: number } }) {
  const [alive, setAlive] = useState(true);
  useEffect(() => {
    const timer = setTimeout(() => setAlive(false), SPARKLE_BURST_MS);
    return () => clearTimeout(timer);
  }, []);
  if (!alive || prefersReducedMotion()) return null;
  return (
    <div className="sparkle-burst" data-sparkle-burst style={{ position: "fixed", left: rect.left, top: rect.top, width: rect.width, height: rect.height, pointerEvents: "none", zIndex: 60 }}>
      <Sparkles />
    </div>
  );
}
