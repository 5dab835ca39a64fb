// The inbox's small texts: status and decision labels, identifiers, the
// search match, relative times, avatars and the prompt that hands an item to
// an agent.

import type { InboxItem } from "./aggregate";

export const GITHUB_AVATAR_BASE = "https://avatars.githubusercontent.com";

export function githubAvatarUrl(login: string, size = 64): string {
  const name = login.trim();
  return name ? `${GITHUB_AVATAR_BASE}/${encodeURIComponent(name)}?s=${size}` : "";
}
export function inboxAvatarUrl(provider: string, login: string, avatarUrl?: string): string {
  const given = (avatarUrl ?? "").trim();
  if (given) return given;
  return provider === "github" ? githubAvatarUrl(login) : "";
}

const UNITS: [Intl.RelativeTimeFormatUnit, number][] = [
  ["second", 60],
  ["minute", 60],
  ["hour", 24],
  ["day", 7],
  ["week", 4.34524],
  ["month", 12],
  ["year", Infinity],
];
export function relativeTimeText(timestamp: string, now = Date.now(), locale?: string): string {
  const t = Date.parse(timestamp);
  if (!Number.isFinite(t)) return "";
  let value = Math.round((t - now) / 1000);
  for (const [unit, divisor] of UNITS) {
    if (Math.abs(value) < divisor) return new Intl.RelativeTimeFormat(locale, { numeric: "auto" }).format(value, unit);
    value = Math.round(value / divisor);
  }
  return "";
}

const DECISIONS: Record<string, string> = { APPROVED: "Approved", CHANGES_REQUESTED: "Changes requested", REVIEW_REQUIRED: "Review required" };
const REVIEW_STATES: Record<string, string> = { APPROVED: "Approved", CHANGES_REQUESTED: "Requested changes", DISMISSED: "Dismissed", COMMENTED: "Commented" };
export const reviewDecisionLabel = (decision: string) => DECISIONS[decision.trim().toUpperCase()] ?? "";
export const reviewStateLabel = (state: string) => REVIEW_STATES[state.trim().toUpperCase()] ?? "";

const REASONS: Record<string, string> = {
  assigned: "Assigned to you",
  mentioned: "Mentioned you",
  directly_addressed: "Mentioned you",
  review_requested: "Review requested",
  review_submitted: "Review submitted",
  approval_required: "Approval required",
  build_failed: "Pipeline failed",
  unmergeable: "Cannot be merged",
  merge_train_removed: "Removed from merge train",
  member_access_requested: "Access requested",
  marked: "Added to your to-dos",
};
export function attentionReasonLabel(reason: string): string {
  const key = reason.trim().toLowerCase();
  if (REASONS[key]) return REASONS[key];
  const words = key.split("_").filter(Boolean).join(" ");
  return words ? words[0].toUpperCase() + words.slice(1) : "";
}

const str = (v: unknown) => (typeof v === "string" ? v : "");

export function inboxStatusLabel(item: Pick<InboxItem, "provider" | "draft" | "state"> & { stateType?: unknown }): "Open" | "Draft" | "Closed" | "Merged" {
  const type = str(item.stateType).trim().toLowerCase();
  if (item.provider === "linear") return type === "completed" || type === "canceled" ? "Closed" : "Open";
  if (item.provider === "jira") return type === "done" ? "Closed" : "Open";
  if (item.draft) return "Draft";
  const state = str(item.state).toLowerCase();
  return state === "merged" ? "Merged" : state === "closed" ? "Closed" : "Open";
}

export function inboxItemIdentifier(item: Pick<InboxItem, "provider" | "number"> & { identifier?: unknown }): string {
  if (item.provider === "linear" || item.provider === "jira") return str(item.identifier).trim() || `#${item.number}`;
  return `#${item.number}`;
}

const kindWords = (item: InboxItem) =>
  item.kind === "pr" ? (item.provider === "gitlab" ? "merge request mr" : "pull request pr") : item.kind === "linear" ? "linear issue" : item.kind === "jira" ? "jira issue" : "issue";

/** The items whose words hold the search text (all of them for an empty text). */
export function filterInboxItems<T extends InboxItem>(items: readonly T[], search: string): T[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...items];
  return items.filter((item) =>
    [
      item.title,
      item.repo,
      item.projectPath,
      str(item.identifier),
      str(item.teamName),
      str(item.projectName),
      str(item.attentionReason),
      kindWords(item),
      `#${item.number}`,
      String(item.number),
      ...item.labels.map((l) => l.name),
      ...item.assignees.map((a) => a.login),
    ]
      .join(" ")
      .toLowerCase()
      .includes(needle),
  );
}

const trackerName = (provider: string) => (provider === "linear" ? "Linear" : "Jira");

export function workItemPrompt(item: InboxItem, note = ""): string {
  const url = item.url.trim();
  const lines: string[] = [];
  if (item.provider === "linear" || item.provider === "jira") {
    const name = trackerName(item.provider);
    const identifier = str(item.identifier).trim() || `${name} #${item.number}`;
    lines.push(`Work on this ${name} issue:`, "", `${identifier} ${item.title.trim() || identifier}`);
    if (url) lines.push(url);
    if (note.trim()) lines.push("", note.trim());
  } else {
    const provider = item.provider === "gitlab" ? "GitLab" : item.provider === "azuredevops" ? "ADO" : "GitHub";
    const kind = item.kind === "pr" ? (item.provider === "gitlab" ? "merge request" : "pull request") : "issue";
    lines.push(`Work on this ${provider} ${kind}:`, "", item.title.trim() ? `#${item.number} ${item.title.trim()}` : `${provider} ${kind} #${item.number}`);
    if (url) lines.push(url);
  }
  return `${lines.join("\n")}\n`;
}

export function workItemChatContext(item: InboxItem, note = "") {
  const identifier = inboxItemIdentifier(item);
  const issueOnly = item.provider === "linear" || item.provider === "jira";
  return {
    provider: item.provider,
    kind: item.kind,
    identifier,
    title: item.title.trim() || identifier,
    url: item.url.trim(),
    source: (issueOnly && str(item.teamName)) || item.repo,
    labels: item.labels.slice(0, 2),
    prompt: workItemPrompt(item, note).trimEnd(),
  };
}

export function joinPromptAndNote(context: { prompt: string }, text: string): string {
  return [context.prompt.trim(), text.trim()].filter(Boolean).join("\n\n");
}
