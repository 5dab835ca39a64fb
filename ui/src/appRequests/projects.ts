// Which project an app action works on: the `project` an orvo names or its
// only one, the caller's own folder otherwise, and the guard that keeps an
// orvo inside its assigned projects.

import { pathKey, projectName as displayName } from "../lib/paths";
import type { AppServices } from "./services";
import { fail, isProjectFolder, optionalText, projectPath, type Input } from "./values";
import type { Session } from "../workspace";

export interface Caller {
  session: Session;
  requestId: string;
  services: AppServices;
}


function projectList(projects: readonly string[]): string {
  return projects.length ? projects.map((p) => `${displayName(p)} (${p})`).join(", ") : "none yet; the user adds them from your details panel";
}

const ownFolder = (c: Caller): string => {
  const cwd = c.session.cwd;
  if (!isProjectFolder(cwd, c.services.home)) fail("Choose a project folder in this session first");
  return cwd;
};

export const orvoOfCaller = (c: Caller) => c.services.orvoOf(c.session.id);

/** `project`: an orvo's chosen or only project, or the caller's own folder. */
export function chooseProject(c: Caller, input: Input): string {
  if (input.project !== undefined && input.projectCwd !== undefined) fail("Use project or projectCwd, not both");
  const orvo = orvoOfCaller(c);
  if (!orvo) {
    if (input.project !== undefined) fail("project is only for a Orvo");
    return ownFolder(c);
  }
  const named = optionalText(input, "project", 4096);
  if (named !== undefined) {
    const key = pathKey(named);
    const byPath = orvo.projects.find((p) => pathKey(p) === key);
    if (byPath) return byPath;
    const byName = orvo.projects.filter((p) => displayName(p) === named);
    if (byName.length === 1) return byName[0];
    return fail(`Not one of your projects. Yours: ${projectList(orvo.projects)}`);
  }
  const here = orvo.projects.find((p) => pathKey(p) === pathKey(c.session.cwd));
  if (here) return here;
  if (orvo.projects.length === 1) return orvo.projects[0];
  return fail(`Pass "project" to choose one. Yours: ${projectList(orvo.projects)}`);
}

/** The default of a `projectCwd` key: the caller's folder, or the orvo's project here or its only one. */
export function defaultProjectCwd(c: Caller): string {
  const orvo = orvoOfCaller(c);
  if (!orvo) return ownFolder(c);
  const here = orvo.projects.find((p) => pathKey(p) === pathKey(c.session.cwd));
  if (here) return here;
  if (orvo.projects.length === 1) return orvo.projects[0];
  return fail(orvo.projects.length ? 'Pass "projectCwd" to choose one of your projects.' : "Your Orvo has no assigned projects");
}

/** An orvo touches only its own projects. */
export function guardProject(c: Caller, path: string | null | undefined): void {
  const orvo = orvoOfCaller(c);
  if (!orvo) return;
  if (!path || !orvo.projects.some((p) => pathKey(p) === pathKey(path))) fail("This project is not assigned to your Orvo");
}

/** `projectCwd` checked by the path rule and the guard; undefined when absent. */
export function projectCwdOf(c: Caller, input: Input): string | null | undefined {
  if (input.projectCwd === undefined) return undefined;
  const path = projectPath(input, "projectCwd", c.services.home);
  if (path !== null) guardProject(c, path);
  return path;
}

/** The caller is an orvo's own conversation (not one of its habit runs). */
export const isOrvoChat = (c: Caller): boolean => c.services.isOrvo(c.session.id);

/** The other session, found in the project. */
export async function sessionInProject(c: Caller, project: string, sessionId: string): Promise<Session> {
  const listed = await c.services.sessions(project);
  const found = listed.some((s) => s.id === sessionId) ? await c.services.session(sessionId) : null;
  if (!found || pathKey(found.cwd) !== pathKey(project)) fail("Session was not found in this project");
  return found as Session;
}
