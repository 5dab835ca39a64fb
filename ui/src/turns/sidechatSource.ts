// A side chat answers from its source's conversation until it has one of
// its own. Before such a message goes out, the source is read: from the
// window's session list when it is there, else from the store (waiting at
// most 5 seconds, after which the context the side chat was opened with
// stands in).

import type { Session } from "../workspace";
import { titleWithoutHarness } from "./branching";
import { sidechatContext } from "./continuation";
import { conversationSnapshot } from "./sideQuestions";

export const SIDECHAT_LOAD_MS = 5_000;
export const SIDECHAT_REFUSED = "The sidechat could not accept this message.";
export const SIDECHAT_UNLOADED = "The sidechat could not load its source context.";

export interface SidechatContext {
  sourceTitle: string;
  sourceContext?: string;
}

interface StoredSidechat {
  sourceSessionId?: string;
  sourceTitle?: string;
  sourceContext?: string;
}

export const sidechatOf = (s: Session): StoredSidechat | null =>
  s.sidechat && typeof s.sidechat === "object" ? (s.sidechat as StoredSidechat) : null;

/** The source context still goes with the next message: no user turn yet, or no agent conversation. */
export const sidechatNeedsContext = (s: Session): boolean =>
  !!sidechatOf(s) && (!s.providerSessionId || !s.blocks.some((b) => b.role === "user" && !b.draft));

/** The context of a source session: its title without the agent's prefix and the digest of its turns. */
export function contextOfSource(source: Session): SidechatContext {
  const title = titleWithoutHarness(source);
  const last = source.blocks[source.blocks.length - 1];
  const digest = last ? conversationSnapshot(source.blocks, last.id) : null;
  return { sourceTitle: title || "Untitled", ...(digest ? { sourceContext: sidechatContext(title, digest) } : {}) };
}

/**
 * The side chat's source context: the live source's, else the stored
 * source's once loaded, else (not found, or not loaded in time) the context
 * the side chat keeps. A failing load rejects.
 */
export async function loadSidechatContext(
  side: Session,
  live: (id: string) => Session | undefined,
  load: (id: string) => Promise<Session | null>,
  timeoutMs = SIDECHAT_LOAD_MS,
): Promise<SidechatContext> {
  const stored = sidechatOf(side) ?? {};
  const fallback: SidechatContext = { sourceTitle: stored.sourceTitle || "Untitled", ...(stored.sourceContext ? { sourceContext: stored.sourceContext } : {}) };
  const id = stored.sourceSessionId;
  if (!id) return fallback;
  const present = live(id);
  if (present) return contextOfSource(present);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), timeoutMs)));
  try {
    const source = await Promise.race([load(id), late]);
    return source ? contextOfSource(source) : fallback;
  } finally {
    clearTimeout(timer);
  }
}
