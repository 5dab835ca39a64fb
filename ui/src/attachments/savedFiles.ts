// The saved-files page's state: the scan of both attachment folders, its
// grouping by chat, project or not at all, the date and project filters,
// the texts of its counts and delete warnings, and the delete that removes
// files from the shown scan without scanning again.

import { useSyncExternalStore } from "react";
import { attachmentStorageDelete, attachmentStorageScan, readBinaryFile, revealPath, type AttachmentScan, type AttachmentSession, type SavedAttachmentFile } from "../files";
import { titleWithoutHarnessPrefix } from "../harness/types";
import { showDialog } from "../lib/dialog";
import { pathKey, projectName, tildePath } from "../lib/paths";
import { sniffImageType } from "./model";

export type Grouping = "chat" | "project" | "all";
export type DatePreset = "all" | "today" | "last-7" | "last-30" | "older-30" | "custom";
export interface DateRange {
  preset: DatePreset;
  from: string;
  to: string;
}
export type ScanState = { status: "loading" } | { status: "ready"; scan: AttachmentScan } | { status: "error"; message: string };
export interface Notice {
  tone: "info" | "error";
  text: string;
}

export const GROUPINGS: { value: Grouping; label: string }[] = [
  { value: "chat", label: "By chat" },
  { value: "project", label: "By project" },
  { value: "all", label: "All" },
];
export const DATE_PRESETS: { value: DatePreset; label: string }[] = [
  { value: "all", label: "All time" },
  { value: "today", label: "Today" },
  { value: "last-7", label: "Last 7 days" },
  { value: "last-30", label: "Last 30 days" },
  { value: "older-30", label: "Older than 30 days" },
  { value: "custom", label: "Custom dates" },
];
export const UNLINKED = "unlinked";
export const UNLINKED_TITLE = "Not linked to a chat";
export const UNLINKED_SUBTITLE = "From deleted chats, unsent drafts and other places";
export const ALL_SCOPE = "saved by Orvex (all of them)";
export const TILE_LIMIT = 24;
const IMAGE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "gif", "webp", "avif", "bmp"]);

