// Project logos: a picked image or one found among the project's own files,
// stored by the core in the application-data folder; the logo map and the
// logo-source map ("found" or "off") of the decor say which project has
// which, and scans run in the background once per project and run.

import { convertFileSrc } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { pathKey, REMOTE_PATH_PREFIX } from "../lib/paths";
import { LOGOS_EVENT, readDecorMaps, setProjectLogo, setProjectLogoSource } from "./decor";
import { allKnownProjects, PROJECT_PATHS_EVENT } from "./memory";

let logoVersion = 0;
if (typeof window !== "undefined") window.addEventListener(LOGOS_EVENT, () => logoVersion++);

/** The logo store's version: it grows with every announced change of a logo. */
export const currentLogoVersion = (): number => logoVersion;

/** The image address of a stored logo, renewed by every announced change. */
export const projectLogoUrl = (path: string) => (path ? `${convertFileSrc(path)}?v=${logoVersion}` : "");

const logoOf = (key: string) => readDecorMaps().logos[key] ?? null;
const sourceOf = (key: string) => {
  const s = readDecorMaps().logoSources[key];
  return s === "found" || s === "off" ? s : null;
};

/** Forgets a stored file no other project uses. */
function forgetUnshared(key: string, old: string | null, next: string | null): void {
  if (!old || old === next) return;
  const logos = readDecorMaps().logos;
  if (Object.entries(logos).some(([k, v]) => k !== key && v === old)) return;
  void call("forget_logo_file", { path: old }).catch(() => undefined);
}

/** Lets the user pick the project's logo; the stored path, or null when nothing was picked. */
export async function chooseProjectLogo(projectPath: string): Promise<string | null> {
  const picked = await call<unknown>("plugin:dialog|open", {
    options: { multiple: false, directory: false, title: "Choose project logo", defaultPath: projectPath, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "gif", "webp", "svg"] }] },
  } as never);
  if (typeof picked !== "string" || !picked) return null;
  const key = pathKey(projectPath);
  const old = logoOf(key);
  const stored = String(await call<unknown>("save_project_logo", { project: key, sourcePath: picked }));
  forgetUnshared(key, old, stored);
  setProjectLogoSource(key, null);
  setProjectLogo(key, stored);
  return stored;
}

/** Removes the project's logo and stops looking for one. */
export async function removeProjectLogo(key: string): Promise<void> {
  const old = logoOf(key);
  await call("remove_project_logo", { project: key });
  forgetUnshared(key, old, null);
  setProjectLogoSource(key, "off");
  setProjectLogo(key, null);
}

const isDetected = (v: unknown): v is { path: string; changed: boolean } =>
  !!v && typeof v === "object" && typeof (v as { path?: unknown }).path === "string" && (v as { path: string }).path !== "" && typeof (v as { changed?: unknown }).changed === "boolean";

/** Detection for each path in turn; whether any logo changed. */
export async function scanProjectLogos(paths: readonly string[]): Promise<boolean> {
  let changed = false;
  for (const path of paths) {
    if (!path || path === "~" || path.startsWith(REMOTE_PATH_PREFIX)) continue;
    const key = pathKey(path);
    const source = sourceOf(key);
    const stored = logoOf(key);
    if (source === "off" || (stored && source !== "found")) continue;
    let answer: unknown;
    try {
      answer = await call<unknown>("detect_project_logo", { project: key, projectPath: path });
    } catch (error) {
      console.error("Project logo scan failed:", error);
      continue;
    }
    if (sourceOf(key) !== source || logoOf(key) !== stored) continue;
    if (isDetected(answer)) {
      if (answer.path === stored && !answer.changed) continue;
      setProjectLogoSource(key, "found");
      setProjectLogo(key, answer.path);
      changed = true;
    } else if (stored) {
      await call("remove_project_logo", { project: key }).catch(() => undefined);
      setProjectLogoSource(key, null);
      setProjectLogo(key, null);
      changed = true;
    }
  }
  return changed;
}

/** Turns detection back on for the project and runs it; whether it now has a logo. */
export async function findProjectLogo(projectPath: string): Promise<boolean> {
  const key = pathKey(projectPath);
  setProjectLogoSource(key, null);
  await scanProjectLogos([projectPath]);
  return !!logoOf(key);
}

const scanned = new Set<string>();
let chain: Promise<unknown> = Promise.resolve();

/** Scans known projects in the background, 4 s after the start and as new ones appear; the stop function. */
export function scheduleProjectLogoScans(): () => void {
  const run = () => {
    const fresh = allKnownProjects().filter((p) => !scanned.has(p));
    if (!fresh.length) return;
    fresh.forEach((p) => scanned.add(p));
    chain = chain.then(() => scanProjectLogos(fresh)).catch((error) => console.error("Project logo scan failed:", error));
  };
  const timer = setTimeout(() => {
    run();
    window.addEventListener(PROJECT_PATHS_EVENT, run);
  }, 4000);
  return () => {
    clearTimeout(timer);
    window.removeEventListener(PROJECT_PATHS_EVENT, run);
  };
}
