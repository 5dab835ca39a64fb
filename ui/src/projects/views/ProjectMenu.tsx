// The project menu (label, colour, mascot, group, pin, reveal, archive and
// delete) and the project group menu (name, colour, mascot, delete).

import { useEffect, useRef, useState, type ReactNode } from "react";
import { Archive, Check, Code, Folder, FolderPlus, Image, Pin, PinOff, Search, Trash2, Ungroup } from "../../lib/icons";
import { ProjectBackgroundDialog } from "../../backgrounds";
import { Dialog } from "../../files";
import { isRemotePath, pathKey, projectName } from "../../lib/paths";
import { Popover } from "../../lib/popover";
import { GROUP_COLOURS, projectDecor, setProjectCustomColor, setProjectLabel, setProjectMascot, setProjectPaletteColor, type DecorMaps } from "../decor";
import { assignProject, createProjectGroup, deleteProjectGroup, groupColor, readProjectGroups, updateProjectGroup, type ProjectGroup } from "../groups";
import { openProjectInEditor, useExternalEditors } from "../editors";
import { chooseProjectLogo, findProjectLogo, removeProjectLogo, scheduleProjectLogoScans } from "../logos";
import { MASCOT_NAMES, type MascotName } from "../mascots";
import { isPinnedProject, togglePinnedProject } from "../memory";
import { Mascot } from "./ProjectIcon";
import { CustomMuteForm, MuteChoiceItems, muteStatusText, notificationProjectForPath, projectMuted, saveProjectPrefs, useProjectPrefs } from "../../notifications";
import { Bell, BellOff } from "../../lib/icons";

export const REVEAL_LABEL = "Open Containing Folder";

export interface MenuPlace {
  x: number;
  y: number;
}

function ColorRow({ index, custom, onIndex, onCustom }: { index: number | null; custom: string | null; onIndex(i: number | null): void; onCustom(c: string): void }) {
  const selected = custom ? -1 : (index ?? 0);
  return (
    <div className="project-menu-colors" role="group" aria-label="Color">
      {GROUP_COLOURS.map((color, i) => (
        <button
          key={color}
          type="button"
          className="project-swatch"
          title={`Color ${i + 1}`}
          aria-label={`Color ${i + 1}`}
          aria-pressed={selected === i}
          data-selected={selected === i || undefined}
          style={{ background: color }}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => onIndex(i === 0 ? null : i)}
        />
      ))}
      <label className="project-swatch project-swatch-custom" title="Custom color" data-selected={custom ? true : undefined} style={custom ? { background: custom } : undefined}>
        <input type="color" aria-label="Custom color" value={custom ?? "#808080"} onChange={(e) => onCustom(e.target.value)} />
      </label>
    </div>
  );
}

function MascotRow({ current, color, onPick }: { current: MascotName; color: string; onPick(m: MascotName): void }) {
  return (
    <div className="project-menu-mascots" role="group" aria-label="Mascot">
      {MASCOT_NAMES.map((m) => (
        <button key={m} type="button" className="project-mascot-button" aria-label={`Mascot ${m}`} aria-pressed={m === current} data-selected={m === current || undefined} onClick={() => onPick(m)}>
          <Mascot name={m} color={color} size={16} />
        </button>
      ))}
    </div>
  );
}

export function MenuItem({ icon, label, description, danger, checked, disabled, onClick }: { icon?: ReactNode; label: string; description?: string; danger?: boolean; checked?: boolean; disabled?: boolean; onClick(): void }) {
  return (
    <button type="button" role={checked === undefined ? "menuitem" : "menuitemcheckbox"} aria-checked={checked} className="project-menu-item" data-danger={danger || undefined} disabled={disabled} onClick={onClick}>
      <span className="project-menu-item-icon">{icon}</span>
      <span className="project-menu-item-label">
        {label}
        {description && <span className="project-menu-item-description">{description}</span>}
      </span>
      {checked && <Check size={13} />}
    </button>
  );
}

