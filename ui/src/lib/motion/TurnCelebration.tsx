// The effect over a user bubble whose turn starts in a special mode.

import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { prefersReducedMotion } from "../appearance/root";
import {
  CELEBRATION_LIFETIME_MS,
  claimCelebration,
  constellation,
  planSteps,
  sparkleParticles,
  type CelebrationKind,
} from "./effects";

type Vars = CSSProperties & Record<`--${string}`, string | number>;

function StarGlyph() {
  return (
    <svg className="orvex-sparkle-glyph" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M8 0 9.6 6.4 16 8 9.6 9.6 8 16 6.4 9.6 0 8 6.4 6.4Z" />
    </svg>
  );
}

export function Sparkles() {
  const particles = useMemo(() => sparkleParticles(), []);
  return (
    <div className="turn-celebration orvex-sparkles" aria-hidden="true">
      {particles.map((p, i) => (
        <span
          key={i}
          className="orvex-sparkle"
          style={{
            "--x": `${p.x}%`,
            "--size": `${p.size}px`,
            "--delay": `${p.delay}ms`,
            "--duration": `${p.duration}ms`,
            "--drift": `${p.drift}px`,
            "--spin": `${p.spin}deg`,
          } as Vars}
        >
          {p.kind === "star" ? <StarGlyph /> : <span className="orvex-sparkle-glyph orvex-sparkle-ember" />}
        </span>
      ))}
    </div>
  );
}

function PlanSteps({ width }: { width: number }) {
  const { steps, embers } = useMemo(() => planSteps(width), [width]);
  return (
    <div className="turn-celebration plan-steps" aria-hidden="true">
      {steps.map((step) => (
        <span
          key={step.number}
          className="plan-step"
          style={{ "--x": `${step.x}%`, "--delay": `${step.delay}ms`, "--duration": `${step.duration}ms`, "--drift": `${step.drift}px` } as Vars}
        >
          <span className="plan-step-dot">
            <span className="plan-step-number">{step.number}</span>
            <svg className="plan-step-check" viewBox="0 0 10 10" fill="none" strokeWidth="1.6" strokeLinecap="round">
              <path d="M2 5.2 4.2 7.4 8 3" />
            </svg>
          </span>
        </span>
      ))}
      {embers.map((ember, i) => (
        <span
          key={`e${i}`}
          className="plan-step-ember"
          style={{
            "--x": `${ember.x}%`,
            "--size": `${ember.size}px`,
            "--delay": `${ember.delay}ms`,
            "--duration": `${ember.duration}ms`,
            "--drift": `${ember.drift}px`,
          } as Vars}
        >
          <span className="plan-step-ember-glyph" />
        </span>
      ))}
    </div>
  );
}

function Constellation({ width, height }: { width: number; height: number }) {
  const { hub, nodes } = useMemo(() => constellation(width, height), [width, height]);
  return (
    <div className="turn-celebration orchestrator-constellation" aria-hidden="true">
      <div className="orchestrator-network">
        <svg className="orchestrator-edges" width={width} height={height}>
          {nodes.map((node, i) => {
            const vars = { "--length": node.length, "--delay": `${node.edgeDelay}ms`, "--draw": `${node.edgeDraw}ms` } as Vars;
            return (
              <g key={i}>
                <line className="orchestrator-edge" x1={node.originX} y1={node.originY} x2={node.x} y2={node.y} style={vars} />
                <line className="orchestrator-pulse" x1={node.originX} y1={node.originY} x2={node.x} y2={node.y} style={vars} />
              </g>
            );
          })}
        </svg>
        <span className="orchestrator-hub" style={{ left: hub.x, top: hub.y }} />
        {nodes.map((node, i) => (
          <span
            key={i}
            className="orchestrator-node"
            data-child={node.child ? "true" : undefined}
            style={{ left: node.x, top: node.y, "--delay": `${node.nodeDelay}ms` } as Vars}
          />
        ))}
      </div>
    </div>
  );
}

/** Shows the effect once per block, only when the block started under four seconds ago. */
export function TurnCelebration({
  kind,
  blockId,
  blockStartedAt,
  width,
  height,
}: {
  kind: CelebrationKind | null;
  blockId: string;
  blockStartedAt: number;
  width: number;
  height: number;
}) {
  const [show] = useState(() => !!kind && claimCelebration(blockId, blockStartedAt, Date.now(), prefersReducedMotion()));
  const [alive, setAlive] = useState(show);
  useEffect(() => {
    if (!show || !kind) return;
    const timer = setTimeout(() => setAlive(false), CELEBRATION_LIFETIME_MS[kind]);
    return () => clearTimeout(timer);
  }, [show, kind]);
  if (!alive || !kind) return null;
  if (kind === "sparkles") return <Sparkles />;
  if (kind === "plan") return <PlanSteps width={width} />;
  return <Constellation width={width} height={height} />;
}
