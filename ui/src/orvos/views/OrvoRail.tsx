// The orvos on the project rail: the "Orvos" header with "New orvo", one
// reorderable row per orvo (mascot, name, options), and the "Meet Orvos"
// introduction while there are none.

import { useState } from "react";
import { orvoChatBackgroundKey, ProjectBackgroundDialog } from "../../backgrounds";
import { MoreHorizontal, Plus } from "../../lib/icons";
import { useListReorder } from "../../lib/drag";
import { Popover } from "../../lib/popover";
import { prefs } from "../../lib/preferences";
import { PixelMascot } from "../../mascots";
import { type RailSectionProps } from "../../projects";
import { Toggle, usePreference } from "../../settings";
import {
  ORVO_COLORS,
  ORVO_COLOR_NAMES,
  orvoDisplayName,
  orvoHasProject,
  orvoProfile,
  reorderOrvos,
  setOrvoColor,
  type OrvoEntry,
} from "../roster";
import { deleteOrvoAfterAsking, newOrvo, openOrvo, openOrvoSettings, useOrvoRoster } from "../state";
import { orvoRowLabel, unreadBadge, useOrvoRailData, type OrvoRailData } from "../railState";

import { MascotGrid, OrvoNameField } from "./OrvoLook";

function useOrvosEnabled(): boolean {
  return usePreference(prefs.orvosEnabled)[0];
}

function MeetOrvos() {
  return (
    <div className="orvo-meet" role="group" aria-label="Meet Orvos">
      <div className="orvo-meet-title">Meet Orvos</div>
      <p className="orvo-meet-text">Agents of your own that work across your projects and run habits on their own.</p>
      <div className="orvo-meet-actions">
        <button type="button" className="orvo-button orvo-button-primary" onClick={() => newOrvo()}>
          Create orvo
        </button>
        <span className="orvo-meet-hide" title="Hide orvos from the rail. Turn them back on in Settings › Orvos.">
          <Toggle label="Show orvos" checked onChange={() => prefs.orvosEnabled.save(false)} />
        </span>
      </div>
    </div>
  );
}

export function OrvoOptionsMenu({ entry, at, onClose, onBackground }: { entry: OrvoEntry; at: { x: number; y: number }; onClose(): void; onBackground(): void }) {
  return (
    <Popover anchor={at} side="bottom" align="start" width={248} onDismiss={onClose} role="menu" aria-label="Orvo options" className="project-menu orvo-options">
      <OrvoNameField entry={entry} />
      <MascotGrid entry={entry} />
      <div className="orvo-color-row" role="radiogroup" aria-label="Color">
        {ORVO_COLORS.map((c, i) => (
          <button key={c} type="button" role="radio" aria-checked={entry.color === c} aria-label={ORVO_COLOR_NAMES[i]} title={ORVO_COLOR_NAMES[i]} className="orvo-color-choice" style={{ background: c }} onClick={() => setOrvoColor(entry.id, c)} />
        ))}
        <label className="orvo-color-choice orvo-color-custom" title="Custom color">
          <input type="color" aria-label="Custom color" onChange={(e) => setOrvoColor(entry.id, e.target.value)} />
        </label>
      </div>
      <button type="button" role="menuitem" className="project-menu-item" onClick={() => {
        onClose();
        onBackground();
      }}>
        <span className="project-menu-item-label">Background image</span>
      </button>
      <button type="button" role="menuitem" className="project-menu-item" onClick={() => {
        onClose();
        openOrvoSettings(entry.id);
      }}>
        <span className="project-menu-item-label">Settings…</span>
      </button>
      <button type="button" role="menuitem" className="project-menu-item" data-danger onClick={() => {
        onClose();
        void deleteOrvoAfterAsking(entry);
      }}>
        <span className="project-menu-item-label">Delete orvo…</span>
      </button>
    </Popover>
  );
}

