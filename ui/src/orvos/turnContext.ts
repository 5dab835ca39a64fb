// What the turn driver puts in front of a message in an orvo's own chat: the
// rotation brief when the conversation is full, then the context blocks that
// are due, recorded as sent once the agent tool takes the message.

import { killHarness } from "../harness/client";
import { appAccessBlock, appCommandLine, type TurnContext } from "../turns";
import type { Session } from "../workspace";
import {
  APP_ACCESS_TEXT,
  getOrvoRotation,
  orvoContextBlocks,
  orvoContextDue,
  orvoRotation,
  orvoRotationReason,
  recordOrvoContextSent,
  setOrvoRotation,
  soulFingerprint,
  wrapOrvoContext,
} from "./context";
import { agentFiles, type OrvoFiles } from "./files";
import { awayBlockOf } from "./habits";
import { findOrvoBySession, orvoProfile } from "./roster";

export async function orvoTurnContext(session: Session, prompt: string, turn: { resend: boolean }): Promise<TurnContext> {
  const entry = findOrvoBySession(session.id);
  if (!entry) return { prompt };
  const parts: string[] = [];
  let provider = session.providerSessionId;
  let fresh = false;
  const usage = (session as { context?: { used?: number; window?: number } }).context;
  if (!turn.resend && orvoRotationReason({ providerSessionId: provider, contextUsed: usage?.used, contextWindow: usage?.window })) {
    const { record, brief } = orvoRotation(session.id, session.blocks as unknown as Record<string, unknown>[], getOrvoRotation(session.id), "context", Date.now());
    await killHarness(session.id).catch(() => undefined);
    setOrvoRotation(session.id, record);
    parts.push(brief);
    provider = undefined;
    fresh = true;
  }
  let files: OrvoFiles | null = null;
  try {
    files = await agentFiles(entry.id);
  } catch (e) {
    console.warn("[orvex] could not load the orvo's files", e);
  }
  const brief = await orvoAppBrief();
  const away = awayBlockOf(session.blocks as unknown as Record<string, unknown>[]);
  if (away) parts.push(away);
  if (!files) {
    if (!provider) parts.push(brief);
    return { prompt: wrapOrvoContext(prompt, parts), freshConversation: fresh, appAccess: true };
  }
  const loaded = files;
  const profile = orvoProfile(findOrvoBySession(session.id) ?? entry);
  const fingerprint = soulFingerprint(loaded, profile);
  const due = orvoContextDue(session.id, provider, loaded, fingerprint);
  if (due.soul || due.memory) parts.push(orvoContextBlocks(profile, loaded, due));
  if (due.soul) parts.push(brief);
  return {
    prompt: wrapOrvoContext(prompt, parts),
    freshConversation: fresh,
    appAccess: true,
    onAccepted: (now) => recordOrvoContextSent(session.id, now.providerSessionId ?? provider, loaded, fingerprint),
  };
}

/** The whole app brief with the program's command line; its first sentence alone when the path cannot be asked. */
async function orvoAppBrief(): Promise<string> {
  try {
    return appAccessBlock(await appCommandLine(), true);
  } catch {
    return APP_ACCESS_TEXT;
  }
}
