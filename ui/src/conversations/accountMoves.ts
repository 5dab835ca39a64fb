// A chat moving to another account of its provider. When its native
// conversation can be carried (a Claude chat's record copied into the other
// account's folder, a Codex thread transferred with the threads it spawned
// and inherits), the chat keeps its conversation there. When the carry fails
// the user chooses between a handoff summary on the new account (a fresh
// native conversation, the next turn opening with the handoff) and keeping
// the current account. A Claude chat whose conversation cannot move at all
// asks with the account-switch card (a new chat there, empty or from a card).
// A usage-limited chat resumes at once. One move per chat runs at a time, and
// a chat that changed while a question was open is left as it is.

import { isInteractiveLive } from "../claudeInteractive";
import { openAccountSwitch } from "./accountSwitch";
import { BACKGROUND, blockedReason, CANNOT_CONTINUE, cacheNote, canContinueHere, continueOnAccount, INTERACTIVE_OPEN, isClaudeSessionId, RUNNING } from "./otherAccount";
import { claudeCopySession, dispatchStop, dispatchBind, dispatchTransfer } from "../harness/client";
import { errorMessage } from "../harness/errors";
import { harnessLabel } from "../harness/types";
import { showDialog } from "../lib/dialog";
import { isRemotePath } from "../lib/paths";
import { isOrvoSession } from "../sessionStore";
import { continueFromTurn, resumeNow, setAccountMoves, windowTurnDriver, type AccountMoves } from "../turns";
import type { TurnDriver } from "../turns";
import { lastUserTurn } from "../turns";
import { currentSessionHost, newSession, type Session } from "../workspace";
import { currentRootActions } from "../workspace";
import type { SessionHost } from "../workspace";
import { providerAccountExists, providerAccountLabel, switchProviderAccount, type UsageLimitSession } from "../usage";

export const CONTINUE_TITLE = "Continue on another account";
export const SWITCH_TITLE = "Switch account";
export const NO_CLAUDE_CONVERSATION = "This chat has no Claude conversation to continue.";
export const NOT_COPYABLE = "This provider conversation cannot be copied to the selected account.";
export const HISTORY_TITLE = "History could not be copied";
export const HISTORY_ASK = "Continue with a handoff summary instead? This starts a new native conversation and does not preserve the full history or prompt cache.";
export const USE_HANDOFF = "Use handoff summary";
export const KEEP_ACCOUNT = "Keep current account";
export const switchTitle = (label: string) => `Switch to ${label}?`;
export const switchAsk = (label: string) => `Continue on ${label} with a handoff summary? Its soul and memory stay; the provider conversation starts fresh.`;
export const cannotCopy = (agent: string, label: string) => `${agent} cannot copy this conversation to ${label}.`;
const STOPPED_BEFORE_COPY = new Set([CANNOT_CONTINUE, RUNNING, BACKGROUND, INTERACTIVE_OPEN, NO_CLAUDE_CONVERSATION]);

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

interface Move {
  session: Session;
  label: string;
}

/** The chat and the target's label of a move to another account of its tool, or null when there is nothing to move. */
function moving(host: SessionHost, sessionId: string, accountId: string): Move | null {
  const session = host.session(sessionId);
  if (!session || !providerAccountExists(session.harness ?? "", accountId) || (session.providerAccountId || "default") === accountId) return null;
  return { session, label: providerAccountLabel(session.harness, accountId) };
}

/** What of a chat must still be as it was when a question about moving it is answered. */
const stateOf = (s: Session | undefined) =>
  s ? JSON.stringify([!!s.busy, s.externalTurnId ?? null, s.harness, s.providerSessionId ?? null, s.providerAccountId ?? null]) : "";

const warn = (message: string, title: string) => void showDialog({ message, kind: "warning", title });

/** Asks `message`; true only when confirmed and the chat is unchanged meanwhile. */
async function askUnchanged(host: SessionHost, sessionId: string, dialog: { message: string; title: string; confirmLabel: string; cancelLabel: string }): Promise<boolean> {
  const before = stateOf(host.session(sessionId));
  if (!(await showDialog({ ...dialog, kind: "warning" }))) return false;
  return !!before && stateOf(host.session(sessionId)) === before;
}

/** The chat takes the account; without its conversation the next turn opens with a handoff. */
function takeAccount(host: SessionHost, sessionId: string, accountId: string, keepConversation: boolean): void {
  // The session record keeps the switch note as it is stored; the rule reads and writes its own fields.
  host.updateSession(sessionId, (s) => switchProviderAccount(s as unknown as UsageLimitSession, accountId, keepConversation) as unknown as typeof s);
}

/** After a failed carry: a handoff summary on the account, or the chat stays where it is. */
async function handoffInstead(host: SessionHost, sessionId: string, accountId: string, failure: string): Promise<boolean> {
  const confirmed = await askUnchanged(host, sessionId, { message: `${failure || NOT_COPYABLE}\n\n${HISTORY_ASK}`, title: HISTORY_TITLE, confirmLabel: USE_HANDOFF, cancelLabel: KEEP_ACCOUNT });
  if (confirmed) takeAccount(host, sessionId, accountId, false);
  return confirmed;
}

