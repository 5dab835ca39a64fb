// The title a chat's first message earns once it went out: the title
// helper proposes one (and maybe the issue or pull request the message is
// about), which replaces a title the user has not chosen, and the chat is
// linked to the GitHub item the message names. Every failure leaves the
// chat as it was.

import { generateSessionTitle, type SessionTitle } from "../aiHelper/texts";
import { githubWorkItemLookup } from "../github";
import { normalizeLinkedWorkItem } from "../sessionStore";
import { resolveWorkItemFromText, type LinkedWorkItem, type WorkItemLookup } from "../workItems";
import type { Session } from "../workspace";

export interface TitleRequest {
  sessionId: string;
  harness: string;
  /** The checkout the message works in. */
  cwd: string;
  message: string;
  providerAccountId?: string;
  /** The title the message gave the chat when it went out ("" when none): still this, it is replaced. */
  provisional: string;
  /** Any title is replaced, unless `superseded` says a newer turn started. */
  refresh: boolean;
  superseded: () => boolean;
}

export interface TitleDeps {
  generate(input: { chatHarness: string; sessionId: string; cwd: string; message: string; providerAccountId?: string }): Promise<SessionTitle | null>;
  lookup: WorkItemLookup;
}

const realDeps: TitleDeps = { generate: generateSessionTitle, lookup: githubWorkItemLookup };

interface TitleHost {
  session(id: string): Session | undefined;
  updateSession(id: string, next: (s: Session) => Session): void;
}

/** Asks for the chat's title and links its work item; settles when both are done. */
export async function titleFromFirstMessage(host: TitleHost, req: TitleRequest, deps: TitleDeps = realDeps): Promise<void> {
  const proposed = await deps
    .generate({ chatHarness: req.harness, sessionId: req.sessionId, cwd: req.cwd, message: req.message, providerAccountId: req.providerAccountId })
    .catch(() => null);
  if (proposed?.title) {
    const title = `${req.harness} · ${proposed.title}`;
    host.updateSession(req.sessionId, (s) => {
      const replaceable = req.refresh ? !req.superseded() : !s.title || s.title === req.provisional;
      return replaceable && s.title !== title ? { ...s, title } : s;
    });
  }
  if (host.session(req.sessionId)?.linkedWorkItem) return;
  const item = await linkedItemFor(req, proposed, deps.lookup);
  if (!item) return;
  host.updateSession(req.sessionId, (s) => (s.linkedWorkItem ? s : { ...s, linkedWorkItem: item }));
}

/** The message's address, its "PR 12" / "issue 7", the helper's number in the checkout's repository, or "this PR". */
async function linkedItemFor(req: TitleRequest, proposed: SessionTitle | null, lookup: WorkItemLookup): Promise<LinkedWorkItem | null> {
  let fallback: LinkedWorkItem | null = null;
  if (proposed?.workItem) {
    const repo = await lookup.repository(req.cwd).catch(() => null);
    fallback = repo ? (normalizeLinkedWorkItem({ kind: proposed.workItem.kind, repo, number: proposed.workItem.number }) ?? null) : null;
  }
  return resolveWorkItemFromText(req.message, req.cwd, lookup, fallback);
}