/** "Open in editor" with its submenu of the installed editors; the error of a failed start stays in the menu. */
function EditorItems({ path, onOpened }: { path: string; onOpened(): void }) {
  const choices = useExternalEditors();
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const choose = async (id: string) => {
    setStarting(true);
    setError(null);
    const failure = await openProjectInEditor(choices.editors, id, path);
    setStarting(false);
    if (failure === null) onOpened();
    else setError(failure);
  };
  return (
    <>
      <MenuItem icon={<Code size={14} />} label="Open in editor" disabled={choices.loading} onClick={() => setOpen((v) => !v)} />
      {(open || choices.loading) && (
        <div className="project-menu-sub" role="group" aria-label="Open in editor">
          {choices.loading ? (
            <div className="project-menu-note">Looking for editors…</div>
          ) : choices.editors.length === 0 ? (
            <div className="project-menu-note">No supported editors found</div>
          ) : (
            choices.editors.map((e) => <MenuItem key={e.id} label={e.name} disabled={starting} onClick={() => void choose(e.id)} />)
          )}
          {error && (
            <div className="project-menu-note project-menu-error" role="alert">
              {error}
            </div>
          )}
        </div>
      )}
    </>
  );
}

/** "Resume notifications" while muted, the "Mute notifications" choices and the way to the settings. */
function NotificationItems({ path, onClose, onOpenSettings }: { path: string; onClose(): void; onOpenSettings?(path: string): void }) {
  const project = notificationProjectForPath(path);
  const { preferences } = useProjectPrefs();
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const entry = project ? preferences[project.id] : undefined;
  const resume = () => {
    const failed = project ? saveProjectPrefs([project.id], { mutedUntil: undefined }) : null;
    if (failed) setError(failed);
    else onClose();
  };
  return (
    <>
      {project && projectMuted(entry) && <MenuItem icon={<Bell size={14} />} label="Resume notifications" description={muteStatusText(entry) ?? undefined} onClick={resume} />}
      <MenuItem icon={<BellOff size={14} />} label="Mute notifications" disabled={!project} onClick={() => setOpen((v) => !v)} />
      {open && project && (
        <div className="project-menu-sub" role="group" aria-label="Mute notifications">
          <MuteChoiceItems
            projectIds={[project.id]}
            onDone={onClose}
            onCustom={() => {
              openProjectDialog({ kind: "mute", projectId: project.id });
              onClose();
            }}
            renderItem={({ key, label, onClick }) => <MenuItem key={key} label={label} onClick={onClick} />}
          />
        </div>
      )}
      {onOpenSettings && <MenuItem label="Notification settings…" onClick={() => (onOpenSettings(path), onClose())} />}
      {error && (
        <div className="project-menu-note project-menu-error" role="alert">
          {error}
        </div>
      )}
    </>
  );
}

/** The menu's name field: Enter commits and closes; leaving it, or the menu closing, commits. */
function NameField({ value, placeholder, autoFocus, onChange, onCommit, onClose }: { value: string; placeholder?: string; autoFocus?: boolean; onChange(v: string): void; onCommit(): void; onClose(): void }) {
  const commit = useRef(onCommit);
  commit.current = onCommit;
  const edited = useRef(false);
  useEffect(
    () => () => {
      if (edited.current) commit.current();
    },
    [],
  );
  return (
    <div className="project-menu-field">
      <input
        aria-label="Group name"
        placeholder={placeholder}
        autoFocus={autoFocus}
        value={value}
        onChange={(e) => {
          edited.current = true;
          onChange(e.target.value);
        }}
        onBlur={onCommit}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            onCommit();
            onClose();
          }
        }}
      />
    </div>
  );
}

/** What the logo row says of the project's logo: found in it, chosen by the user, or none yet. */
export function logoDescription(look: { logo: string | null; logoSource: "found" | "off" | null }): string {
  if (!look.logo) return "Optional — replaces folder icon";
  return look.logoSource === "found" ? "Found in the project" : "Shown in tabs and composer";
}

