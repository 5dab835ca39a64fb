// An agent adapter for tests whose turns the test ends: each sent turn waits
// in the list until its `end` is called.
import { registerHarnessAdapter } from "../../harness/client";
import type { HarnessAdapter, TurnRequest } from "../../harness/types";

export interface HeldTurn {
  request: TurnRequest;
  end: () => void;
}

export function heldTurnAgent(id = "codex", extra: Partial<HarnessAdapter> = {}): HeldTurn[] {
  const turns: HeldTurn[] = [];
  const adapter: HarnessAdapter = {
    id,
    live: true,
    sendTurn: (request) => new Promise<void>((resolve) => void turns.push({ request, end: resolve })),
    steerTurn: async () => undefined,
    cancelTurn: async () => undefined,
    stopSession: async () => undefined,
    ...extra,
  };
  registerHarnessAdapter(adapter);
  return turns;
}
