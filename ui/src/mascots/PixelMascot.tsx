// An agent's pixel mascot as an SVG: it bobs when idle, hops and alternates
// its frames while working, and shows a light bulb when it needs the user.
// All motion comes from the style sheet's classes; nothing re-renders for it.
import { memo } from "react";
import { mascotLayers, stringHash, type MascotRect } from "./mascots";

export type MascotStatus = "idle" | "working" | "needs-you";

export interface PixelMascotProps {
  name: string;
  color: string;
  status?: MascotStatus | string;
  still?: boolean;
  className?: string;
}

const BULB: MascotRect[] = [
  { x: 1, y: 0, width: 2, height: 1, fill: "#FFF3B0" },
  { x: 0, y: 1, width: 1, height: 1, fill: "#FFF3B0" },
  { x: 1, y: 1, width: 2, height: 1, fill: "#FFD24A" },
  { x: 3, y: 1, width: 1, height: 1, fill: "#FFD24A" },
  { x: 0, y: 2, width: 4, height: 1, fill: "#FFD24A" },
  { x: 1, y: 3, width: 2, height: 1, fill: "#F29A1F" },
  { x: 1, y: 4, width: 2, height: 1, fill: "#8C8680" },
];

const rects = (list: MascotRect[]) => list.map((r, i) => <rect key={i} x={r.x} y={r.y} width={r.width} height={r.height} fill={r.fill} />);

function Frame({ name, color, talk, still, delay }: { name: string; color: string; talk: boolean; still: boolean; delay: string }) {
  const layers = mascotLayers(name, color, talk);
  return (
    <>
      {rects(layers.body)}
      <g className={still ? undefined : "pixel-eyes-open"} style={still ? undefined : { animationDelay: delay }}>
        {rects(layers.open)}
      </g>
      {!still && (
        <g className="pixel-eyes-closed" style={{ animationDelay: delay }}>
          {rects(layers.closed)}
        </g>
      )}
    </>
  );
}

export const PixelMascot = memo(function PixelMascot({ name, color, status = "idle", still = false, className = "size-7 shrink-0" }: PixelMascotProps) {
  const working = status === "working";
  const needsYou = status === "needs-you";
  // Mascots of different agents blink out of step.
  const delay = `${-(stringHash(name + color, 31) % 5200) / 1000}s`;
  const motion = working ? "pixel-hop" : still || needsYou ? undefined : "pixel-bob";
  return (
    <svg
      className={`pixel-mascot ${className}`}
      viewBox="0 0 16 16"
      overflow="visible"
      shapeRendering="crispEdges"
      aria-hidden="true"
      data-mascot={name}
      data-mascot-status={working ? "working" : needsYou ? "needs-you" : "idle"}
    >
      <g className={motion}>
        {working ? (
          <>
            <g className="pixel-frame-a">
              <Frame name={name} color={color} talk={false} still={still} delay={delay} />
            </g>
            <g className="pixel-frame-b">
              <Frame name={name} color={color} talk still={still} delay={delay} />
            </g>
          </>
        ) : (
          <Frame name={name} color={color} talk={false} still={still} delay={delay} />
        )}
        {needsYou && (
          <g className="pixel-bulb" transform="translate(12.5 -2.5)">
            {rects(BULB)}
          </g>
        )}
      </g>
    </svg>
  );
});