/** What the project menu does outside itself, wherever it is opened from (rail, inset header, project strip). */
export interface ProjectMenuActions {
  onReveal?(path: string): void;
  onArchive?(path: string): void;
  onDelete?(path: string): void;
  /** Opens the Inbox settings on the project's notifications. */
  onOpenNotificationSettings?(path: string): void;
}

export interface ProjectMenuProps extends ProjectMenuActions {
  path: string;
  at: MenuPlace;
  decor: DecorMaps;
  groups: ProjectGroup[];
  groupId: string | null;
  /** Inset sidebar surfaces leave out grouping and pins. */
  inset?: boolean;
  onClose(): void;
  onOpenGroupMenu?(group: ProjectGroup, at: MenuPlace): void;
}

export function ProjectMenu({ path, at, decor, groups, groupId, inset, onClose, onOpenGroupMenu, onReveal, onArchive, onDelete, onOpenNotificationSettings }: ProjectMenuProps) {
  const look = projectDecor(path, projectName(path), decor);
  const [name, setName] = useState(decor.labels[path] ?? look.label);
  const [groupsOpen, setGroupsOpen] = useState(false);
  const commitName = () => setProjectLabel(path, name);
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const pinned = isPinnedProject(path);
  // Where focus was when the menu opened, so that it can go back there.
  const [focusBefore] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  const closeAndRestoreFocus = () => {
    onClose();
    if (focusBefore?.isConnected) focusBefore.focus({ preventScroll: true });
  };
  return (
    <Popover anchor={at} side="bottom" align="start" width={260} onDismiss={onClose} aria-label="Tab group actions" role="menu" className="project-menu">
      <NameField value={name} placeholder={projectName(path)} onChange={setName} onCommit={commitName} onClose={onClose} />
      <div className="project-menu-logo" role="group" aria-label="Project logo">
        <div className="project-menu-logo-head">
          <span>Project logo</span>
          <span className="project-menu-item-description" data-logo-description>
            {logoDescription(look)}
          </span>
        </div>
        <MenuItem
          icon={<Image size={14} />}
          label={look.logo ? "Change project logo" : "Add project logo"}
          onClick={run(() => void chooseProjectLogo(path).catch((e: unknown) => console.error("Failed to save project logo:", e)))}
        />
        {!look.logo && !isRemotePath(path) && <MenuItem icon={<Search size={14} />} label="Find the project's own logo" onClick={run(() => void findProjectLogo(path))} />}
        {look.logo && <MenuItem icon={<Trash2 size={14} />} label="Remove project logo" onClick={run(() => void removeProjectLogo(pathKey(path)).catch((e: unknown) => console.error("Failed to remove project logo:", e)))} />}
      </div>
      <ColorRow index={look.paletteIndex} custom={look.customColor} onIndex={(i) => setProjectPaletteColor(path, i)} onCustom={(c) => setProjectCustomColor(path, c)} />
      <div className="project-menu-label">Mascot</div>
      <MascotRow current={look.mascot} color={look.color} onPick={(m) => setProjectMascot(path, m)} />
      <div className="project-menu-sep" role="separator" />
      {!inset && (
        <>
          <MenuItem icon={<FolderPlus size={14} />} label="Move to group" onClick={() => setGroupsOpen((v) => !v)} />
          {groupsOpen && (
            <div className="project-menu-sub" role="group" aria-label="Move to group">
              <MenuItem
                label="New group…"
                onClick={() => {
                  const group = createProjectGroup();
                  if (!group) return;
                  assignProject(path, group.id);
                  onClose();
                  onOpenGroupMenu?.(group, at);
                }}
              />
              {groups.map((g) => (
                <MenuItem key={g.id} label={g.name} checked={g.id === groupId} onClick={run(() => assignProject(path, g.id))} />
              ))}
              <MenuItem icon={<Ungroup size={14} />} label="Ungrouped" checked={!groupId} onClick={run(() => assignProject(path, null))} />
            </div>
          )}
          <MenuItem icon={pinned ? <PinOff size={14} /> : <Pin size={14} />} label={pinned ? "Unpin project" : "Pin project"} onClick={run(() => togglePinnedProject(path))} />
        </>
      )}
      {onReveal && <MenuItem icon={<Folder size={14} />} label={REVEAL_LABEL} onClick={run(() => onReveal(path))} />}
      {!isRemotePath(path) && <EditorItems path={path} onOpened={closeAndRestoreFocus} />}
      <div className="project-menu-sep" role="separator" />
      <NotificationItems path={path} onClose={onClose} onOpenSettings={onOpenNotificationSettings} />
      <div className="project-menu-sep" role="separator" />
      <MenuItem icon={<Image size={14} />} label="Background Image…" onClick={run(() => openProjectDialog({ kind: "background", project: pathKey(path), name: look.label }))} />
      {(onArchive || onDelete) && <div className="project-menu-sep" role="separator" />}
      {onArchive && <MenuItem icon={<Archive size={14} />} label="Archive" onClick={run(() => onArchive(path))} />}
      {onDelete && <MenuItem icon={<Trash2 size={14} />} label="Delete" danger onClick={run(() => onDelete(path))} />}
    </Popover>
  );
}

