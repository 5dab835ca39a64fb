// The "Saved attachments" page of the Storage settings: every file of the
// two attachment folders as a gallery grouped by chat or project, filtered by
// date and project, with open, copy, reveal and delete.

import { useEffect, useMemo, useRef, useState } from "react";
import { FileIcon, FullScreenImage, useFileDrag } from "../files";
import { Copy, FolderOpen, RefreshCw, Trash2 } from "../lib/icons";
import { harnessLabel, isHarnessId } from "../harness/types";
import { ControlError, SecondaryButton, SectionCard, Segmented, Select, type SettingsPageProps } from "../settings";
import { imagePreviewUrl, retainImagePreview } from "./model";
import {
  ALL_SCOPE,
  countText,
  DATE_PRESETS,
  dateFilterActive,
  dateText,
  dayText,
  fileScope,
  filterByDate,
  filterScope,
  formatBytes,
  GROUPINGS,
  groupDeleteLabel,
  groupFiles,
  groupScope,
  projectOptions,
  SavedFilesStore,
  TILE_LIMIT,
  UNLINKED_TITLE,
  useSavedFiles,
  viewFiles,
  type DatePreset,
  type FileGroup,
  type FileView,
  type Grouping,
} from "./savedFiles";
import { releaseThumbnails, thumbnailFor } from "./thumbnails";

const store = new SavedFilesStore();
store.onDeleted = releaseThumbnails;

export function SavedFilesPage({ host }: SettingsPageProps) {
  const state = useSavedFiles(store);
  useEffect(() => void store.refresh(), []);
  const [viewer, setViewer] = useState<{ url: string; name: string } | null>(null);
  const scan = state.scan.status === "ready" ? state.scan.scan : null;

  const all = useMemo(() => (scan ? viewFiles(scan) : []), [scan]);
  const dated = useMemo(() => filterByDate(all, state.range), [all, state.range]);
  const options = useMemo(() => projectOptions(all, dated), [all, dated]);
  const chosen = state.projects.filter((k) => options.some((o) => o.key === k));
  const shown = chosen.length ? dated.filter((f) => chosen.includes(f.projectKey)) : dated;
  const groups = useMemo(() => groupFiles(shown, state.grouping), [shown, state.grouping]);
  const scope = filterScope(state.range, chosen.length);
  const filtering = scope !== "";
  const bytes = (files: FileView[]) => formatBytes(files.reduce((n, f) => n + f.file.size, 0));
  const pasted = all.filter((f) => f.file.store === "pasted");
  const copies = all.filter((f) => f.file.store !== "pasted");
  const remove = (files: FileView[], text: string) => void store.delete(files.map((f) => f.file), text);

  return (
    <SectionCard
      id="storage-attachments"
      title="Saved attachments"
      description="Files you pasted or attached to chats, and the copies Interactive Claude read. Chats show their images from these files."
    >
      <div className="saved-files" data-saved-files>
        {scan && (
          <div className="saved-files-totals" data-saved-files-totals>
            {countText(all.length, "file")} · {bytes(all)} (pasted {bytes(pasted)}, Claude copies {bytes(copies)})
          </div>
        )}
        <div className="saved-files-bar">
          {scan && (
            <>
              <SecondaryButton icon={<FolderOpen size={13} />} onClick={() => void store.reveal(scan.pastedRoot)}>
                Pasted folder
              </SecondaryButton>
              <SecondaryButton icon={<FolderOpen size={13} />} onClick={() => void store.reveal(scan.interactiveRoot)}>
                Claude copies folder
              </SecondaryButton>
            </>
          )}
          <SecondaryButton icon={<RefreshCw size={13} />} disabled={state.scan.status === "loading" || state.busy} onClick={() => void store.refresh()}>
            Refresh
          </SecondaryButton>
        </div>
        <div className="saved-files-bar">
          <Segmented<Grouping> label="Group saved files" value={state.grouping} options={GROUPINGS} onChange={(g) => store.setGrouping(g)} />
          {options.length > 0 && <ProjectFilter options={options} chosen={chosen} total={dated.length} />}
          <Select<DatePreset> label="Saved" value={state.range.preset} options={DATE_PRESETS} onChange={(p) => store.setPreset(p)} />
          {state.range.preset === "custom" && (
            <span className="saved-files-dates">
              <label>
                From <input type="date" max={dayText(new Date())} value={state.range.from} onChange={(e) => store.setDates(e.target.value, state.range.to)} />
              </label>
              <label>
                To <input type="date" max={dayText(new Date())} value={state.range.to} onChange={(e) => store.setDates(state.range.from, e.target.value)} />
              </label>
            </span>
          )}
          {shown.length > 0 && (
            <SecondaryButton danger icon={<Trash2 size={13} />} disabled={state.busy} onClick={() => remove(shown, filtering ? scope : ALL_SCOPE)}>
              {filtering ? `Delete ${shown.length} shown…` : "Delete all…"}
            </SecondaryButton>
          )}
        </div>
        {filtering && scan && (
          <div className="saved-files-showing" data-saved-files-showing>
            Showing {countText(shown.length, "file")} · {bytes(shown)} of {countText(all.length, "file")}{" "}
            <button type="button" className="saved-files-link" onClick={() => store.clearFilters()}>
              Clear filters
            </button>
          </div>
        )}
        {state.notice && (
          <div className={`saved-files-notice${state.notice.tone === "error" ? " is-error" : ""}`} role={state.notice.tone === "error" ? "alert" : "status"} data-saved-files-notice>
            {state.notice.text}
          </div>
        )}
        {state.scan.status === "loading" ? (
          <div className="saved-files-loading">
            <div className="settings-muted">Counting saved files…</div>
            <div className="saved-files-grid">
              {Array.from({ length: 8 }, (_, i) => (
                <div key={i} className="saved-file-tile is-placeholder" />
              ))}
            </div>
          </div>
        ) : state.scan.status === "error" ? (
          <div className="settings-empty">
            <ControlError text={`Couldn't read the saved files: ${state.scan.message}`} />
            <SecondaryButton onClick={() => void store.refresh()}>Try again</SecondaryButton>
          </div>
        ) : !groups.length ? (
          <div className="settings-empty">{filtering && all.length ? "No files match these filters." : "No saved attachments. Files you paste into a chat show up here."}</div>
        ) : (
          groups.map((g) => (
            <Group
              key={`${state.grouping}:${g.key}`}
              group={g}
              scope={scope}
              busy={state.busy}
              onOpenSession={host.onOpenSession}
              onDelete={remove}
              onView={(url, name) => setViewer({ url, name })}
            />
          ))
        )}
      </div>
      {viewer && <FullScreenImage src={viewer.url} name={viewer.name} onClose={() => setViewer(null)} />}
    </SectionCard>
  );
}

