// The overview's Changes tab: the changes made in the orvo's chat session
// across its projects, by repository, each with its commit panel, each
// project's checkouts named after it.

import { SessionRepositories } from "../../checkpoints";
import { orvoDisplayName, orvoProfile } from "../roster";
import { orvoSessionHost } from "../session";
import type { OrvoDetailsTabProps } from "./OrvoDetailsPanel";

export const noProjectText = (name: string) => `Give ${name} a project to work on, and its changes show up here to commit.`;

export function OrvoChangesTab({ entry, onCount }: OrvoDetailsTabProps) {
  const chat = entry.sessionId ? orvoSessionHost()?.liveSession(entry.sessionId) : undefined;
  if (!entry.projects.length || !entry.sessionId || !chat) {
    return <div className="orvo-settings-hint">{noProjectText(orvoDisplayName(entry))}</div>;
  }
  return <SessionRepositories sessionId={entry.sessionId} cwd={chat.cwd} visible projects={orvoProfile(entry).projects} onCount={onCount} />;
}
