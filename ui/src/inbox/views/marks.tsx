// The inbox's small marks: each source's logo, the status mark of an item
// (its state's icon in the state's colour) and an open project's logo or
// mascot.

import { AzureDevops, CheckCircle, CircleDot, CircleX, GitMerge, Github, Gitlab, GitPullRequest, GitPullRequestClosed, GitPullRequestDraft, Jira, Linear, type IconComponent } from "../../lib/icons";
import { labelColor } from "../../composer";
import { projectName } from "../../lib/paths";
import { ProjectIcon, projectDecor, type DecorMaps } from "../../projects";
import type { InboxItem, InboxProvider } from "../aggregate";
import { inboxStatusLabel } from "../text";

export const SOURCE_NAMES: Record<InboxProvider, string> = { github: "GitHub", linear: "Linear", jira: "Jira", gitlab: "GitLab", azuredevops: "ADO" };

const SOURCE_LOGOS: Record<InboxProvider, IconComponent> = { github: Github, linear: Linear, jira: Jira, gitlab: Gitlab, azuredevops: AzureDevops };

export function SourceLogo({ provider, size = 13 }: { provider: InboxProvider; size?: number }) {
  const Logo = SOURCE_LOGOS[provider] ?? Github;
  return <Logo className={`inbox-source-logo inbox-source-logo-${provider}`} size={size} aria-hidden />;
}

export type StatusTone = "muted" | "violet" | "rose" | "emerald";

export interface StatusMark {
  label: "Open" | "Draft" | "Closed" | "Merged";
  icon: IconComponent;
  tone: StatusTone;
}

const str = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");

/** The mark of an item's status: a completed GitHub issue is a violet check, other closed items the rose closed icon. */
export function inboxStatusMark(item: Pick<InboxItem, "provider" | "kind" | "draft" | "state"> & { stateReason?: unknown; stateType?: unknown }): StatusMark {
  const label = inboxStatusLabel(item);
  const pr = item.kind === "pr" && item.provider !== "linear" && item.provider !== "jira";
  switch (label) {
    case "Draft":
      return { label, icon: GitPullRequestDraft, tone: "muted" };
    case "Merged":
      return { label, icon: GitMerge, tone: "violet" };
    case "Closed":
      if (item.provider === "github" && item.kind === "issue" && str(item.stateReason) === "completed") return { label, icon: CheckCircle, tone: "violet" };
      return { label, icon: pr ? GitPullRequestClosed : CircleX, tone: "rose" };
    default:
      return { label, icon: pr ? GitPullRequest : CircleDot, tone: "emerald" };
  }
}

export function StatusMarkIcon({ item, size = 13 }: { item: Parameters<typeof inboxStatusMark>[0]; size?: number }) {
  const mark = inboxStatusMark(item);
  const Icon = mark.icon;
  return <Icon className={`inbox-status-mark inbox-tone-${mark.tone}`} data-status={mark.label} size={size} aria-hidden />;
}

/** An open project's logo, else its mascot. */
export function ProjectMark({ path, decor, size = 12 }: { path: string; decor?: DecorMaps; size?: number }) {
  return (
    <span className="inbox-project-mark" aria-hidden>
      <ProjectIcon decor={projectDecor(path, projectName(path), decor)} size={size} />
    </span>
  );
}

/** A label chip: its name, with a dot of its colour when that is six hexadecimal digits. */
export function LabelChip({ label }: { label: { name: string; color: string } }) {
  const color = labelColor(label.color);
  return (
    <span className="inbox-label">
      {color && <span className="inbox-label-dot" style={{ background: color }} aria-hidden />}
      {label.name}
    </span>
  );
}