// ---- texts ---------------------------------------------------------------------

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value).toString()} ${units[unit]}`;
}

export const countText = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

const lastExtension = (name: string) => {
  const dot = name.lastIndexOf(".");
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
};

export function displayName(file: Pick<SavedAttachmentFile, "name" | "store">): string {
  if (file.store === "interactive") {
    const ext = lastExtension(file.name);
    return ext ? `Claude copy (.${ext})` : "Claude copy";
  }
  const stripped = file.name.replace(/^\d+-\d+-/, "");
  return stripped || file.name;
}

export const isImageFile = (file: Pick<SavedAttachmentFile, "name">) => {
  const dot = file.name.lastIndexOf(".");
  return dot >= 0 && IMAGE_EXTENSIONS.has(file.name.slice(dot + 1).toLowerCase());
};

export function dateText(ms: number): string {
  if (!Number.isFinite(ms) || ms <= 0) return "";
  return new Date(ms).toLocaleString(undefined, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

/** A session's title as the rest of the page shows it. */
export function sessionTitle(session: Pick<AttachmentSession, "title" | "harness">): string {
  return titleWithoutHarnessPrefix(session.title, session.harness);
}

// ---- the scan, derived ------------------------------------------------------------

export interface FileView {
  file: SavedAttachmentFile;
  name: string;
  image: boolean;
  session: AttachmentSession | null;
  projectKey: string;
  projectLabel: string;
  projectDetail: string;
}

export function viewFiles(scan: AttachmentScan): FileView[] {
  const sessions = new Map(scan.sessions.map((s) => [s.id, s]));
  return scan.files.map((file) => {
    let session: AttachmentSession | null = null;
    for (const id of file.sessionIds) {
      const s = sessions.get(id);
      if (s && (!session || s.updatedAt > session.updatedAt)) session = s;
    }
    return {
      file,
      name: displayName(file),
      image: isImageFile(file),
      session,
      projectKey: session ? pathKey(session.cwd) : UNLINKED,
      projectLabel: session ? projectName(session.cwd) : UNLINKED_TITLE,
      projectDetail: session ? tildePath(session.cwd) : "",
    };
  });
}

export interface FileGroup {
  key: string;
  kind: "chat" | "project" | "unlinked" | "all";
  title: string;
  subtitle: string;
  files: FileView[];
  bytes: number;
  shared: number;
  session?: AttachmentSession;
}

function group(key: string, kind: FileGroup["kind"], title: string, subtitle: string, files: FileView[], session?: AttachmentSession): FileGroup {
  const sorted = [...files].sort((a, b) => b.file.modifiedMs - a.file.modifiedMs);
  return {
    key,
    kind,
    title,
    subtitle,
    files: sorted,
    bytes: sorted.reduce((n, f) => n + f.file.size, 0),
    shared: sorted.filter((f) => f.file.sessionIds.length > 1).length,
    ...(session ? { session } : {}),
  };
}

export function groupFiles(files: FileView[], grouping: Grouping): FileGroup[] {
  if (grouping === "all") return files.length ? [group("all", "all", "All files", "", files)] : [];
  const buckets = new Map<string, FileView[]>();
  const unlinked: FileView[] = [];
  for (const f of files) {
    if (!f.session) {
      unlinked.push(f);
      continue;
    }
    const key = grouping === "chat" ? f.session.id : f.projectKey;
    const list = buckets.get(key) ?? [];
    list.push(f);
    buckets.set(key, list);
  }
  const out = [...buckets.entries()].map(([key, list]) => {
    const first = list[0];
    const s = first.session!;
    return grouping === "chat"
      ? group(key, "chat", sessionTitle(s), first.projectLabel + (s.archived ? " · Archived" : ""), list, s)
      : group(key, "project", first.projectLabel, first.projectDetail, list);
  });
  out.sort((a, b) => b.files[0].file.modifiedMs - a.files[0].file.modifiedMs);
  if (unlinked.length) out.push(group(UNLINKED, "unlinked", UNLINKED_TITLE, UNLINKED_SUBTITLE, unlinked));
  return out;
}

// ---- filters ----------------------------------------------------------------------

/** A valid calendar date "YYYY-MM-DD" as its local midnight, else none. */
export function parseDay(text: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  const date = new Date(y, mo, d);
  return date.getFullYear() === y && date.getMonth() === mo && date.getDate() === d ? date : null;
}

const addDays = (date: Date, days: number) => new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
const midnight = (now: Date) => new Date(now.getFullYear(), now.getMonth(), now.getDate());
export const dayText = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

export function dateBounds(range: DateRange, now = new Date()): { start?: number; end?: number } {
  const t = midnight(now);
  switch (range.preset) {
    case "today":
      return { start: t.getTime() };
    case "last-7":
      return { start: addDays(t, -6).getTime() };
    case "last-30":
      return { start: addDays(t, -29).getTime() };
    case "older-30":
      return { end: addDays(t, -29).getTime() };
    case "custom": {
      let from = parseDay(range.from);
      let to = parseDay(range.to);
      if (from && to && from > to) [from, to] = [to, from];
      return { ...(from ? { start: from.getTime() } : {}), ...(to ? { end: addDays(to, 1).getTime() } : {}) };
    }
    default:
      return {};
  }
}

export const dateFilterActive = (range: DateRange) => range.preset !== "all" && (range.preset !== "custom" || range.from !== "" || range.to !== "");

export function filterByDate(files: FileView[], range: DateRange, now = new Date()): FileView[] {
  const { start, end } = dateBounds(range, now);
  return files.filter((f) => (start === undefined || f.file.modifiedMs >= start) && (end === undefined || f.file.modifiedMs < end));
}

export interface ProjectOption {
  key: string;
  label: string;
  detail: string;
  count: number;
}

export function projectOptions(all: FileView[], dated: FileView[]): ProjectOption[] {
  const options = new Map<string, ProjectOption>();
  for (const f of all) if (!options.has(f.projectKey)) options.set(f.projectKey, { key: f.projectKey, label: f.projectLabel, detail: f.projectDetail, count: 0 });
  for (const f of dated) options.get(f.projectKey)!.count += 1;
  return [...options.values()].sort((a, b) => {
    if (a.key === UNLINKED || b.key === UNLINKED) return a.key === UNLINKED ? 1 : -1;
    return a.label.localeCompare(b.label, undefined, { sensitivity: "base" });
  });
}

/** The date a switch to custom dates fills in: the current range's first day and its last day, else today. */
export function customRangeFrom(range: DateRange, now = new Date()): DateRange {
  const { start, end } = dateBounds(range, now);
  const today = dayText(now);
  const from = range.from || (start !== undefined ? dayText(new Date(start)) : end === undefined ? today : "");
  const to = range.to || (end !== undefined ? dayText(addDays(new Date(end), -1)) : today);
  return { preset: "custom", from, to };
}

export function filterScope(range: DateRange, chosenProjects: number): string {
  const parts: string[] = [];
  if (dateFilterActive(range)) parts.push("saved in the chosen dates");
  if (chosenProjects) parts.push(chosenProjects === 1 ? "in the chosen project" : "in the chosen projects");
  return parts.join(" ");
}

const withFilter = (base: string, scope: string) => (scope ? `${base} ${scope}` : base);

export function groupScope(g: FileGroup, scope: string): string {
  if (g.kind === "chat") return withFilter(`from ${JSON.stringify(g.title)}`, scope);
  if (g.kind === "project") return withFilter(`from chats in ${g.title}`, scope);
  if (g.kind === "unlinked") return withFilter("not linked to a chat", scope);
  return scope || ALL_SCOPE;
}

export function groupDeleteLabel(g: FileGroup, scope: string): string {
  if (g.kind === "all" && !scope) return "Delete all";
  return g.files.length === 1 ? "Delete" : `Delete ${g.files.length}`;
}

export function fileScope(g: FileGroup, f: FileView): string {
  return f.file.sessionIds.length ? groupScope(g, "") : "not linked to a chat";
}

export function deleteWarning(files: SavedAttachmentFile[], scope: string): string {
  const lines = [`Delete ${files.length === 1 ? "this file" : `${files.length} files`} ${scope}?`];
  if (files.some((f) => f.store === "pasted" && f.sessionIds.length)) lines.push("These images disappear from the chats that show them.");
  const shared = files.filter((f) => f.sessionIds.length > 1).length;
  if (shared) lines.push(`${shared} ${shared === 1 ? "is" : "are"} also shown in another chat.`);
  lines.push("This cannot be undone.");
  return lines.join("\n");
}

export function deletedNotice(deleted: number, freedBytes: number, failed: number): Notice {
  const text = `Deleted ${countText(deleted, "file")}, freed ${formatBytes(freedBytes)}.` + (failed ? ` ${countText(failed, "file")} couldn't be deleted (in use or already gone).` : "");
  return { tone: failed ? "error" : "info", text };
}

