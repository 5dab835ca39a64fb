// The places where the user mutes projects: the list of mute choices, the
// custom form "Mute all notifications until", the mute control of the
// settings and the "Project notifications" section of the Inbox settings.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactElement } from "react";
import { Bell, BellOff } from "../../lib/icons";
import {
  customMuteTime,
  muteChoices,
  muteStatusText,
  muteUntilForChoice,
  NOTIFICATION_CATEGORIES,
  notificationProjectsForPaths,
  projectMuted,
  projectPrefsSnapshot,
  PROJECTS_EVENT,
  readProjectPrefs,
  SAVE_FAILED,
  subscribeProjectPrefs,
  updateProjectNotificationPrefs,
  type NotificationCategory,
  type NotificationProject,
} from "../projectPrefs";
import "../notifications.css";

export const MUTE_HINT = "Mute pauses all project notifications without changing your category choices.";

/** Follows every project's preferences, also a timed mute ending by itself. */
export function useProjectPrefs() {
  const snapshot = useSyncExternalStore(subscribeProjectPrefs, () => projectPrefsSnapshot());
  return useMemo(() => JSON.parse(snapshot) as { preferences: ReturnType<typeof readProjectPrefs>; muted: string[] }, [snapshot]);
}

/** Writes a patch; the error text when storage refused it. */
export function saveProjectPrefs(ids: readonly string[], patch: Parameters<typeof updateProjectNotificationPrefs>[1]): string | null {
  try {
    updateProjectNotificationPrefs(ids, patch);
    return null;
  } catch {
    return SAVE_FAILED;
  }
}

/** Applies a timed or indefinite choice; "mute:custom" asks the caller to open the form. */
export function applyMuteChoice(ids: readonly string[], choice: string): { custom: true } | { custom: false; error: string | null } {
  const until = muteUntilForChoice(choice);
  if (until === undefined) return { custom: true };
  return { custom: false, error: saveProjectPrefs(ids, { mutedUntil: until }) };
}

const pad = (n: number) => String(n).padStart(2, "0");
const localValue = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

/** The form's first value: the single project's future timed mute end, else an hour from now rounded up to the minute. */
export function customMuteStart(ids: readonly string[], now = Date.now()): string {
  const end = ids.length === 1 ? readProjectPrefs()[ids[0]]?.mutedUntil : undefined;
  if (typeof end === "number" && end > now) return localValue(end);
  return localValue(Math.ceil((now + 3_600_000) / 60_000) * 60_000);
}

export function CustomMuteForm({ projectIds, title = "Mute all notifications until", onDone }: { projectIds: readonly string[]; title?: string; onDone(): void }) {
  const [value, setValue] = useState(() => customMuteStart(projectIds));
  const [error, setError] = useState<string | null>(null);
  const [date, time] = value.split("T");
  const today = localValue(Date.now()).split("T")[0];
  const submit = () => {
    const checked = customMuteTime(value);
    if (!checked.ok) return setError(checked.error);
    const failed = saveProjectPrefs(projectIds, { mutedUntil: checked.time });
    if (failed) return setError(failed);
    onDone();
  };
  return (
    <form
      className="mute-form"
      aria-label={title}
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <div className="mute-form-title">{title}</div>
      <input type="date" aria-label="Date" min={today} value={date} onChange={(e) => setValue(`${e.target.value}T${time}`)} />
      <input type="text" aria-label="Time" placeholder="HH:mm" title="Local time, 24-hour" value={time} onChange={(e) => setValue(`${date}T${e.target.value}`)} />
      <div className="mute-form-hint">Local time, 24-hour</div>
      {error && (
        <div className="mute-form-error" role="alert">
          {error}
        </div>
      )}
      <div className="mute-form-actions">
        <button type="button" onClick={onDone}>
          Cancel
        </button>
        <button type="submit">Mute until then</button>
      </div>
    </form>
  );
}

