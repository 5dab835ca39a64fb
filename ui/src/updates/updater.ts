// Checking the release feed, installing a found update and the one-time
// "Updated to" marker. The work is the core's updater plugin; this module
// holds the page's pending update and turns every outcome into a snapshot
// and, for the interactive operations, a dialog.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { showDialog } from "../lib/dialog";
import { readRaw, removeRaw, writeRaw } from "../lib/preferences/store";

export type UpdatePhase = "idle" | "checking" | "current" | "available" | "downloading" | "error";

export interface UpdateSnapshot {
  phase: UpdatePhase;
  currentVersion: string;
  availableVersion?: string;
  progress?: number;
  error?: string;
  packageManaged?: "deb" | "rpm";
}

export interface FoundUpdate {
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

export type SnapshotSink = (snapshot: UpdateSnapshot) => void;

/** The releases page, a build setting (empty unless the build sets it). */
export const RELEASES_PAGE: string = typeof __RELEASES_PAGE__ === "string" ? __RELEASES_PAGE__ : "";
export const INSTALLED_UPDATE_KEY = "orvex.installedUpdate";
export const DOWNLOAD_EVENT = "updater://download";

// --- the page's pending update and the announcement seam ---------------------------

let pending: FoundUpdate | null = null;
let installing = false;
const announced = new Set<string>();

/** Plays the sound of an available update; installed by the notifications feature. */
export type UpdateAnnouncer = (version: string) => void;
let announcer: UpdateAnnouncer | null = null;
export function setUpdateAnnouncer(next: UpdateAnnouncer | null): void {
  announcer = next;
}

function announce(version: string): void {
  if (announced.has(version)) return;
  announced.add(version);
  announcer?.(version);
}

export function pendingUpdate(): FoundUpdate | null {
  return pending;
}

export function resetUpdaterForTests(): void {
  pending = null;
  installing = false;
  announced.clear();
  announcer = null;
}

// --- plugin calls ---------------------------------------------------------------------

export async function currentVersion(): Promise<string> {
  try {
    const v = await call("plugin:app|version");
    return typeof v === "string" && v ? v : "0.0.0";
  } catch {
    return "0.0.0";
  }
}

export async function packageManager(): Promise<"deb" | "rpm" | undefined> {
  try {
    const t = await call("plugin:app|bundle_type");
    return t === "deb" || t === "rpm" ? t : undefined;
  } catch {
    return undefined;
  }
}

async function checkFeed(): Promise<FoundUpdate | null> {
  const found = await call("plugin:updater|check");
  if (!found || typeof found !== "object") return null;
  const u = found as Record<string, unknown>;
  if (typeof u.version !== "string") return null;
  return { version: u.version, currentVersion: String(u.currentVersion ?? ""), date: (u.date as string) ?? null, body: (u.body as string) ?? null };
}

// --- texts ------------------------------------------------------------------------------

export function packageInstructions(kind: "deb" | "rpm", page = RELEASES_PAGE): string {
  const line =
    kind === "deb"
      ? `Download one .deb from ${page} and run: sudo apt install ./Orvex_X.Y.Z_amd64.deb`
      : `Download one .rpm from ${page} and run: sudo dnf install ./Orvex-X.Y.Z-1.x86_64.rpm`;
  return `${line}\nReplace the file name with the one you downloaded.`;
}

const errorText = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));

