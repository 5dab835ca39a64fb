// The assignment card of a plan block that holds an orchestration proposal:
// the orchestration feature registers its view here at start.
import type { ComponentType } from "react";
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