/** The mute choices as menu items; a custom choice opens the form in place, or asks `onCustom` to show it elsewhere. */
export function MuteChoiceItems({ projectIds, onDone, onCustom, formTitle, renderItem }: { projectIds: readonly string[]; onDone(): void; onCustom?(): void; formTitle?: string; renderItem(props: { key: string; label: string; onClick(): void }): ReactElement }) {
  const [custom, setCustom] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (custom) return <CustomMuteForm projectIds={projectIds} title={formTitle} onDone={onDone} />;
  return (
    <>
      {muteChoices().map((c) =>
        renderItem({
          key: c.id,
          label: c.label,
          onClick: () => {
            const result = applyMuteChoice(projectIds, c.id);
            if (result.custom) (onCustom ? onCustom() : setCustom(true));
            else if (result.error) setError(result.error);
            else onDone();
          },
        }),
      )}
      {error && (
        <div className="mute-form-error" role="alert">
          {error}
        </div>
      )}
    </>
  );
}

/** The settings' mute control for one project or a selection. */
export function MuteControl({ projects }: { projects: readonly NotificationProject[] }) {
  const { preferences } = useProjectPrefs();
  const ids = projects.map((p) => p.id);
  const muted = ids.filter((id) => projectMuted(preferences[id]));
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const status = ids.length > 1 ? (muted.length > 0 ? `${muted.length} of ${ids.length} projects muted` : null) : muteStatusText(preferences[ids[0]]);
  return (
    <div className="mute-control">
      {status && <span className="mute-control-status">{status}</span>}
      {muted.length > 0 && (
        <button type="button" onClick={() => setError(saveProjectPrefs(ids, { mutedUntil: undefined }))}>
          Resume notifications
        </button>
      )}
      <button type="button" aria-label={muted.length > 0 ? "Change mute duration" : "Mute notifications"} title={MUTE_HINT} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {muted.length > 0 ? <BellOff size={13} /> : <Bell size={13} />} {muted.length > 0 ? "Muted" : "Mute"}
      </button>
      {open && (
        <div className="mute-menu" role="menu" aria-label="Mute all notifications for">
          <div className="mute-menu-title">Mute all notifications for</div>
          <MuteChoiceItems
            projectIds={ids}
            onDone={() => setOpen(false)}
            renderItem={({ key, label, onClick }) => (
              <button key={key} type="button" role="menuitem" onClick={onClick}>
                {label}
              </button>
            )}
          />
        </div>
      )}
      {error && (
        <span className="mute-form-error" role="alert">
          {error}
        </span>
      )}
    </div>
  );
}

/** Which categories a project offers: trackers only issues, local folders no tracker ones, repositories all. */
export function projectCategories(p: NotificationProject): NotificationCategory[] {
  if (p.kind === "linear" || p.kind === "jira") return ["issues"];
  const all = NOTIFICATION_CATEGORIES.map((c) => c.id);
  return p.kind === "local" ? all.filter((c) => c !== "pullRequests" && c !== "issues") : all;
}

// ---- the settings opened for one project ------------------------------------------

let settingsRequest: { path: string; n: number } | null = null;
const requestListeners = new Set<() => void>();
const onSettingsRequest = (listener: () => void) => {
  requestListeners.add(listener);
  return () => requestListeners.delete(listener);
};

/** Asks the "Project notifications" section to show this folder's project: its row expands, scrolls into view and takes focus once. */
export function requestProjectNotificationSettings(path: string): void {
  settingsRequest = { path, n: (settingsRequest?.n ?? 0) + 1 };
  for (const l of [...requestListeners]) l();
}

const useSettingsRequest = () => useSyncExternalStore(onSettingsRequest, () => settingsRequest);
const handledRequests = new Set<number>();
/** Once the section that showed a request goes away, the next opening is an ordinary one. */
function settleSettingsRequest(): void {
  if (settingsRequest && handledRequests.has(settingsRequest.n)) settingsRequest = null;
}