/** The scan without the deleted paths, and without the sessions no remaining file references. */
export function withoutDeleted(scan: AttachmentScan, deleted: readonly string[]): AttachmentScan {
  const gone = new Set(deleted);
  const files = scan.files.filter((f) => !gone.has(f.path));
  const referenced = new Set(files.flatMap((f) => f.sessionIds));
  return { ...scan, files, sessions: scan.sessions.filter((s) => referenced.has(s.id)) };
}

// ---- the page's store ----------------------------------------------------------------

export interface SavedFilesState {
  scan: ScanState;
  grouping: Grouping;
  range: DateRange;
  projects: string[];
  busy: boolean;
  notice: Notice | null;
}

export class SavedFilesStore {
  private state: SavedFilesState = { scan: { status: "loading" }, grouping: "chat", range: { preset: "all", from: "", to: "" }, projects: [], busy: false, notice: null };
  private listeners = new Set<() => void>();
  private scans = 0;
  /** Called with the deleted paths, so their thumbnails are released. */
  onDeleted: (paths: string[]) => void = () => undefined;

  get = () => this.state;

  subscribe = (l: () => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };

  private set(next: Partial<SavedFilesState>): void {
    this.state = { ...this.state, ...next };
    for (const l of [...this.listeners]) l();
  }

