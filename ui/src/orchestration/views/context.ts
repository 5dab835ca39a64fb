// What the orchestration views are lent by the window: its orchestrator and
// planner, the sessions they read, and the ways to open agents.
import { useSyncExternalStore } from "react";
import type { TranscriptBlock } from "../../transcript/reducer";
import type { Orchestrator } from "../orchestrator";
import type { Planner } from "../planning";

export interface AgentEntry {
  sessionId: string;
  leadId: string;
  title: string;
  harness: string;
}

export interface OrchestrationViews {
  orchestrator: Orchestrator;
  planner: Planner;
  /** Tells of any change the views show (runs, cards, sessions). */
  subscribe(listener: () => void): () => void;
  modelName(harness: string, model: string): string;
  harnessName(harness: string): string;
  needsInput(sessionId: string): boolean;
  session(id: string): { id: string; title?: string; busy?: boolean; harness: string; model?: string } | undefined;
  /** A worker's conversation as its tab shows it. */
  blocksOf(id: string): { blocks: TranscriptBlock[]; busy?: boolean; cwd: string; harness: string; model?: string } | undefined;
  /** Opens all the lead's workers beside it. */
  openAgents(leadId: string, entries: AgentEntry[]): void;
  /** Selects one agent and opens it as a tab beside its lead. */
  openDetails(entry: AgentEntry): void;
  openSession(sessionId: string): void;
  /** The agent selected in the lead's tree, if any. */
  selectedAgent(leadId: string): string | undefined;
}

let views: OrchestrationViews | null = null;
let version = 0;
const listeners = new Set<() => void>();
let unsubscribe: (() => void) | null = null;

const bump = () => {
  version++;
  for (const l of [...listeners]) l();
};

export function provideOrchestrationViews(next: OrchestrationViews | null): void {
  unsubscribe?.();
  unsubscribe = null;
  views = next;
  if (next) unsubscribe = next.subscribe(bump);
  bump();
}

export const orchestrationViews = (): OrchestrationViews | null => views;

/** The window's views, re-read on every change they show. */
export function useOrchestrationViews(): OrchestrationViews | null {
  useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => void listeners.delete(l);
    },
    () => version,
  );
  return views;
}