function OrvoRow({ entry, rail, reorder, onMenu }: { entry: OrvoEntry; rail: OrvoRailData; reorder: ReturnType<typeof useListReorder>; onMenu(at: { x: number; y: number }): void }) {
  const profile = orvoProfile(entry);
  const projects = profile.projects.length ? profile.projects.map((p) => p.name).join(", ") : "No projects yet";
  const { status, activity } = rail.states[entry.id] ?? { status: "idle" as const, activity: null };
  const active = rail.activeId === entry.id;
  const unread = active ? 0 : (rail.unseenCounts[entry.id] ?? 0);
  return (
    <div
      ref={(el) => reorder.setItemRef(entry.id, el)}
      className="project-row orvo-row"
      role="button"
      tabIndex={0}
      data-orvo-row={entry.id}
      data-dragging={reorder.draggingId === entry.id || undefined}
      data-active={active || undefined}
      data-orvo-status={status}
      aria-label={orvoRowLabel(profile.name, activity, unread)}
      title={[profile.name, projects, activity].filter(Boolean).join("\n")}
      onPointerDown={(e) => {
        if ((e.target as HTMLElement).closest("button")) return;
        reorder.onItemPointerDown(entry.id, e);
      }}
      onClick={(e) => {
        if (reorder.consumeClick() || (e.target as HTMLElement).closest("button")) return;
        openOrvo(entry.id);
      }}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          openOrvo(entry.id);
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu({ x: e.clientX, y: e.clientY });
      }}
    >
      <span className="project-row-icon">
        <PixelMascot name={profile.mascot} color={profile.color} status={status} className="size-4 shrink-0" />
      </span>
      <span className="project-row-label orvo-row-name" data-working={status === "working" || undefined}>
        {profile.name}
      </span>
      {unread > 0 && (
        <span className="orvo-unread" data-orvo-unread>
          {unreadBadge(unread)}
        </span>
      )}
      <span className="project-row-actions">
        <button
          type="button"
          className="project-row-button"
          aria-label="Orvo options"
          title="Orvo options"
          onClick={(e) => {
            const r = e.currentTarget.getBoundingClientRect();
            onMenu({ x: r.left, y: r.bottom });
          }}
        >
          <MoreHorizontal size={13} />
        </button>
      </span>
    </div>
  );
}

/** The orvo list of the rail; with `project`, only the orvos of that project and new ones start with it. */
export function OrvoRailList({ project }: { project?: string }) {
  const enabled = useOrvosEnabled();
  const roster = useOrvoRoster();
  const rail = useOrvoRailData();
  const [menu, setMenu] = useState<{ id: string; at: { x: number; y: number } } | null>(null);
  const [background, setBackground] = useState<string | null>(null);
  const shown = project ? roster.filter((e) => orvoHasProject(e, project)) : roster;
  const reorder = useListReorder(
    shown.map((e) => e.id),
    (ids) => reorderOrvos(ids),
  );
  if (!enabled) return null;
  const menuEntry = menu ? roster.find((e) => e.id === menu.id) : undefined;
  const backgroundEntry = background ? roster.find((e) => e.id === background) : undefined;
  return (
    <section className="project-rail-section orvo-rail" aria-label="Orvos">
      <div className="project-rail-heading">
        <span>Orvos</span>
        <button type="button" className="project-row-button" aria-label="New orvo" title="New orvo" onClick={() => newOrvo(project ? [project] : [])}>
          <Plus size={13} />
        </button>
      </div>
      {shown.length === 0 && !project && <MeetOrvos />}
      <div className="project-rail-rows">
        {shown.map((e) => (
          <OrvoRow key={e.id} entry={e} rail={rail} reorder={reorder} onMenu={(at) => setMenu({ id: e.id, at })} />
        ))}
      </div>
      {menuEntry && menu && <OrvoOptionsMenu entry={menuEntry} at={menu.at} onClose={() => setMenu(null)} onBackground={() => setBackground(menuEntry.id)} />}
      {backgroundEntry && (
        <ProjectBackgroundDialog project={orvoChatBackgroundKey(backgroundEntry.id)} name={orvoDisplayName(backgroundEntry)} locked onClose={() => setBackground(null)} />
      )}
    </section>
  );
}

/** The rail's top section: the orvo list. */
export function OrvoRailSection(_: RailSectionProps) {
  return <OrvoRailList />;
}

export { orvoDisplayName };
