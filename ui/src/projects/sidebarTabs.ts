// The sidebar tab each project was last left on, kept per project key in
// local storage.

import { pathKey } from "../lib/paths";

export const PROJECT_SIDEBAR_TABS_KEY = "orvex.projectSidebarTabs.v1";
export const PROJECT_SIDEBAR_TABS = ["sessions", "files", "changes", "inbox"] as const;
export type ProjectSidebarTab = (typeof PROJECT_SIDEBAR_TABS)[number];

const isTab = (v: unknown): v is ProjectSidebarTab => typeof v === "string" && (PROJECT_SIDEBAR_TABS as readonly string[]).includes(v);

function readTabs(): Record<string, ProjectSidebarTab> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(PROJECT_SIDEBAR_TABS_KEY) ?? "{}");
    if (!value || typeof value !== "object" || Array.isArray(value)) return {};
    const out: Record<string, ProjectSidebarTab> = {};
    for (const [k, v] of Object.entries(value)) if (isTab(v)) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

function writeTabs(tabs: Record<string, ProjectSidebarTab>): void {
  try {
    localStorage.setItem(PROJECT_SIDEBAR_TABS_KEY, JSON.stringify(tabs));
  } catch {
    // A full or refused storage keeps the older entry.
  }
}

export const projectSidebarTab = (project: string): ProjectSidebarTab | null => readTabs()[pathKey(project)] ?? null;

export function setProjectSidebarTab(project: string, tab: ProjectSidebarTab): void {
  writeTabs({ ...readTabs(), [pathKey(project)]: tab });
}

export function forgetProjectSidebarTab(project: string): void {
  const tabs = readTabs();
  const key = pathKey(project);
  if (!(key in tabs)) return;
  delete tabs[key];
  writeTabs(tabs);
}

/** A moved project's entry goes to its new key, replacing whatever was there. */
export function moveProjectSidebarTab(from: string, to: string): void {
  const tabs = readTabs();
  const a = pathKey(from);
  const b = pathKey(to);
  if (a === b || !(a in tabs)) return;
  tabs[b] = tabs[a];
  delete tabs[a];
  writeTabs(tabs);
}