export type CheckFailure = "unconfigured" | "unsupported" | "other";
export function classifyCheckFailure(message: string): CheckFailure {
  const m = message.toLowerCase();
  if (m.includes("updater does not have any endpoints set")) return "unconfigured";
  if (m.includes("none of the fallback platforms") || /the platform `[^`]*` was not found/.test(m)) return "unsupported";
  return "other";
}

export function updateQuestion(update: FoundUpdate, current: string): string {
  const notes = update.body?.trim();
  return `Orvex ${update.version} is available (you have ${current}).${notes ? `\n\n${notes}` : ""}\n\nInstall now?`;
}

// --- operations -------------------------------------------------------------------------

/** Once when the sidebar's update area mounts: no dialog, a failure only hides the button. */
export async function silentCheck(report: SnapshotSink): Promise<void> {
  const version = await currentVersion();
  report({ phase: "checking", currentVersion: version });
  if (await packageManager()) {
    pending = null;
    return;
  }
  try {
    const found = await checkFeed();
    pending = found;
    if (found) {
      announce(found.version);
      report({ phase: "available", currentVersion: version, availableVersion: found.version });
    } else report({ phase: "current", currentVersion: version });
  } catch {
    report({ phase: "idle", currentVersion: version });
  }
}

/** From the menus and Settings: every outcome is said in a dialog. */
export async function checkForUpdates(report: SnapshotSink = () => {}): Promise<void> {
  const version = await currentVersion();
  report({ phase: "checking", currentVersion: version });
  const managed = await packageManager();
  if (managed) {
    pending = null;
    report({ phase: "idle", currentVersion: version, packageManaged: managed });
    await showDialog({ message: packageInstructions(managed) });
    return;
  }
  let found: FoundUpdate | null;
  try {
    found = await checkFeed();
  } catch (e) {
    const message = errorText(e);
    const kind = classifyCheckFailure(message);
    if (kind === "other") {
      report({ phase: "error", currentVersion: version, error: message });
      await showDialog({ message: `Couldn't check for updates.\n\n${message}`, kind: "error" });
    } else {
      report({ phase: "idle", currentVersion: version });
      const first = kind === "unconfigured" ? "Automatic updates aren't configured for this build." : "Automatic updates aren't available for this install yet.";
      await showDialog({ message: `${first}\n\nDownload releases at ${RELEASES_PAGE}` });
    }
    return;
  }
  if (!found) {
    pending = null;
    report({ phase: "current", currentVersion: version });
    await showDialog({ message: "You're on the latest version." });
    return;
  }
  pending = found;
  announce(found.version);
  report({ phase: "available", currentVersion: version, availableVersion: found.version });
  const yes = await showDialog({ title: "Update available", kind: "info", message: updateQuestion(found, version), confirmLabel: "Install", cancelLabel: "Later" });
  if (yes) await installUpdate(report, version);
}

/** The rounded share of the bytes seen, at most 100; none without a total. */
export function downloadPercent(received: number, total: number | null | undefined): number | undefined {
  if (!total) return undefined;
  return Math.min(100, Math.round((received / total) * 100));
}

export function downloadingText(progress: number | undefined): string {
  return progress === undefined ? "Downloading…" : `Downloading ${progress}%`;
}

export async function installUpdate(report: SnapshotSink, version?: string): Promise<void> {
  const current = version ?? (await currentVersion());
  const update = pending;
  if (!update) {
    report({ phase: "idle", currentVersion: current });
    return;
  }
  if (installing) return;
  installing = true;
  let total: number | null = null;
  let received = 0;
  const progressOf = () => downloadPercent(received, total);
  report({ phase: "downloading", currentVersion: current, availableVersion: update.version, progress: 0 });
  let stop: () => void = () => {};
  try {
    stop = listen<{ event: string; data?: { contentLength?: number | null; chunkLength?: number } }>(DOWNLOAD_EVENT, (e) => {
      if (e.event === "Started") {
        total = e.data?.contentLength ?? null;
        received = 0;
      } else if (e.event === "Progress") received += e.data?.chunkLength ?? 0;
      report({ phase: "downloading", currentVersion: current, availableVersion: update.version, progress: progressOf() });
    });
  } catch {
    // without events the download still runs, only its progress is not shown
  }
  try {
    await call("plugin:updater|download_and_install");
    if (update.version.trim()) writeRaw(INSTALLED_UPDATE_KEY, JSON.stringify({ version: update.version }));
    pending = null;
    await call("plugin:process|restart");
    report({ phase: "current", currentVersion: update.version });
  } catch (e) {
    const message = errorText(e);
    report({ phase: "error", currentVersion: current, availableVersion: update.version, error: message });
    await showDialog({ message: `Couldn't install the update.\n\n${message}`, kind: "error" });
  } finally {
    stop();
    installing = false;
  }
}

/** Read once by the first workspace window after start, removed at once. */
export function takeInstalledUpdateMarker(): string | null {
  const raw = readRaw(INSTALLED_UPDATE_KEY);
  if (raw === null) return null;
  removeRaw(INSTALLED_UPDATE_KEY);
  try {
    const v = JSON.parse(raw) as unknown;
    if (!v || typeof v !== "object" || Array.isArray(v)) return null;
    const version = (v as Record<string, unknown>).version;
    return typeof version === "string" && version.trim() ? version.trim() : null;
  } catch {
    return null;
  }
}
