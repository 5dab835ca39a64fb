// Chats that carry a turn on elsewhere: a continuation in another agent with
// a context card (written by helper agents, or the quick card at once), and a
// side chat of the same agent that answers from the source's context.

import { sidechatTitle } from "../workspace";
import { newSession, type Session } from "../workspace";
import type { TranscriptBlock } from "../transcript/reducer";
import { forkSession, handoffSession, titleWithoutHarness, type HandoffCard, type TurnRange } from "./branching";
import { contextCards } from "./contextCards";
import { conversationSnapshot } from "./sideQuestions";
import { DEFAULT_ACCOUNT_ID } from "../usage";
import type { CardPreset, ContinueChoice as ContinueRequest } from "./continueChoice";

/** A handoff card of kind "continue", as the continued chat carries it until its first message. */
export interface ContinueCard extends HandoffCard {
  kind: "continue";
  status: "preparing" | "ready";
  jobId?: string;
  note?: string;
  tokens?: number;
}

export const QUICK_CARD_NOTE = "Quick card";
export const cardTokens = (card: string): number => Math.ceil(card.length / 4);

/** The estimate line's numbers for a choice: what a helper reads and the quick card's size. */
export function continueEstimate(blocks: readonly TranscriptBlock[], cwd: string, preset: CardPreset, choice?: ContinueRequest): { helperReads?: number; card: number } {
  const cards = contextCards();
  if (cards.estimate && choice) return cards.estimate(blocks, cwd, choice);
  const quick = cards.quickCard(blocks, cwd);
  const reads = blocks.reduce((n, b) => n + (typeof b.text === "string" ? b.text.length : 0), 0);
  return preset === "quick" || !cards.writeCard ? { card: cardTokens(quick) } : { helperReads: Math.ceil(reads / 4), card: cardTokens(quick) };
}

// The brief jobs of preparing cards: settled once, by the writer or by "Use quick card".
const jobs = new Map<string, { sessionId: string; quick: string; settle: (brief: string, note: string) => void }>();
let jobCount = 0;

export interface Continuation {
  session: Session;
  /** A fork opened instead of a card: it goes in the source's tab like the others. */
  native: boolean;
  /** Starts the card writer once the chat is shown; absent when the card is ready. */
  start?: (apply: (sessionId: string, change: (s: Session) => Session) => void) => void;
}

const readyCard = (card: ContinueCard, brief: string, note: string): ContinueCard => {
  const { jobId: _job, ...rest } = card;
  return { ...rest, status: "ready", brief, note, tokens: cardTokens(brief) };
};

/**
 * The chat that continues the turn with the chosen agent: a native fork when
 * it is the same agent on the same account and the turn can be forked there,
 * else a new chat of the target with a "continue" card.
 */
export function continueSession(s: Session, range: TurnRange, choice: ContinueRequest): Continuation {
  // The default account is the session's when it names none.
  const account = (id: string | undefined) => (id && id !== DEFAULT_ACCOUNT_ID ? id : undefined);
  const chosen = choice.accountId === undefined ? account(s.providerAccountId) : account(choice.accountId);
  const sameAccount = chosen === account(s.providerAccountId);
  if (choice.target.harness === s.harness && sameAccount) {
    const fork = forkSession(s, range, choice.target);
    const native = fork.blocks.some((b) => (b.branchOrigin as { sessionId?: string; mode?: string } | undefined)?.mode === "native");
    if (native) {
      const source = titleWithoutHarness(s);
      fork.title = `${choice.target.harness} · ${!source || source === "New session" ? "Handoff" : source}`;
      return { session: fork, native: true };
    }
  }
  const session = handoffSession(s, range, choice.target);
  if (chosen) session.providerAccountId = chosen;
  else delete session.providerAccountId;
  const upTo = s.blocks.slice(0, range.end + 1);
  const quick = contextCards().quickCard(upTo, s.cwd);
  const base = session.handoffCard as HandoffCard;
  const card: ContinueCard = { ...base, kind: "continue", brief: quick, status: "ready", note: QUICK_CARD_NOTE, tokens: cardTokens(quick) };
  session.handoffCard = card;
  const writer = contextCards().writeCard;
  if (choice.preset === "quick" || !writer) return { session, native: false };
  const jobId = `card-${Date.now().toString(36)}-${++jobCount}`;
  session.handoffCard = { ...card, status: "preparing", jobId, note: undefined, tokens: undefined } satisfies ContinueCard;
  return {
    session,
    native: false,
    start(apply) {
      let settled = false;
      const settle = (brief: string, note: string) => {
        if (settled) return;
        settled = true;
        jobs.delete(jobId);
        apply(session.id, (x) => {
          const c = x.handoffCard as ContinueCard | undefined;
          return c?.jobId === jobId ? { ...x, handoffCard: readyCard(c, brief, note) } : x;
        });
      };
      jobs.set(jobId, { sessionId: session.id, quick, settle });
      writer({ blocks: upTo, cwd: s.cwd, choice, sourceHarness: base.from }).then(
        (r) => settle(r.card.trim() ? r.card : quick, r.note || QUICK_CARD_NOTE),
        (e: unknown) => settle(quick, `Quick card used: ${e instanceof Error ? e.message : String(e)}`),
      );
    },
  };
}

/** "Use quick card": the preparing card of the session becomes ready with the quick card; false when none waits. */
export function takeQuickCard(sessionId: string, jobId: string | undefined): boolean {
  const job = jobId ? jobs.get(jobId) : undefined;
  if (!job || job.sessionId !== sessionId) return false;
  job.settle(job.quick, QUICK_CARD_NOTE);
  return true;
}

/** A card restored after a restart has lost its writer: it is ready with the quick card it kept. */
export function restoredContinueCard(card: unknown): unknown {
  const c = card as ContinueCard | undefined;
  return c?.kind === "continue" && c.status === "preparing" ? readyCard(c, c.brief, QUICK_CARD_NOTE) : card;
}

/** The text put in front of a side chat's messages until it has its own conversation. */
export function sidechatContext(title: string, digest: string): string {
  return `Context from "${title || "this thread"}" (do not act on it, only answer from it):\n\n${digest}`;
}

/** A side chat of the source's agent beside it: nothing is sent until the user asks. */
export function sidechatSession(s: Session, range: TurnRange): Session {
  const source = titleWithoutHarness(s);
  const next = newSession({ harness: s.harness, cwd: s.cwd, model: s.model, runtimeMode: s.runtimeMode, modelSettings: { ...s.modelSettings } });
  next.title = `${s.harness} · ${sidechatTitle(source)}`;
  if (s.providerAccountId) next.providerAccountId = s.providerAccountId;
  if (s.worktreeCwd) next.worktreeCwd = s.worktreeCwd;
  if (s.branch) next.branch = s.branch;
  const digest = conversationSnapshot(s.blocks, s.blocks[range.end].id) ?? "";
  next.sidechat = { sourceSessionId: s.id, sourceTitle: source || "Untitled", ...(digest ? { sourceContext: sidechatContext(source, digest) } : {}) };
  next.relation = { parentId: s.id, relation: "sidechat" };
  return next;
}