/** A Claude chat keeps its conversation on the account: copied there, bound again, noted; unchanged when any step fails. */
async function continueClaudeHere(host: SessionHost, sessionId: string, accountId: string): Promise<void> {
  const at = moving(host, sessionId, accountId);
  if (!at) throw new Error(CANNOT_CONTINUE);
  const moved = await continueOnAccount(at.session, { id: accountId, label: at.label }, {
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
  const note = moved.blocks[moved.blocks.length - 1] as Session["blocks"][number];
  host.updateSession(sessionId, (s) => {
    const next = { ...s, providerAccountId: accountId, blocks: [...s.blocks, note] };
    delete next.usageLimit;
    return next;
  });
}

/** Why a Claude chat cannot be copied to another account before anything is tried, or null. */
function claudeStop(session: Session): string | null {
  if (!session.providerSessionId) return NO_CLAUDE_CONVERSATION;
  if (!canContinueHere(session)) return CANNOT_CONTINUE;
  return blockedReason(session, isInteractiveLive(session.id));
}

/** A usage-limited chat goes on under the account and resumes there; false when refused, declined or stopped. */
export async function continueOnAnotherAccount(host: SessionHost, driver: TurnDriver, sessionId: string, accountId: string): Promise<boolean> {
  const at = moving(host, sessionId, accountId);
  if (!at) return false;
  const { session, label } = at;
  if (session.harness === "claude" && !isOrvoSession(sessionId)) {
    const stop = claudeStop(session);
    if (stop) return warn(stop, CONTINUE_TITLE), false;
    try {
      await continueClaudeHere(host, sessionId, accountId);
    } catch (error) {
      const failure = errorMessage(error);
      if (STOPPED_BEFORE_COPY.has(failure)) return warn(failure, CONTINUE_TITLE), false;
      if (!(await handoffInstead(host, sessionId, accountId, failure))) return false;
    }
    return resumeNow(host, driver, sessionId);
  }
  const blocked = blockedReason(session, isInteractiveLive(sessionId));
  if (blocked) return warn(blocked, CONTINUE_TITLE), false;
  if (!(await askUnchanged(host, sessionId, { message: cacheNote(label), title: `Continue on ${label}?`, confirmLabel: "Continue", cancelLabel: "Cancel" }))) return false;
  const chat = host.session(sessionId)!;
  const plan = carryPlan(chat as unknown as MovingChat, accountId);
  let carried = false;
  if (plan.kind !== "fresh") {
    try {
      await carry(sessionId, chat as unknown as MovingChat, plan);
      carried = true;
    } catch (error) {
      if (!(await handoffInstead(host, sessionId, accountId, errorMessage(error)))) return false;
    }
  }
  if (carried || plan.kind === "fresh") takeAccount(host, sessionId, accountId, carried);
  return resumeNow(host, driver, sessionId);
}

/** A chat without a usage limit changes account, carrying its conversation when it can; false when refused or declined. */
export async function switchAccount(host: SessionHost, sessionId: string, accountId: string): Promise<boolean> {
  const at = moving(host, sessionId, accountId);
  if (!at) return false;
  const { session, label } = at;
  if (!session.providerSessionId || !session.blocks.length) {
    host.updateSession(sessionId, (s) => ({ ...s, providerAccountId: accountId }));
    return true;
  }
  const blocked = blockedReason(session, isInteractiveLive(sessionId));
  // A Claude chat that cannot move now (running, or a conversation that never
  // can) gets the account-switch card: it names the reason and still offers a
  // new chat on the account, empty or from a context card.
  if (session.harness === "claude" && (blocked || !canContinueHere(session))) return openAccountSwitch({ sessionId, accountId }), false;
  if (blocked) return warn(blocked, SWITCH_TITLE), false;
  let failure = "";
  if (session.harness === "claude") {
    try {
      await continueClaudeHere(host, sessionId, accountId);
      return true;
    } catch (error) {
      failure = errorMessage(error);
      if (STOPPED_BEFORE_COPY.has(failure)) return warn(failure, SWITCH_TITLE), false;
    }
  } else {
    const plan = carryPlan(session as unknown as MovingChat, accountId);
    if (plan.kind !== "fresh") {
      try {
        await carry(sessionId, session as unknown as MovingChat, plan);
        takeAccount(host, sessionId, accountId, true);
        return true;
      } catch (error) {
        failure = errorMessage(error);
      }
    }
  }
  const message = `${failure || cannotCopy(harnessLabel(session.harness), label)}\n\n${switchAsk(label)}`;
  if (!(await askUnchanged(host, sessionId, { message, title: switchTitle(label), confirmLabel: "Switch", cancelLabel: "Cancel" }))) return false;
  takeAccount(host, sessionId, accountId, false);
  return true;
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

/** The chats with a move running: a second move of one while its first runs is refused. */
const inTransfer = new Set<string>();

function oneAtATime<A extends unknown[]>(run: (sessionId: string, ...rest: A) => Promise<boolean>) {
  return async (sessionId: string, ...rest: A): Promise<boolean> => {
    if (inTransfer.has(sessionId)) return false;
    inTransfer.add(sessionId);
    try {
      return await run(sessionId, ...rest);
    } finally {
      inTransfer.delete(sessionId);
    }
  };
}

/** The window's account moves over its session list and turn driver. */
export function windowAccountMoves(): AccountMoves {
  const host = () => currentSessionHost();
  return {
    continueOnAnotherAccount: oneAtATime(async (sessionId: string, accountId: string) => {
      const h = host();
      const driver = windowTurnDriver();
      return !!h && !!driver && continueOnAnotherAccount(h, driver, sessionId, accountId);
    }),
    switchAccount: oneAtATime(async (sessionId: string, accountId: string) => {
      const h = host();
      return !!h && switchAccount(h, sessionId, accountId);
    }),
    async continueHere(sessionId, accountId) {
      const h = host();
      if (!h) throw new Error(CANNOT_CONTINUE);
      await continueClaudeHere(h, sessionId, accountId);
    },
    newChatOnAccount,
  };
}

let installed = false;

export function installAccountMoves(): void {
  if (installed) return;
  installed = true;
  setAccountMoves(windowAccountMoves());
}