function ProjectFilter({ options, chosen, total }: { options: ReturnType<typeof projectOptions>; chosen: string[]; total: number }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => !box.current?.contains(e.target as Node) && setOpen(false);
    window.addEventListener("mousedown", close);
    return () => window.removeEventListener("mousedown", close);
  }, [open]);
  const needle = query.trim().toLowerCase();
  const listed = needle ? options.filter((o) => `${o.label} ${o.detail}`.toLowerCase().includes(needle)) : options;
  const toggle = (key: string) => store.setProjects(chosen.includes(key) ? chosen.filter((k) => k !== key) : [...chosen, key]);
  return (
    <div className="saved-files-projects" ref={box}>
      <button type="button" className="settings-button" aria-haspopup="listbox" aria-expanded={open} aria-label="Project" onClick={() => setOpen(!open)}>
        {chosen.length ? `${chosen.length} projects` : "All projects"}
      </button>
      {open && (
        <div className="saved-files-projects-menu" role="listbox" aria-multiselectable="true" aria-label="Project">
          {options.length > 6 && <input className="saved-files-projects-search" placeholder="Search projects…" value={query} autoFocus onChange={(e) => setQuery(e.target.value)} />}
          <button type="button" role="option" aria-selected={!chosen.length} onClick={() => store.setProjects([])}>
            <span>All projects</span>
            <span className="settings-muted">{total}</span>
          </button>
          {listed.map((o) => (
            <button key={o.key} type="button" role="option" aria-selected={chosen.includes(o.key)} title={o.detail} onClick={() => toggle(o.key)}>
              <span>{o.key === "unlinked" ? UNLINKED_TITLE : o.label}</span>
              <span className="settings-muted">{o.count}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

interface GroupProps {
  group: FileGroup;
  scope: string;
  busy: boolean;
  onOpenSession(id: string): void;
  onDelete(files: FileView[], scope: string): void;
  onView(url: string, name: string): void;
}

function Group({ group, scope, busy, onOpenSession, onDelete, onView }: GroupProps) {
  const [all, setAll] = useState(false);
  const tiles = all ? group.files : group.files.slice(0, TILE_LIMIT);
  const session = group.session;
  return (
    <div className="saved-files-group" data-saved-group={group.kind}>
      <div className="saved-files-group-head">
        {session && isHarnessId(session.harness) && (
          <span className="saved-files-group-tool" title={harnessLabel(session.harness)} data-saved-group-tool={session.harness}>
            <span className="session-harness-mark" aria-hidden>
              {harnessLabel(session.harness).slice(0, 1).toUpperCase()}
            </span>
          </span>
        )}
        <div className="min-w-0">
          {session ? (
            <button type="button" className="saved-files-group-title is-link" title="Open this chat" onClick={() => onOpenSession(session.id)}>
              {group.title}
            </button>
          ) : (
            <div className="saved-files-group-title">{group.title}</div>
          )}
          {group.subtitle && <div className="settings-muted">{group.subtitle}</div>}
        </div>
        <span className="settings-muted saved-files-group-count">
          {countText(group.files.length, "file")} · {formatBytes(group.bytes)}
        </span>
        <SecondaryButton danger disabled={busy} icon={<Trash2 size={13} />} onClick={() => onDelete(group.files, groupScope(group, scope))}>
          {groupDeleteLabel(group, scope)}
        </SecondaryButton>
      </div>
      <div className="saved-files-grid">
        {tiles.map((f) => (
          <Tile key={f.file.path} view={f} busy={busy} onView={onView} onDelete={() => onDelete([f], fileScope(group, f))} />
        ))}
      </div>
      {group.files.length > TILE_LIMIT && (
        <button type="button" className="saved-files-link saved-files-toggle" onClick={() => setAll(!all)}>
          {all ? "Show fewer" : `Show all ${group.files.length}`}
        </button>
      )}
    </div>
  );
}

/** True once the element comes within 200 px of the visible area (at once where the browser cannot tell). */
function useNearView(ref: React.RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (near || !ref.current) return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), { rootMargin: "200px" });
    observer.observe(ref.current);
    return () => observer.disconnect();
  }, [near, ref]);
  return near;
}

type Preview = { status: "loading" } | { status: "ready"; full: string; thumb: string } | { status: "failed" };

function useImagePreview(path: string, wanted: boolean): Preview {
  const [preview, setPreview] = useState<Preview>({ status: "loading" });
  useEffect(() => {
    if (!wanted) return;
    const release = retainImagePreview(path);
    let live = true;
    void imagePreviewUrl(path).then(async (full) => {
      if (!full) return live && setPreview({ status: "failed" });
      const thumb = await thumbnailFor(path, full);
      if (live) setPreview({ status: "ready", full, thumb });
    });
    return () => {
      live = false;
      release();
    };
  }, [path, wanted]);
  return preview;
}

function Tile({ view, busy, onView, onDelete }: { view: FileView; busy: boolean; onView(url: string, name: string): void; onDelete(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  const near = useNearView(ref);
  const preview = useImagePreview(view.file.path, near && view.image);
  const drag = useFileDrag({ path: view.file.path, name: view.name });
  const date = dateText(view.file.modifiedMs);
  const size = formatBytes(view.file.size);
  const details = [view.name, date, size].filter(Boolean).join(", ");
  const open = () => (view.image && preview.status === "ready" ? onView(preview.full, view.name) : void store.reveal(view.file.path));
  return (
    <div ref={ref} className="saved-file-tile" data-saved-file={view.file.path} title={`${view.name} · ${size}`}>
      <button
        type="button"
        className="saved-file-open"
        aria-label={view.image ? `Open ${details}` : `Show ${details} in its folder`}
        onClick={open}
        {...drag}
      >
        {view.image && preview.status === "ready" ? (
          <img src={preview.thumb} alt="" draggable={false} />
        ) : view.image && preview.status === "loading" ? (
          <span className="saved-file-pulse" />
        ) : (
          <span className="saved-file-icon">
            <FileIcon name={view.file.name} size={28} />
            <span className="saved-file-name">{view.image ? "Can't preview" : view.name}</span>
          </span>
        )}
      </button>
      <div className="saved-file-foot">
        <span>{date}</span>
        {view.file.store !== "pasted" && <span className="saved-file-badge">Copy</span>}
      </div>
      <div className="saved-file-actions">
        {view.image && (
          <button type="button" aria-label={`Copy ${view.name}`} title="Copy" onClick={() => void store.copyImage(view.file.path)}>
            <Copy size={12} />
          </button>
        )}
        <button type="button" aria-label={`Show ${view.name} in its folder`} title="Show in folder" onClick={() => void store.reveal(view.file.path)}>
          <FolderOpen size={12} />
        </button>
        <button type="button" aria-label={`Delete ${view.name}`} title="Delete" disabled={busy} onClick={onDelete}>
          <Trash2 size={12} />
        </button>
      </div>
    </div>
  );
}
