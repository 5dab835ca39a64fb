// Where a fork came from and how its first message continues, as the notice
// block at the end of its copied transcript keeps it, and the notice's text.

import { harnessLabel } from "../harness/types";

/** Why a fork starts from a copied summary instead of the agent's own conversation. */
export type BranchReason = "different-provider" | "not-started" | "pending-switch" | "orchestration-worker" | "no-fork-point" | "source-continued" | "branch-changed" | "fork-failed";

/** The origin a fork's notice block carries: where it came from and how it continues. */
export interface BranchOrigin {
  sessionId: string;
  sourceSessionId: string;
  sourceTitle: string;
  harness: string;
  mode: "native" | "summary";
  status: "pending" | "done" | "uncertain";
  reason?: BranchReason;
  summaryDelivery?: "composer" | "prefix";
  fork?: { sourceProviderSessionId: string; forkPoint?: string } & { providerAccountId?: string; workCwd: string; sourceLastUserBlockId?: string };
}

const REASON_PHRASES: Record<BranchReason, (name: string) => string> = {
  "different-provider": (n) => `this turn came from ${n}`,
  "not-started": (n) => `the original chat had no ${n} conversation yet`,
  "pending-switch": () => "the original chat was switching providers",
  "orchestration-worker": () => "agent workers can't be copied",
  "no-fork-point": (n) => `${n} didn't record where this turn ends`,
  "source-continued": () => "the original chat continued before this branch's first message",
  "branch-changed": () => "this branch's provider, account or folder changed",
  "fork-failed": (n) => `${n} couldn't reopen the original conversation`,
};

export const summaryReasonText = (reason: BranchReason, name: string): string => REASON_PHRASES[reason](name);

/** The fork notice's text. */
export function branchOriginLabel(o: BranchOrigin, name = harnessLabel(o.harness)): string {
  const title = o.sourceTitle.length > 60 ? `${o.sourceTitle.slice(0, 60)}…` : o.sourceTitle;
  const head = `Branched from “${title}” · `;
  if (o.mode === "native") return head + (o.status === "uncertain" ? `${name} may not have received your first message. Nothing was resent.` : `keeps ${name}'s full history`);
  const how = o.summaryDelivery === "prefix" ? "continued from a copied summary sent with your first message" : "starts from a copied summary in the message box";
  return `${head}${how} (${summaryReasonText(o.reason ?? "fork-failed", name)})`;
}
