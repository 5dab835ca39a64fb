// The project header's picker in the inset layout: the current project's
// icon and name with its working copy, opening the project menu ("Switch
// worktree" with the current branch, "Switch project", "Project settings",
// "Settings"), whose first two entries lead to the working-copy list and the
// project picker under the same button.

import { useRef, useState } from "react";
import { ChevronDown, ChevronRight, FolderOpen, GitBranch, Settings, SlidersHorizontal } from "../../lib/icons";
import { isRemotePath, projectName } from "../../lib/paths";
import { primaryModText } from "../../lib/platform";
import { Popover } from "../../lib/popover";
import { ProjectIcon, ProjectPicker, projectDecor, useProjectLists } from "../../projects";
import { openProjectSettings } from "../../providers";
import { currentRootActions } from "../../workspace";
import { MenuRow, menuKeys } from "./menu";
import { useWorkingCopy, WorkingCopyList } from "./WorkingCopySwitcher";

export interface ProjectHeaderPickerProps {
  project: string;
  onSelectProject(path: string): void;
  onNewProject?(): void;
}

type Open = "menu" | "worktrees" | "projects" | null;

export function ProjectHeaderPicker({ project, onSelectProject, onNewProject }: ProjectHeaderPickerProps) {
  const button = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState<Open>(null);
  const lists = useProjectLists(project);
  const look = projectDecor(project, projectName(project), lists.decor);
  const copy = useWorkingCopy(project);
  // Worktrees apply to a local project whose folder is a repository.
  const worktrees = !isRemotePath(project) && copy.hasWorktrees;
  const close = () => setOpen(null);
  return (
    <>
      <button
        ref={button}
        type="button"
        className="project-switcher project-header-picker"
        aria-label={`Project menu, current project ${look.label}${worktrees && copy.branch ? `, ${copy.branch}` : ""}`}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        data-project-header-picker={project}
        onClick={() => setOpen((v) => (v ? null : "menu"))}
        onKeyDown={(e) => {
          if (e.key !== "ArrowDown") return;
          e.preventDefault();
          setOpen("menu");
        }}
      >
        <ProjectIcon decor={look} />
        <span className="project-switcher-label">{look.label}</span>
        {worktrees && copy.branch && (
          <span className="project-header-branch" data-project-header-branch>
            <GitBranch size={11} aria-hidden />
            {copy.label}
          </span>
        )}
        <ChevronDown size={12} aria-hidden />
      </button>
      {open === "menu" && (
        <Popover anchor={button} side="bottom" align="start" gap={4} width={240} onDismiss={close} className="composer-menu" aria-label="Project menu">
          <div
            role="menu"
            aria-label="Project menu"
            className="composer-menu-list"
            onKeyDown={menuKeys(close)}
          >
            {worktrees && (
              <MenuRow
                label="Switch worktree"
                icon={<GitBranch size={13} />}
                autoFocus
                trailing={
                  <span className="project-menu-branch" data-project-menu-branch>
                    {copy.branch}
                    <ChevronRight size={12} aria-hidden />
                  </span>
                }
                data={{ "data-project-menu": "worktree", "aria-haspopup": "dialog" }}
                onChoose={() => setOpen("worktrees")}
              />
            )}
            <MenuRow
              label="Switch project"
              icon={<FolderOpen size={13} />}
              autoFocus={!worktrees}
              trailing={<ChevronRight size={12} aria-hidden />}
              data={{ "data-project-menu": "project", "aria-haspopup": "dialog" }}
              onChoose={() => setOpen("projects")}
            />
            <div className="composer-menu-separator" role="separator" />
            <MenuRow
              label="Project settings"
              icon={<SlidersHorizontal size={13} />}
              title={`Default agent and model for ${look.label}`}
              data={{ "data-project-menu": "project-settings" }}
              onChoose={() => {
                close();
                openProjectSettings(project);
              }}
            />
            <MenuRow
              label="Settings"
              icon={<Settings size={13} />}
              trailing={<span className="menu-shortcut">{primaryModText},</span>}
              data={{ "data-project-menu": "settings" }}
              onChoose={() => {
                close();
                currentRootActions()?.views.openSettings();
              }}
            />
          </div>
        </Popover>
      )}
      {open === "worktrees" && <WorkingCopyList anchor={button} project={project} repoCwd={copy.repoCwd} onClose={close} />}
      {open === "projects" && <ProjectPicker anchor={button} projects={lists.all} current={project} decor={lists.decor} onChoose={onSelectProject} onNewProject={onNewProject} onClose={close} />}
    </>
  );
}