  /** Scans again; only the latest call's answer is used. */
  async refresh(): Promise<void> {
    const call = ++this.scans;
    this.set({ scan: { status: "loading" } });
    try {
      const scan = await attachmentStorageScan();
      if (call === this.scans) this.set({ scan: { status: "ready", scan } });
    } catch (e) {
      if (call === this.scans) this.set({ scan: { status: "error", message: e instanceof Error ? e.message : String(e) } });
    }
  }

  setGrouping(grouping: Grouping): void {
    this.set({ grouping });
  }

  setPreset(preset: DatePreset): void {
    this.set({ range: preset === "custom" ? customRangeFrom(this.state.range) : { ...this.state.range, preset } });
  }

  setDates(from: string, to: string): void {
    this.set({ range: { preset: "custom", from, to } });
  }

  setProjects(projects: string[]): void {
    this.set({ projects });
  }

  clearFilters(): void {
    this.set({ range: { ...this.state.range, preset: "all" }, projects: [] });
  }

  setNotice(notice: Notice | null): void {
    this.set({ notice });
  }

  /** Asks, then deletes; failed files stay listed. */
  async delete(files: SavedAttachmentFile[], scope: string, ask = askToDelete): Promise<void> {
    if (!files.length || this.state.busy) return;
    if (!(await ask(deleteWarning(files, scope)))) return;
    this.set({ busy: true, notice: null });
    try {
      const answer = await attachmentStorageDelete(files.map((f) => f.path));
      this.onDeleted(answer.deleted);
      const scan = this.state.scan;
      this.set({
        ...(scan.status === "ready" ? { scan: { status: "ready", scan: withoutDeleted(scan.scan, answer.deleted) } } : {}),
        notice: deletedNotice(answer.deleted.length, answer.freedBytes, answer.failed.length),
      });
    } catch (e) {
      this.set({ notice: { tone: "error", text: `Couldn't delete: ${e instanceof Error ? e.message : String(e)}` } });
    } finally {
      this.set({ busy: false });
    }
  }

  async reveal(path: string): Promise<void> {
    try {
      await revealPath(path);
    } catch {
      this.set({ notice: { tone: "error", text: "Couldn't open the folder." } });
    }
  }

  /** Puts the image on the clipboard as PNG. */
  async copyImage(path: string): Promise<void> {
    try {
      const bytes = await readBinaryFile(path);
      const type = sniffImageType(bytes);
      if (!type) throw new Error("not an image");
      let blob = new Blob([bytes as BlobPart], { type });
      if (type !== "image/png") blob = await toPng(blob);
      await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
      this.set({ notice: { tone: "info", text: "Image copied." } });
    } catch {
      this.set({ notice: { tone: "error", text: "Couldn't copy that image." } });
    }
  }
}

const askToDelete = (message: string) => showDialog({ title: "Delete saved files", message, kind: "warning", confirmLabel: "Delete", cancelLabel: "Cancel" });

async function toPng(blob: Blob): Promise<Blob> {
  const bitmap = await createImageBitmap(blob);
  const canvas = document.createElement("canvas");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  canvas.getContext("2d")!.drawImage(bitmap, 0, 0);
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("no PNG"))), "image/png"));
}

export function useSavedFiles(store: SavedFilesStore): SavedFilesState {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
