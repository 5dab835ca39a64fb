// A session's linked GitHub issue or pull request: made from an address, a
// prompt, an inbox item or an automation, compared and matched. The folder's
// repository and current pull request come from the GitHub lookups, handed
// in by the caller.

import { normalizeLinkedWorkItem, type LinkedWorkItem } from "../sessionStore";

export type { LinkedWorkItem };

/** The GitHub facts of a folder the text form needs. */
export interface WorkItemLookup {
  /** "{owner}/{name}" of the folder's GitHub remote, or null. */
  repository(cwd: string): Promise<string | null>;
  /** The address of the folder's current pull request, or null. */
  currentPullRequest(cwd: string): Promise<string | null>;
}

const ADDRESS = /https?:\/\/github\.com\/([A-Za-z0-9_.-]+)\/([A-Za-z0-9_.-]+)\/(pull|issues)\/(\d+)\b/i;

function canonical(kind: "pr" | "issue", repo: string, number: number): LinkedWorkItem | null {
  return normalizeLinkedWorkItem({ kind, repo, number }) ?? null;
}

/** The first GitHub issue or pull request address in the text. */
export function parseWorkItemUrl(text: string): LinkedWorkItem | null {
  const m = ADDRESS.exec(text);
  if (!m) return null;
  const number = Number(m[4]);
  return canonical(m[3].toLowerCase() === "pull" ? "pr" : "issue", `${m[1]}/${m[2]}`, number);
}

const EXACT_ADDRESS = /https?:\/\/github\.com\/([A-Za-z0-9_.-]+)\/([A-Za-z0-9_.-]+)\/(pull|issues)\/(\d+)\/?(?=$|[?#\s])/i;

/** A GitHub issue or pull request address whose path ends at the number (a commit or a file list is none). */
export function parseWorkItemAddress(text: string): LinkedWorkItem | null {
  const m = EXACT_ADDRESS.exec(text.trim());
  if (!m) return null;
  return canonical(m[3].toLowerCase() === "pull" ? "pr" : "issue", `${m[1]}/${m[2]}`, Number(m[4]));
}

const PR_MENTION = /\b(?:PR|pull request)\s*#?\s*(\d+)\b/i;
const ISSUE_MENTION = /\bissue\s*#?\s*(\d+)\b/i;
const CURRENT_PR = /\b(?:this|the|current)\s+(?:PR|pull request)\b/i;

/** The item a prompt names: an address, "PR #12", "issue 7", the fallback, or "this PR". */
export async function resolveWorkItemFromText(text: string, cwd: string, lookup: WorkItemLookup, fallback?: LinkedWorkItem | null): Promise<LinkedWorkItem | null> {
  try {
    const direct = parseWorkItemUrl(text);
    if (direct) return direct;
    const pr = PR_MENTION.exec(text);
    const issue = pr ? null : ISSUE_MENTION.exec(text);
    if (pr || issue) {
      const number = Number((pr ?? issue)![1]);
      if (!Number.isSafeInteger(number) || number <= 0) return null;
      const repo = await lookup.repository(cwd);
      return repo ? canonical(pr ? "pr" : "issue", repo, number) : null;
    }
    if (fallback) return normalizeLinkedWorkItem(fallback) ?? null;
    if (CURRENT_PR.test(text)) {
      const url = await lookup.currentPullRequest(cwd);
      if (!url) return null;
      const fromUrl = parseWorkItemUrl(url);
      if (fromUrl) return { ...fromUrl, kind: "pr", url };
      const repo = await lookup.repository(cwd);
      const n = /\/(\d+)\/?$/.exec(url);
      const item = repo && n ? canonical("pr", repo, Number(n[1])) : null;
      return item ? { ...item, url } : null;
    }
    return null;
  } catch {
    return null;
  }
}

interface InboxItem {
  provider?: unknown;
  kind?: unknown;
  repo?: unknown;
  number?: unknown;
  url?: unknown;
}

/** A GitHub issue or pull request of the inbox or a tracker; its own address is kept. */
export function workItemFromInboxItem(item: InboxItem): LinkedWorkItem | null {
  if (item.provider !== "github" || (item.kind !== "issue" && item.kind !== "pr") || typeof item.repo !== "string") return null;
  const made = canonical(item.kind, item.repo, item.number as number);
  if (!made) return null;
  return typeof item.url === "string" && item.url ? { ...made, url: item.url } : made;
}

interface AutomationLike {
  kind?: unknown;
  eventKind?: unknown;
  eventKey?: unknown;
}

const EVENT_KEY = /^github:(pr|issue):([A-Za-z0-9_.-]+\/[A-Za-z0-9_.-]+):([1-9]\d*)$/i;

/** The item of a GitHub-triggered event automation ("github:{pr|issue}:{owner}/{name}:{n}"). */
export function workItemFromAutomation(a: AutomationLike): LinkedWorkItem | null {
  if (a.kind !== "event" || a.eventKind !== "github" || typeof a.eventKey !== "string") return null;
  const m = EVENT_KEY.exec(a.eventKey);
  if (!m) return null;
  return canonical(m[1].toLowerCase() === "pr" ? "pr" : "issue", m[2], Number(m[3]));
}

export function sameWorkItem(a: LinkedWorkItem | null | undefined, b: LinkedWorkItem | null | undefined): boolean {
  if (!a || !b) return false;
  return a.kind === b.kind && a.number === b.number && a.repo.trim().toLowerCase() === b.repo.trim().toLowerCase();
}

export function sessionsLinkedTo<T extends { linkedWorkItem?: LinkedWorkItem }>(sessions: readonly T[], item: LinkedWorkItem): T[] {
  return sessions.filter((s) => sameWorkItem(s.linkedWorkItem, item));
}