function ProjectRow({ project, selecting, selected, onSelect, reveal }: { project: NotificationProject; selecting: boolean; selected: boolean; onSelect(on: boolean): void; reveal?: number }) {
  const { preferences } = useProjectPrefs();
  const entry = preferences[project.id];
  const [open, setOpen] = useState(false);
  const nameRef = useRef<HTMLButtonElement>(null);
  // A request for this project expands the row, brings it into view and focuses it, once per request.
  useEffect(() => {
    if (reveal === undefined || handledRequests.has(reveal)) return;
    handledRequests.add(reveal);
    setOpen(true);
    nameRef.current?.scrollIntoView?.({ block: "center" });
    nameRef.current?.focus();
  }, [reveal]);
  const [error, setError] = useState<string | null>(null);
  const categories = projectCategories(project);
  const disabled = entry?.disabled ?? [];
  const on = categories.filter((c) => !disabled.includes(c)).length;
  const muted = projectMuted(entry);
  const status = `${project.kind === "local" ? "Local project · " : ""}${muted ? "All notifications paused" : on === categories.length ? "All categories enabled" : `${on} of ${categories.length} enabled`}`;
  return (
    <li className="project-notifications-row" data-notification-project={project.id}>
      <div className="project-notifications-head">
        {selecting && <input type="checkbox" aria-label={`Select ${project.name}`} checked={selected} onChange={(e) => onSelect(e.target.checked)} />}
        <button ref={nameRef} type="button" className="project-notifications-name" title={`${project.name}\n${project.detail}`} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          <span>{project.name}</span>
          <span className="project-notifications-status">{status}</span>
        </button>
        <MuteControl projects={[project]} />
      </div>
      {open && (
        <div className="project-notifications-categories">
          {muted && <p className="project-notifications-note">Your category choices apply when notifications resume. You can edit them while muted.</p>}
          {categories.map((c) => {
            const label = NOTIFICATION_CATEGORIES.find((x) => x.id === c)?.label ?? c;
            const checked = !disabled.includes(c);
            return (
              <label key={c} className="project-notifications-category">
                <span>{label}</span>
                <input
                  type="checkbox"
                  role="switch"
                  aria-label={label}
                  checked={checked}
                  onChange={() => setError(saveProjectPrefs([project.id], { disabled: checked ? [...disabled, c] : disabled.filter((x) => x !== c) }))}
                />
              </label>
            );
          })}
          {error && (
            <p className="mute-form-error" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
    </li>
  );
}

function useRegistryVersion(): number {
  const [n, setN] = useState(0);
  useEffect(() => {
    const bump = () => setN((x) => x + 1);
    window.addEventListener(PROJECTS_EVENT, bump);
    return () => window.removeEventListener(PROJECTS_EVENT, bump);
  }, []);
  return n;
}

/** "Project notifications" of the Inbox settings (the page gives its heading), for the projects of the given folders. */
export function ProjectNotificationsSection({ paths }: { paths: readonly string[] }) {
  const version = useRegistryVersion();
  const request = useSettingsRequest();
  const asked = request?.path;
  const projects = useMemo(() => notificationProjectsForPaths(asked ? [...paths, asked] : paths).sort((a, b) => a.name.localeCompare(b.name)), [paths, asked, version]);
  const requested = asked ? notificationProjectsForPaths([asked])[0]?.id : undefined;
  useEffect(() => settleSettingsRequest, []);
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const chosen = projects.filter((p) => selected.has(p.id));
  return (
    <section className="project-notifications" data-project-notifications data-requested={requested ? "" : undefined}>
      <p className="project-notifications-intro">Choose sounds, banners and sidebar indicators by category. Mute pauses them without changing your choices. Unread items stay marked in Inbox.</p>
      {projects.length === 0 ? (
        <p className="project-notifications-note">Open a project or connect an Inbox provider to configure its notifications.</p>
      ) : (
        <>
          <div className="project-notifications-tools">
            <button type="button" onClick={() => (setSelecting((s) => !s), setSelected(new Set()))}>
              {selecting ? "Done" : "Select projects"}
            </button>
            {selecting && (
              <label>
                <input
                  type="checkbox"
                  aria-label="Select all projects"
                  checked={chosen.length === projects.length}
                  ref={(el) => {
                    if (el) el.indeterminate = chosen.length > 0 && chosen.length < projects.length;
                  }}
                  onChange={(e) => setSelected(new Set(e.target.checked ? projects.map((p) => p.id) : []))}
                />
                {chosen.length > 0 ? `${chosen.length} selected` : "Select all projects"}
              </label>
            )}
            {selecting && chosen.length > 0 && <MuteControl projects={chosen} />}
          </div>
          <ul className="project-notifications-list">
            {projects.map((p) => (
              <ProjectRow
                key={p.id}
                project={p}
                selecting={selecting}
                selected={selected.has(p.id)}
                onSelect={(on) => setSelected((s) => { const next = new Set(s); if (on) next.add(p.id); else next.delete(p.id); return next; })}
                reveal={p.id === requested ? request?.n : undefined}
              />
            ))}
          </ul>
        </>
      )}
    </section>
  );
}
