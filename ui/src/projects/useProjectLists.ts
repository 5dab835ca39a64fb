// The project lists as the rails and pickers draw them: ordered projects,
// groups and their assignments and the decor maps, re-read whenever a
// project store announces a change (in this window or another).

import { useEffect, useMemo, useState } from "react";
import { pathKey } from "../lib/paths";
import { onStorageChange, onWindowEvent } from "../lib/preferences/store";
import { DECOR_KEYS, LABELS_EVENT, LOGOS_EVENT, readDecorMaps, type DecorMaps } from "./decor";
import { GROUP_ASSIGNMENTS_KEY, PROJECT_GROUPS_KEY, readGroupAssignments, readProjectGroups, type ProjectGroup } from "./groups";
import {
  ARCHIVED_PROJECTS_EVENT,
  ARCHIVED_PROJECTS_KEY,
  orderProjects,
  pinnedProjects,
  PROJECT_PATHS_EVENT,
  RAIL_ORDER_KEY,
  RAIL_PINNED_KEY,
  RECENT_PROJECTS_EVENT,
  RECENT_PROJECTS_KEY,
  recentProjects,
  tidyRailLists,
  type ProjectEntry,
} from "./memory";

export interface ProjectLists {
  pinned: ProjectEntry[];
  /** Ungrouped, unpinned projects. */
  others: ProjectEntry[];
  /** Every project in rail order, pinned first (the picker's order). */
  all: ProjectEntry[];
  groups: ProjectGroup[];
  /** Group id -> its projects in rail order (pinned ones are not shown in groups). */
  grouped: Map<string, ProjectEntry[]>;
  assignments: Record<string, string>;
  decor: DecorMaps;
}

const STORAGE_KEYS = [RECENT_PROJECTS_KEY, RAIL_ORDER_KEY, RAIL_PINNED_KEY, ARCHIVED_PROJECTS_KEY, PROJECT_GROUPS_KEY, GROUP_ASSIGNMENTS_KEY, ...Object.values(DECOR_KEYS)];
const EVENTS = [PROJECT_PATHS_EVENT, ARCHIVED_PROJECTS_EVENT, RECENT_PROJECTS_EVENT, LABELS_EVENT, LOGOS_EVENT];

export function readProjectLists(current: string | null): ProjectLists {
  const { pinned, others } = orderProjects(recentProjects(), current, undefined, pinnedProjects());
  const groups = readProjectGroups();
  const assignments = readGroupAssignments(groups);
  const grouped = new Map<string, ProjectEntry[]>(groups.map((g) => [g.id, []]));
  const ungrouped: ProjectEntry[] = [];
  for (const e of others) {
    const id = assignments[pathKey(e.path)];
    const list = id ? grouped.get(id) : undefined;
    if (list) list.push(e);
    else ungrouped.push(e);
  }
  return { pinned, others: ungrouped, all: [...pinned, ...others], groups, grouped, assignments, decor: readDecorMaps() };
}

/** The lists for the current project, kept fresh. */
export function useProjectLists(current: string | null): ProjectLists {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    const offs = [...EVENTS.map((e) => onWindowEvent(e, bump)), onStorageChange(STORAGE_KEYS, bump)];
    return () => offs.forEach((off) => off());
  }, []);
  useEffect(() => {
    tidyRailLists();
  }, [version]);
  return useMemo(() => readProjectLists(current), [current, version]);
}
