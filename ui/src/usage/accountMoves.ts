// A chat moving to another account of its provider. When its native
// conversation can be carried (a Claude chat's record copied into the other
// account's folder, a Codex thread transferred with the threads it spawned
// and inherits), the chat keeps its conversation there. A Claude chat that
// cannot move, or whose copy failed, asks with the account-switch card
// (continue here, or a new chat there, empty or from a card); other tools
// offer to start afresh there with the chat's recap after a failed carry.
// A usage-limited chat resumes at once.

import { isInteractiveLive } from "../claudeInteractive";
import { blockedReason, canContinueHere, continueOnAccount, copyFailed, isClaudeSessionId, openAccountSwitch } from "../conversations";
import { claudeCopySession, dispatchStop, dispatchBind, dispatchTransfer } from "../harness/client";
import { errorMessage } from "../harness/errors";
import { confirmDialog, showDialog } from "../lib/dialog";
import { isRemotePath } from "../lib/paths";
import { continueFromTurn, resumeNow, setAccountMoves, windowTurnDriver } from "../turns";
import { lastUserTurn } from "../turns/lastTurn";
import { currentSessionHost, newSession } from "../workspace";
import { currentRootActions } from "../workspace/rootActions";
import { providerAccountExists, providerAccountLabel } from "./accounts";
import { switchProviderAccount, type UsageLimitSession } from "./limit";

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
    return isClaudeSessionId(native) ? { kind: "claude", from, to: accountId, sessionId: native, cwd } : { kind: "fresh" };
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

/** The session and host of a move to another account of its tool, or null when there is nothing to move. */
function moving(sessionId: string, accountId: string) {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session || !providerAccountExists(session.harness ?? "", accountId) || (session.providerAccountId || "default") === accountId) return null;
  return { host, session };
}

/** A Claude chat keeps its conversation on the account: copied there, bound again, noted; unchanged when any step fails. */
async function continueClaudeHere(sessionId: string, accountId: string): Promise<void> {
  const at = moving(sessionId, accountId);
  if (!at) throw new Error("This chat cannot be continued on another account.");
  const moved = await continueOnAccount(at.session, { id: accountId, label: providerAccountLabel("claude", accountId) }, {
    accountFor: () => "default",
    interactiveOpen: isInteractiveLive,
    async copy(from, to, nativeId, cwd) {
      // The idle agent process still runs under the old account's folder.
      await dispatchStop("claude", sessionId);
      await claudeCopySession(from, to, nativeId, cwd);
    },
    bind: (chatId, nativeId, cwd, account, blocks) => dispatchBind("claude", chatId, nativeId, cwd, account, blocks as never),
    newId: () => crypto.randomUUID(),
  });
  const note = moved.blocks[moved.blocks.length - 1] as (typeof at.session.blocks)[number];
  at.host.updateSession(sessionId, (s) => {
    const next = { ...s, providerAccountId: accountId, blocks: [...s.blocks, note] };
    delete next.usageLimit;
    return next;
  });
}

/**
 * The account switch of a Claude chat that talked: its conversation copied to
 * the account at once when it can move now; else, or when the copy fails, the
 * account-switch card asks.
 */
async function switchClaude(sessionId: string, accountId: string, chat: Parameters<typeof canContinueHere>[0]): Promise<boolean> {
  if (!canContinueHere(chat) || blockedReason(chat, isInteractiveLive(sessionId))) {
    openAccountSwitch({ sessionId, accountId });
    return false;
  }
  try {
    await continueClaudeHere(sessionId, accountId);
    return true;
  } catch (error) {
    openAccountSwitch({ sessionId, accountId, error: copyFailed(providerAccountLabel("claude", accountId), errorMessage(error)) });
    return false;
  }
}

/** A new chat beside the source on the account: empty, or from a context card of its last turn. */
function newChatOnAccount(sessionId: string, accountId: string, card?: "quick" | "balanced"): boolean {
  const source = currentSessionHost()?.session(sessionId);
  const root = currentRootActions();
  if (!source || !root) return false;
  if (card) {
    const turn = lastUserTurn(source);
    const target = { harness: source.harness, model: source.model ?? "", modelSettings: source.modelSettings };
    return !!turn && continueFromTurn(sessionId, turn.id, { target, accountId, preset: card });
  }
  const next = newSession({ harness: source.harness, cwd: source.cwd, model: source.model, runtimeMode: source.runtimeMode, modelSettings: source.modelSettings });
  next.providerAccountId = accountId;
  if (source.worktreeCwd) next.worktreeCwd = source.worktreeCwd;
  if (source.branch) next.branch = source.branch;
  root.sessions.showNewSession(next, sessionId);
  return true;
}

async function move(sessionId: string, accountId: string): Promise<boolean> {
  const at = moving(sessionId, accountId);
  if (!at) return false;
  const { host, session } = at;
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
  const claudeChat = (sessionId: string, accountId: string) => {
    const session = moving(sessionId, accountId)?.session;
    return session?.harness === "claude" && session.blocks.length ? session : null;
  };
  setAccountMoves({
    async continueOnAnotherAccount(sessionId, accountId) {
      const driver = windowTurnDriver();
      if (!driver) return false;
      if (claudeChat(sessionId, accountId)) {
        try {
          await continueClaudeHere(sessionId, accountId);
        } catch (error) {
          void showDialog({ message: errorMessage(error), kind: "warning", title: "Continue on another account" });
          return false;
        }
      } else if (!(await move(sessionId, accountId))) return false;
      return resumeNow(currentSessionHost()!, driver, sessionId);
    },
    async switchAccount(sessionId, accountId) {
      const claude = claudeChat(sessionId, accountId);
      return claude ? switchClaude(sessionId, accountId, claude) : move(sessionId, accountId);
    },
    continueHere: continueClaudeHere,
    newChatOnAccount,
  });
}