// The menu's dialogs outlive the menu that opened it; one is open at a time.
type DialogRequest = { kind: "background"; project: string; name: string; locked?: boolean } | { kind: "mute"; projectId: string };
let dialogRequest: DialogRequest | null = null;
const dialogListeners = new Set<() => void>();
function openProjectDialog(request: DialogRequest | null): void {
  dialogRequest = request;
  for (const l of [...dialogListeners]) l();
}

/** The workspace root's host of the project menu's dialogs; it also starts the background logo scans. */
export function ProjectMenuDialogs() {
  const [request, setRequest] = useState<DialogRequest | null>(dialogRequest);
  useEffect(() => {
    const update = () => setRequest(dialogRequest);
    dialogListeners.add(update);
    return () => void dialogListeners.delete(update);
  }, []);
  useEffect(() => scheduleProjectLogoScans(), []);
  if (!request) return null;
  const close = () => openProjectDialog(null);
  if (request.kind === "mute") {
    return (
      <Dialog title="Mute project notifications" size="sm" width={280} onClose={close}>
        <CustomMuteForm projectIds={[request.projectId]} onDone={close} />
      </Dialog>
    );
  }
  return <ProjectBackgroundDialog project={request.project} name={request.name} locked={request.locked} onClose={close} />;
}

export function ProjectGroupMenu({ group, at, onClose }: { group: ProjectGroup; at: MenuPlace; onClose(): void }) {
  const [name, setName] = useState(group.name);
  const current = readProjectGroups().find((g) => g.id === group.id) ?? group;
  const commitName = () => {
    const next = name.trim();
    if (next) updateProjectGroup(group.id, (g) => ({ ...g, name: next }));
  };
  const color = groupColor(current);
  return (
    <Popover anchor={at} side="bottom" align="start" width={260} onDismiss={onClose} aria-label="Project group actions" role="menu" className="project-menu">
      <NameField value={name} autoFocus onChange={setName} onCommit={commitName} onClose={onClose} />
      <ColorRow
        index={current.colorIndex ?? null}
        custom={current.customColor ?? null}
        onIndex={(i) =>
          updateProjectGroup(group.id, ({ customColor: _c, colorIndex: _i, ...g }) => (i === null ? g : { ...g, colorIndex: i }))
        }
        onCustom={(c) => updateProjectGroup(group.id, ({ customColor: _c, colorIndex: _i, ...g }) => ({ ...g, customColor: c.toLowerCase() }))}
      />
      <div className="project-menu-label">Mascot</div>
      <MascotRow current={current.mascot ?? MASCOT_NAMES[0]} color={color} onPick={(m) => updateProjectGroup(group.id, (g) => ({ ...g, mascot: m }))} />
      <div className="project-menu-sep" role="separator" />
      <MenuItem
        icon={<Trash2 size={14} />}
        label="Delete group"
        description="Projects will become ungrouped"
        danger
        onClick={() => {
          deleteProjectGroup(group.id);
          onClose();
        }}
      />
    </Popover>
  );
}
