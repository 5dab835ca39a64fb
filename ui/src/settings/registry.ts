// The pages the settings view hosts, by section. The settings feature
// registers its own pages; other features register theirs at start (the
// Providers page, MCP, worktrees, storage ...), so the shell never imports
// upward. A section without a registered page shows its header only.

import type { ComponentType, ReactNode } from "react";
import type { SettingsSection } from "../lib/preferences";

/** What the workspace root hands the hosted pages. */
export interface SettingsHostData {
  cwd: string;
  recents: readonly string[];
  sessions: ReadonlyArray<SettingsSessionRow>;
  onOpenSession(id: string): void;
  onArchiveSession(id: string, archived: boolean): void;
  onDeleteSession(id: string): void;
  onRestoreProject?(path: string): void;
  onDeleteProject?(path: string): void;
  onOpenWhatsNew(version: string): void;
  /** Opens sessions built from other tools' history (the migration page). */
  onImportSessions?(sessions: readonly unknown[]): void;
  onResumeSession?(): void;
  collapsedProjectRailMode?: "compact" | "hidden";
  onCollapsedProjectRailModeChange?(mode: "compact" | "hidden"): void;
  /** Further inputs of other features' pages (worktree callbacks, live sessions ...). */
  extra?: Readonly<Record<string, unknown>>;
}

/** The fields of a session the settings pages read. */
export interface SettingsSessionRow {
  id: string;
  title: string;
  harness: string;
  cwd: string;
  archived?: boolean;
  updatedAt?: number;
}

export interface SettingsPageProps {
  host: SettingsHostData;
  /** The page header, for pages that draw their own frame. */
  header: ReactNode;
}

export interface SettingsPageEntry {
  component: ComponentType<SettingsPageProps>;
  /** "own": the page takes the whole body and places the header itself. */
  frame?: "column" | "own";
  /** The page draws its own header inside the column. */
  ownHeader?: boolean;
}

const pages = new Map<SettingsSection, SettingsPageEntry>();
const listeners = new Set<() => void>();

/** Registers the page of a section (a later registration replaces an earlier one). */
export function registerSettingsPage(section: SettingsSection, entry: SettingsPageEntry): () => void {
  pages.set(section, entry);
  for (const l of [...listeners]) l();
  return () => {
    if (pages.get(section) !== entry) return;
    pages.delete(section);
    for (const l of [...listeners]) l();
  };
}

export function settingsPageFor(section: string): SettingsPageEntry | null {
  return pages.get(section as SettingsSection) ?? null;
}

export function subscribeSettingsPages(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
