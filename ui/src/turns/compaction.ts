// Compacting an agent's context on request: the texts the chat shows around
// it and the request the agent gets, which carries the chat's own agent
// settings so the compaction runs in the same conversation and account.

import type { DispatchTurn } from "../harness/client";
import { harnessLabel } from "../harness/types";
import { isOrvoSession } from "../sessionStore";
import type { Session } from "../workspace";

export const COMPACTING = "Compacting context…";
export const COMPACTED = "Compacted context";
export const compactionUnsupported = (harness: string) => `${harnessLabel(harness)} does not support manual context compaction.`;
export const compactionFailed = (harness: string) => `${harness} could not compact this context`;

/** The chat reaches other agents: an orvo's, or one whose transcript turned on the program's own access. */
const controlsAgents = (s: Session) => isOrvoSession(s.id) || s.blocks.some((b) => b.role === "user" && b.orvex === true);

export function compactionRequest(s: Session): Omit<DispatchTurn, "onEvent"> {
  const orvo = isOrvoSession(s.id);
  return {
    harness: s.harness,
    sessionId: s.id,
    cwd: s.worktreeCwd || s.cwd,
    model: s.model,
    modelSettings: s.modelSettings,
    runtimeMode: s.runtimeMode,
    providerAccountId: s.providerAccountId,
    ...(s.ephemeral ? { ephemeral: true } : {}),
    ...(orvo ? { codexStore: "orvo" } : {}),
    ...(controlsAgents(s) ? { controlsAgents: true } : {}),
    text: "/compact",
  };
}
