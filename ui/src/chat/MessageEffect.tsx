// The one-off decoration of a fresh user message (sparkles for a message to
// the program, plan steps, the orchestration network), played inside its
// bubble by the shared celebration at the bubble's measured size.

import { useLayoutEffect, useRef, useState } from "react";
import type { TranscriptBlock } from "../transcript/reducer";
import { celebrationFor, TurnCelebration, type CelebrationKind } from "../lib/motion";
import { isOrvexMessage } from "./blockText";

/** The effect a user block earns by its kind, before the freshness and once-only rules. */
export function effectOf(block: TranscriptBlock): CelebrationKind | null {
  if (block.role !== "user" || block.draft) return null;
  return celebrationFor({ text: block.text ?? "", ownCommand: isOrvexMessage(block), intent: typeof block.intent === "string" ? block.intent : undefined });
}

const startOf = (b: TranscriptBlock) => (typeof b.startedAt === "number" ? b.startedAt : typeof b.sentAt === "number" ? b.sentAt : undefined);

export function MessageEffect({ block }: { block: TranscriptBlock }) {
  const [kind] = useState(() => (startOf(block) === undefined ? null : effectOf(block)));
  const ref = useRef<HTMLSpanElement>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  useLayoutEffect(() => {
    const bubble = ref.current?.parentElement;
    if (kind && bubble) setSize({ width: bubble.clientWidth, height: bubble.clientHeight });
  }, [kind]);
  if (!kind) return null;
  return (
    <span ref={ref} className="contents" data-message-effect={size ? kind : undefined}>
      {size && <TurnCelebration kind={kind} blockId={block.id} blockStartedAt={startOf(block)!} width={size.width} height={size.height} />}
    </span>
  );
}
