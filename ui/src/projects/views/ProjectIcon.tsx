// A project's mark: its logo when it has one, else its pixel mascot in the
// project's colour (both frames while the project works).

import { LogoImage } from "./LogoImage";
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
  return <LogoImage path={decor.logo} className="project-logo" size={size} fallback={<Mascot name={decor.mascot} color={decor.color} size={size} active={active} />} />;
}
