// The project-locations store: each local project folder's identity under its
// folder key ("orvex.projectLocations"), so a project whose folder got a new
// name or place on its volume can be found again before a message is sent.

import { definePreference } from "../lib/preferences";
import { homeDirectoryOrNull, isRemotePath, pathKey, samePath, toSlashes, trimTrailingSlashes } from "../lib/paths";
import { resolveProjectLocation, type ProjectLocation } from "./fileApi";

type LocationMap = Record<string, ProjectLocation>;

const normalised = (path: string) => trimTrailingSlashes(toSlashes(path));

function readLocations(raw: string | null): LocationMap {
  if (raw === null) return {};
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return {};
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const out: LocationMap = {};
  for (const [key, entry] of Object.entries(value as Record<string, unknown>)) {
    if (!entry || typeof entry !== "object") continue;
    const { path, identity } = entry as Record<string, unknown>;
    if (typeof path !== "string" || path === "" || typeof identity !== "string" || identity === "") continue;
    out[key] = { path: normalised(path), identity };
  }
  return out;
}

export const projectLocationsPreference = definePreference<LocationMap>({
  key: "orvex.projectLocations",
  read: readLocations,
  write: (value) => JSON.stringify(value),
});

function update(change: (map: LocationMap) => void): void {
  const map = projectLocationsPreference.load();
  change(map);
  try {
    projectLocationsPreference.save(map);
  } catch {
    // a full or refused storage keeps what it had
  }
}

/** A folder of this machine that can be a project: not blank, "/", "~", a bare drive or the home folder. */
export function isLocalProjectFolder(path: string): boolean {
  const value = path.trim();
  if (value === "" || value === "~" || isRemotePath(value)) return false;
  if (/^[A-Za-z]:[\\/]*$/.test(value)) return false;
  const trimmed = normalised(value);
  if (trimmed === "/") return false;
  const home = homeDirectoryOrNull();
  return !(home && samePath(trimmed, home));
}

export function storedProjectLocation(path: string): ProjectLocation | null {
  return projectLocationsPreference.load()[pathKey(path)] ?? null;
}

/** Stores the identity of each local project folder; errors are ignored. */
export async function rememberProjectLocations(paths: readonly string[]): Promise<void> {
  await Promise.all(
    paths.filter(isLocalProjectFolder).map(async (path) => {
      try {
        const answer = await resolveProjectLocation(path);
        if (answer) update((map) => void (map[pathKey(answer.path)] = { path: normalised(answer.path), identity: answer.identity }));
      } catch {
        // an unreadable folder is remembered on a later pass
      }
    }),
  );
}

export interface SyncedLocation {
  path: string;
  identity: string;
  moved: boolean;
}

const pendingSyncs = new Map<string, Promise<SyncedLocation | null>>();

/**
 * Finds the folder again: the folder itself, or the folder that carries its
 * stored identity after a rename. Null when it cannot be found. Callers of one
 * folder share the pending sync.
 */
export function syncProjectLocation(path: string): Promise<SyncedLocation | null> {
  if (!isLocalProjectFolder(path)) return Promise.resolve({ path, identity: "", moved: false });
  const key = pathKey(path);
  const pending = pendingSyncs.get(key);
  if (pending) return pending;
  const run = (async () => {
    const stored = projectLocationsPreference.load()[key];
    const answer = await resolveProjectLocation(path, stored?.identity ?? null);
    if (!answer) return null;
    const found = normalised(answer.path);
    const moved = !samePath(found, path);
    update((map) => {
      if (moved) delete map[key];
      map[pathKey(found)] = { path: found, identity: answer.identity };
    });
    return { path: found, identity: answer.identity, moved };
  })();
  pendingSyncs.set(key, run);
  const clear = () => {
    if (pendingSyncs.get(key) === run) pendingSyncs.delete(key);
  };
  run.then(clear, clear);
  return run;
}

/** Forgets the folder (its project was removed with its data). */
export function forgetProjectLocation(path: string): void {
  update((map) => void delete map[pathKey(path)]);
}
