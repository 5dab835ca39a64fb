// The Archive page: archived projects with Restore and Delete, the archived
// conversations of the current project, and the sidebar's archived switch.
// The lists are the project store's and the host's; every action is the host's.

import { useEffect, useMemo, useState } from "react";
import { harnessLabel } from "../../harness/types";
import { Bot } from "../../lib/icons";
import { isProjectFolder, projectName, tildePath } from "../../lib/paths";
import { ARCHIVED_PROJECTS_EVENT, archivedProjects, projectDecor } from "../../projects";
import { loadFilters, saveFilters } from "../filters";
import { displayTitle } from "../sessionList";
import { Row, SecondaryButton, SectionCard, Toggle, type SettingsPageProps, type SettingsSessionRow } from "../../settings";

function useArchivedProjects(): string[] {
  const read = () => archivedProjects().map((p) => p.path);
  const [paths, setPaths] = useState(read);
  useEffect(() => {
    const update = () => setPaths(read());
    window.addEventListener(ARCHIVED_PROJECTS_EVENT, update);
    return () => window.removeEventListener(ARCHIVED_PROJECTS_EVENT, update);
  }, []);
  return paths;
}

/** A short month and day in the user's locale; blank for a missing time. */
export function archivedDate(at: number | undefined, locale?: string): string {
  if (!at || !Number.isFinite(at) || at <= 0) return "";
  try {
    return new Date(at).toLocaleDateString(locale, { month: "short", day: "numeric" });
  } catch {
    return "";
  }
}

/** The archived conversations of the host's list, newest first. */
export function archivedConversations(sessions: readonly SettingsSessionRow[]): SettingsSessionRow[] {
  return sessions.filter((s) => s.archived === true).sort((a, b) => (b.updatedAt ?? 0) - (a.updatedAt ?? 0));
}

export function ArchivePage({ host }: SettingsPageProps) {
  const projects = useArchivedProjects();
  const [filters, setFilters] = useState(loadFilters);
  const inProject = isProjectFolder(host.cwd);
  const archived = useMemo(() => archivedConversations(host.sessions), [host.sessions]);
  return (
    <>
      <SectionCard title="Archived projects" description="Archive a project from the rail to keep its chats without listing it in the sidebar.">
        {projects.length === 0 ? (
          <div className="settings-empty">No archived projects.</div>
        ) : (
          projects.map((path) => (
            <div key={path} className="archive-line" data-archived-project={path}>
              <div className="archive-line-text">
                <div className="archive-line-title">{projectDecor(path).label}</div>
                <div className="archive-line-path">{tildePath(path)}</div>
              </div>
              {host.onRestoreProject && <SecondaryButton onClick={() => host.onRestoreProject!(path)}>Restore</SecondaryButton>}
              {host.onDeleteProject && (
                <SecondaryButton danger onClick={() => host.onDeleteProject!(path)}>
                  Delete
                </SecondaryButton>
              )}
            </div>
          ))
        )}
      </SectionCard>
      <SectionCard title={inProject ? `Archived in ${projectName(host.cwd)}` : "Archived conversations"}>
        <Row id="show-archived" label="Show archived in the sidebar" description="Keep archived conversations listed alongside the active ones.">
          <Toggle
            label="Show archived in the sidebar"
            checked={filters.showArchived}
            onChange={(on) => {
              const next = { ...filters, showArchived: on };
              saveFilters(next);
              setFilters(next);
            }}
          />
        </Row>
        {!inProject ? (
          <div className="settings-empty">Open a project to see its archived conversations.</div>
        ) : archived.length === 0 ? (
          <div className="settings-empty">No archived conversations in this project.</div>
        ) : (
          archived.map((s) => (
            <div key={s.id} className="archive-line" data-archived-session={s.id}>
              <span title={harnessLabel(s.harness)} aria-label={harnessLabel(s.harness)} className="opacity-60">
                <Bot size={14} />
              </span>
              <button type="button" className="archive-line-text archive-line-title text-left hover:underline" onClick={() => host.onOpenSession(s.id)}>
                {displayTitle(s)}
              </button>
              <span className="archive-line-date">{archivedDate(s.updatedAt)}</span>
              <SecondaryButton onClick={() => host.onArchiveSession(s.id, false)}>Unarchive</SecondaryButton>
              <SecondaryButton danger onClick={() => host.onDeleteSession(s.id)}>
                Delete
              </SecondaryButton>
            </div>
          ))
        )}
      </SectionCard>
    </>
  );
}
