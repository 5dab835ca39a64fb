// A chat moving to another account of its provider. When its native
// conversation can be carried (a Claude chat's record copied into the other
// account's folder, a Codex thread transferred with the threads it spawned
// and inherits), the chat keeps its conversation there; otherwise, or when
// the user prefers after a failed carry, it starts afresh on that account
// with the chat's recap in its first reply. A usage-limited chat resumes at
// once.

import { claudeCopySession, dispatchStop, dispatchBind, dispatchTransfer } from "../harness/client";
import { errorMessage } from "../harness/errors";
import { confirmDialog } from "../lib/dialog";
import { isRemotePath } from "../lib/paths";
import { resumeNow, setAccountMoves, windowTurnDriver } from "../turns";
import { currentSessionHost } from "../workspace";
import { providerAccountExists } from "./accounts";
import { switchProviderAccount, type UsageLimitSession } from "./limit";

const CLAUDE_SESSION_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export interface MovingChat {
  harness?: string;
  cwd: string;
  worktreeCwd?: string;
  providerAccountId?: string;
  providerSessionId?: string;
  blocks: { role?: string; taskList?: unknown }[];
  ephemeral?: boolean;
}

export type CarryPlan =
  | { kind: "fresh" }
  | { kind: "claude"; from: string; to: string; sessionId: string; cwd: string }
  | { kind: "codex"; from?: string; to?: string; sessionId: string; cwd: string };

const named = (account: string) => (account === "default" ? undefined : account);

/** How the chat's native conversation goes with it to `accountId`. */
export function carryPlan(chat: MovingChat, accountId: string): CarryPlan {
  const native = chat.providerSessionId;
  const cwd = chat.worktreeCwd || chat.cwd;
  if (!native || !chat.blocks.length || chat.ephemeral || isRemotePath(cwd)) return { kind: "fresh" };
  const from = chat.providerAccountId || "default";
  if (chat.harness === "claude") {
    return CLAUDE_SESSION_ID.test(native) ? { kind: "claude", from, to: accountId, sessionId: native, cwd } : { kind: "fresh" };
  }
  if (chat.harness === "codex") return { kind: "codex", from: named(from), to: named(accountId), sessionId: native, cwd };
  return { kind: "fresh" };
}

async function carry(sessionId: string, chat: MovingChat, plan: CarryPlan): Promise<void> {
  const harness = chat.harness ?? "";
  if (plan.kind === "claude") {
    await dispatchStop(harness, sessionId);
    await claudeCopySession(plan.from, plan.to, plan.sessionId, plan.cwd);
    dispatchBind(harness, sessionId, plan.sessionId, plan.cwd, plan.to, chat.blocks);
  } else if (plan.kind === "codex") {
    await dispatchTransfer({
      harness,
      threadId: sessionId,
      fromAccountId: plan.from,
      toAccountId: plan.to,
      providerSessionId: plan.sessionId,
      cwd: plan.cwd,
      blocks: chat.blocks,
    });
  }
}

async function move(sessionId: string, accountId: string): Promise<boolean> {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session || !providerAccountExists(session.harness ?? "", accountId) || (session.providerAccountId || "default") === accountId) return false;
  const chat = session as unknown as MovingChat;
  const plan = carryPlan(chat, accountId);
  let keep = plan.kind !== "fresh";
  if (keep) {
    try {
      await carry(sessionId, chat, plan);
    } catch (error) {
      const again = await confirmDialog(
        `${errorMessage(error)}\n\nThe conversation could not be carried to the other account. Continue there with a short summary of this chat instead?`,
        "Continue with summary",
      );
      if (!again) return false;
      keep = false;
    }
  }
  // The session record keeps the switch note as it is stored; the rule reads and writes its own fields.
  host.updateSession(sessionId, (s) => switchProviderAccount(s as unknown as UsageLimitSession, accountId, keep) as unknown as typeof s);
  return true;
}

let installed = false;

export function installAccountMoves(): void {
  if (installed) return;
  installed = true;
  setAccountMoves({
    async continueOnAnotherAccount(sessionId, accountId) {
      const driver = windowTurnDriver();
      if (!driver || !(await move(sessionId, accountId))) return false;
      return resumeNow(currentSessionHost()!, driver, sessionId);
    },
    async switchAccount(sessionId, accountId) {
      return move(sessionId, accountId);
    },
  });
}
