// The marks of a project in pickers and cards: its glyph, its name beside
// the glyph, and the "Personal" label.

import { UserRound } from "../lib/icons";
import { projectName } from "../lib/paths";
import { GROUP_PALETTE } from "../sidebar";

/** The project's glyph: its initial on its colour. */
export function ProjectIcon({ cwd }: { cwd: string }) {
  const name = projectName(cwd);
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (h * 31 + name.charCodeAt(i)) >>> 0;
  const color = GROUP_PALETTE[(h % 8) + 1];
  return (
    <span className="project-icon" style={{ background: `color-mix(in srgb, ${color} 30%, transparent)`, color }} aria-hidden>
      {name.slice(0, 1).toUpperCase()}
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
