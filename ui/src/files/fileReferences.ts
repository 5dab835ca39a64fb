// Resolution of file references found in text (a path with a line number in an
// agent's answer, a bare file name) to a file of the project, through the
// project's cached file list and, for a file that no longer exists there,
// through the related projects.

import { isPathWithin, relativePath, resolveLinkTarget, samePath, trimTrailingSlashes } from "../lib/paths";
import { listProjectFiles, statFiles, type ProjectFileEntry } from "./fileApi";
import { load, recentFiles } from "./projectFileCache";

const MAX_RELATED_PROJECTS = 6;

export interface KnownProjects {
  /** The known project folders. */
  projects: readonly string[];
  /** The project groups, each a list of project folders. */
  groups: readonly (readonly string[])[];
}

let knownProjects: () => KnownProjects = () => ({ projects: [], groups: [] });

/** Installs the source of known projects and groups (the sidebar's project list registers it at start). */
export function setKnownProjectsSource(source: () => KnownProjects): void {
  knownProjects = source;
}

/** The projects that contain the folder, closest first, then those sharing a group with it or with them; at most 6. */
export function relatedProjects(folder: string): string[] {
  const { projects, groups } = knownProjects();
  const containing = projects
    .filter((p) => !samePath(p, folder) && isPathWithin(folder, p))
    .sort((a, b) => trimTrailingSlashes(b).length - trimTrailingSlashes(a).length);
  const out: string[] = [];
  const add = (p: string) => {
    if (samePath(p, folder) || isPathWithin(p, folder)) return;
    if (!out.some((q) => samePath(q, p))) out.push(p);
  };
  containing.forEach(add);
  const anchors = [folder, ...containing];
  for (const group of groups)
    if (group.some((member) => anchors.some((a) => samePath(a, member)))) group.forEach(add);
  return out.slice(0, MAX_RELATED_PROJECTS);
}

/** The reference as a path below the folder: positions, "file://" and leading "./" or "/" removed. */
function relativeForm(reference: string, candidate: string, folder: string): string {
  let text = reference.trim().replace(/\\/g, "/");
  text = text.replace(/:\d+(?::\d+)?$/, "").replace(/#L\d+(?:-L\d+)?$/, "");
  if (/^file:\/\//i.test(text)) {
    text = text.slice(7);
    try {
      text = decodeURIComponent(text);
    } catch {
      // kept as written
    }
  }
  text = text.replace(/^(?:\.\/)+/, "").replace(/^\/+/, "");
  if (isPathWithin(candidate, folder) && !samePath(candidate, folder)) return relativePath(candidate, folder);
  return text;
}

const endsWithPath = (path: string, tail: string) => path === tail || path.endsWith("/" + tail);

function lastSegment(path: string): string {
  const index = path.lastIndexOf("/");
  return index < 0 ? path : path.slice(index + 1);
}

/** The best of several files of one name: the most recently opened, else the shortest fitting the reference, else the shortest. */
function bestOf(entries: ProjectFileEntry[], relative: string, recent: readonly string[]): ProjectFileEntry {
  const opened = recent.find((path) => entries.some((e) => e.path === path));
  if (opened) return entries.find((e) => e.path === opened)!;
  const shortest = (list: ProjectFileEntry[]) => list.reduce((a, b) => (b.relative.length < a.relative.length ? b : a));
  const fitting = entries.filter((e) => endsWithPath(e.relative, relative));
  return shortest(fitting.length ? fitting : entries);
}

async function throughRelatedProjects(folder: string, candidate: string, relative: string): Promise<string | null> {
  if (folder === "~" || !isPathWithin(candidate, folder)) return null;
  try {
    const [stat] = await statFiles([candidate]);
    if (stat && stat.mtimeMs !== null) return null;
  } catch {
    return null;
  }
  const name = lastSegment(relative);
  for (const project of relatedProjects(folder)) {
    let files: ProjectFileEntry[];
    try {
      files = await listProjectFiles(project);
    } catch {
      continue;
    }
    const named = files.filter((f) => f.name === name);
    if (named.length === 0) continue;
    const fitting = named.filter((f) => endsWithPath(f.relative, relative));
    return bestOf(fitting.length ? fitting : named, relative, recentFiles(project)).path;
  }
  return null;
}

export interface ReferenceOptions {
  /** Answer the reference unchanged. */
  exact?: boolean;
}

/** A full path for a file reference found in text, or null when the text names no file. */
export async function resolveProjectFileReference(
  folder: string,
  reference: string,
  options: ReferenceOptions = {},
): Promise<string | null> {
  if (options.exact) return reference;
  const candidate = resolveLinkTarget(reference, folder)?.path;
  if (!candidate) return null;
  const relative = relativeForm(reference, candidate, folder);
  let list: ProjectFileEntry[];
  try {
    list = await load(folder);
  } catch {
    return candidate;
  }
  if (list.length === 0) return (await throughRelatedProjects(folder, candidate, relative)) ?? candidate;
  const wanted = trimTrailingSlashes(candidate);
  const same = list.find((e) => trimTrailingSlashes(e.path) === wanted);
  if (same) return same.path;
  const exact = list.find((e) => e.relative === relative);
  if (exact) return exact.path;
  const tails = list.filter((e) => endsWithPath(e.relative, relative) || endsWithPath(relative, e.relative));
  if (tails.length === 1) return tails[0].path;
  const named = list.filter((e) => e.name === lastSegment(relative));
  if (named.length === 0) return (await throughRelatedProjects(folder, candidate, relative)) ?? candidate;
  if (named.length === 1) return named[0].path;
  return bestOf(named, relative, recentFiles(folder)).path;
}
