// The marks of a project in pickers and cards: its logo or mascot in its
// colour, its name beside it, and the "Personal" label.

import { UserRound } from "../lib/icons";
import { projectName } from "../lib/paths";
import { ProjectIcon as DecorIcon, projectDecor } from "../projects";

/** The project's logo (14 px) when it has one, else its mascot in its colour. */
export function ProjectIcon({ cwd }: { cwd: string }) {
  return (
    <span className="project-icon" aria-hidden>
      <DecorIcon decor={projectDecor(cwd)} size={14} />
    </span>
  );
}

export function ProjectLabel({ cwd }: { cwd: string }) {
  return (
    <span className="project-label">
      <ProjectIcon cwd={cwd} />
      <span className="project-label-name">{projectName(cwd)}</span>
    </span>
  );
}

export function PersonalLabel() {
  return (
    <span className="project-label">
      <UserRound size={14} aria-hidden />
      <span className="project-label-name">Personal</span>
    </span>
  );
}
