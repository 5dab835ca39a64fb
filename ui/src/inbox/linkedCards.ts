// The host side of the linked-activity cards: a chat told of new activity on
// its linked item gets a loading card, the item's thread is read again past
// the cache, and the card is filled or marked failed while the chat's latest
// update is still the one it was made for.

import { getGithubWorkItemThread } from "../github";
import { currentSessionHost, type Session } from "../workspace";
import { linkedWorkItemKey } from "./poller";
import { buildLinkedActivityCard, failLinkedActivityCard, fillLinkedActivityCard, readLinkedActivityCard, type LinkedActivityCard, type LinkedChat, type LinkedChatUpdate } from "./linkedActivity";

interface LinkedWorkItem {
  kind: string;
  repo: string;
  number: number;
  url?: string;
}

export function readLinkedWorkItem(value: unknown): LinkedWorkItem | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if ((v.kind !== "pr" && v.kind !== "issue") || typeof v.repo !== "string" || !v.repo.includes("/") || typeof v.number !== "number") return null;
  return { kind: v.kind, repo: v.repo, number: v.number, url: typeof v.url === "string" ? v.url : undefined };
}

/** The chats the poll looks at: those linked to a GitHub issue or pull request, Ask chats aside. */
export function linkedChatsOf(sessions: readonly Session[]): LinkedChat[] {
  const chats: LinkedChat[] = [];
  for (const s of sessions) {
    const item = readLinkedWorkItem(s.linkedWorkItem);
    if (!item || s.inboxAsk) continue;
    chats.push({ sessionId: s.id, key: linkedWorkItemKey(item), updatedAt: typeof s.updatedAt === "number" ? s.updatedAt : 0, archived: s.archived === true });
  }
  return chats;
}

export interface LinkedCardLoader {
  /** Takes the poll's latest updates; a chat whose update is new gets its card loaded. */
  hear(updates: Map<string, LinkedChatUpdate>): void;
}

export function createLinkedCardLoader(readThread = getGithubWorkItemThread): LinkedCardLoader {
  const latest = new Map<string, number>();
  const loading = new Set<string>();
  const put = (id: string, card: LinkedActivityCard) => currentSessionHost()?.updateSession(id, (s) => ({ ...s, linkedWorkItemUpdateCard: card }));

  async function load(update: LinkedChatUpdate): Promise<void> {
    const host = currentSessionHost();
    const s = host?.session(update.sessionId);
    if (!host || !s) return;
    const shown = readLinkedActivityCard(s.linkedWorkItemUpdateCard);
    if ((shown && shown.updatedAt === update.updatedAt && shown.status !== "error") || loading.has(s.id)) return;
    loading.add(s.id);
    const card = buildLinkedActivityCard(update);
    put(s.id, card);
    const item = readLinkedWorkItem(s.linkedWorkItem) ?? update.item;
    let next: LinkedActivityCard;
    try {
      next = fillLinkedActivityCard(card, await readThread(s.worktreeCwd || s.cwd, item.repo, item.kind, item.number, true));
    } catch {
      next = failLinkedActivityCard(card);
    } finally {
      loading.delete(s.id);
    }
    if (latest.get(s.id) === update.updatedAt) put(s.id, next);
  }

  return {
    hear(updates) {
      for (const [id, update] of updates) {
        latest.set(id, update.updatedAt);
        void load(update);
      }
      for (const id of [...latest.keys()]) if (!updates.has(id)) latest.delete(id);
    },
  };
}

/** A chat as the Inbox's related threads show it. */
export interface RelatedSession {
  id: string;
  title: string;
  harness: string;
  archived?: boolean;
  linkedWorkItem?: unknown;
}

/** The chats linked to each GitHub item, by `linkedWorkItemKey`. */
export function relatedSessionsByItem(sessions: readonly RelatedSession[]): Map<string, RelatedSession[]> {
  const byKey = new Map<string, RelatedSession[]>();
  for (const s of sessions) {
    const item = readLinkedWorkItem(s.linkedWorkItem);
    if (!item) continue;
    const key = linkedWorkItemKey(item);
    byKey.set(key, [...(byKey.get(key) ?? []), s]);
  }
  return byKey;
}

/** The chats of one inbox item (GitHub items only). */
export function relatedSessionsOf(byKey: ReadonlyMap<string, RelatedSession[]>, item: { provider: string; repo: string; kind: string; number: number }): RelatedSession[] {
  if (item.provider !== "github") return [];
  return byKey.get(linkedWorkItemKey(item)) ?? [];
}
