// The assignment card of a plan block that holds an orchestration proposal:
// the orchestration feature registers its view here at start.
import { useContext, type ComponentType } from "react";
import { TranscriptContext } from "./context";
import type { TranscriptBlock } from "../transcript/reducer";

export interface OrchestrationCardProps {
  sessionId: string;
  block: TranscriptBlock;
}

let card: ComponentType<OrchestrationCardProps> | null = null;

export function registerOrchestrationCard(view: ComponentType<OrchestrationCardProps> | null): void {
  card = view;
}

export const orchestrationCardView = (): ComponentType<OrchestrationCardProps> | null => card;

/** The cards of a turn's plan blocks that hold proposals, after the turn's rows. */
export function OrchestrationCards({ blocks }: { blocks: readonly TranscriptBlock[] }) {
  const { sessionId } = useContext(TranscriptContext);
  const Card = card;
  if (!Card || !sessionId) return null;
  return (
    <>
      {blocks.filter((b) => b.role === "plan" && b.orchestration).map((b) => (
        <Card key={b.id} sessionId={sessionId} block={b} />
      ))}
    </>
  );
}
