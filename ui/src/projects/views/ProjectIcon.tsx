// A project's mark: its logo when it has one, else its pixel mascot in the
// project's colour (both frames while the project works).

import { projectLogoUrl } from "../logos";
import type { ProjectDecor } from "../decor";
import { mascotPaths, type MascotName } from "../mascots";

export function Mascot({ name, color, size = 16, active = false }: { name: MascotName; color: string; size?: number; active?: boolean }) {
  const paths = mascotPaths(name);
  return (
    <svg className="project-mascot" data-active={active || undefined} width={size} height={size} viewBox="0 0 8 8" aria-hidden="true" style={{ color }} shapeRendering="crispEdges">
      <path className="project-mascot-rest" d={paths.rest} fill="currentColor" />
      {active && <path className="project-mascot-talk" d={paths.talk} fill="currentColor" />}
    </svg>
  );
}

export function ProjectIcon({ decor, size = 16, active = false }: { decor: ProjectDecor; size?: number; active?: boolean }) {
  if (decor.logo) {
    return <img className="project-logo" src={projectLogoUrl(decor.logo)} width={size} height={size} alt="" draggable={false} />;
  }
  return <Mascot name={decor.mascot} color={decor.color} size={size} active={active} />;
}
