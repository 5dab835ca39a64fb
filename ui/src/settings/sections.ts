// The settings sections: their groups, labels, descriptions, search keywords
// and navigation icons, in the order the navigation lists them.

import { SETTINGS_SECTIONS, type SettingsSection } from "../lib/preferences";

export type SettingsGroupId = "app" | "agents" | "workspace";

export const SETTINGS_GROUPS: ReadonlyArray<{ id: SettingsGroupId; label: string }> = [
  { id: "app", label: "App" },
  { id: "agents", label: "Agents" },
  { id: "workspace", label: "Workspace" },
];

export type SettingsIconName =
  | "SlidersHorizontal" | "Internet" | "Palette" | "Keyboard" | "MessageSquare" | "Bot" | "Wrench" | "Globe"
  | "Sparkles" | "Quote" | "Ghost" | "Inbox" | "Archive" | "Image" | "FolderTree";

export interface SettingsSectionInfo {
  id: SettingsSection;
  group: SettingsGroupId;
  label: string;
  description: string;
  keywords: string;
  icon: SettingsIconName;
}

export const SECTION_TABLE: readonly SettingsSectionInfo[] = [
  { id: "general", group: "app", label: "General", description: "The build you are running, how Orvex reaches you, and the panels it shows.", keywords: "version update sounds notifications notes rail", icon: "SlidersHorizontal" },
  { id: "connections", group: "app", label: "Connections", description: "Run agents on your other machines, and pair your phone with this desktop.", keywords: "ssh remote host machine server environment always on mobile phone iphone qr pair router", icon: "Internet" },
  { id: "appearance", group: "app", label: "Appearance", description: "Theme, tint, translucency, workspace layout, and conversation backgrounds.", keywords: "theme dark light color accent glass blur zoom scale wallpaper rail sidebar", icon: "Palette" },
  { id: "keybindings", group: "app", label: "Keybindings", description: "Every shortcut the workspace handles, from the app menu and the key handler.", keywords: "shortcut hotkey keyboard binding", icon: "Keyboard" },
  { id: "chat", group: "agents", label: "Chat", description: "How transcripts read, what the composer does with a follow-up, how files save, and how diffs open.", keywords: "transcript composer prompt message diff review layout format save editor", icon: "MessageSquare" },
  { id: "providers", group: "agents", label: "Providers", description: "Provider accounts, agent CLIs Orvex can drive, and the model new sessions start with.", keywords: "account sign in login model harness claude codex gemini cli default hooks", icon: "Bot" },
  { id: "debug-inspector", group: "agents", label: "Debug Inspector", description: "Read-only execution metadata, local usage evidence and observed account quota.", keywords: "debug trace tokens cache usage quota inspector diagnostics", icon: "Wrench" },
  { id: "mcp", group: "agents", label: "MCP", description: "Find MCP servers across providers and manage their connections.", keywords: "tools servers connections oauth authenticate login claude codex cursor opencode", icon: "Globe" },
  { id: "skills", group: "agents", label: "Skills", description: "Discover and manage file skills from project, personal, and harness folders.", keywords: "skill instructions prompt", icon: "Sparkles" },
  { id: "prompts", group: "agents", label: "Prompts", description: "Save keywords, phrases and prompts you reuse. Type ! in any composer to insert one.", keywords: "saved prompt snippet template phrase keyword reuse insert", icon: "Quote" },
  { id: "orvos", group: "agents", label: "Orvos", description: "The resident agent beside your tabs, and which projects have one.", keywords: "orvo resident agent mascot claim project title bar", icon: "Ghost" },
  { id: "inbox", group: "workspace", label: "Inbox", description: "Manage Inbox services and notification preferences for each project.", keywords: "github gitlab linear jira atlassian azure devops connect token integration", icon: "Inbox" },
  { id: "archive", group: "workspace", label: "Archive", description: "Projects and conversations you have archived.", keywords: "archived restore delete hidden", icon: "Archive" },
  { id: "storage", group: "workspace", label: "Storage", description: "Pasted images and attached files saved for your chats: see them by chat or project, and delete the ones you no longer need.", keywords: "storage attachments images screenshots pasted files disk space delete clean up gallery", icon: "Image" },
  { id: "worktrees", group: "workspace", label: "Worktrees", description: "Manage additional worktrees for each project.", keywords: "git branch worktree working copy project create delete", icon: "FolderTree" },
  { id: "migration", group: "workspace", label: "Migration", description: "Import past Claude and Codex sessions — resume natively or replay as history.", keywords: "", icon: "Inbox" },
  { id: "experimentation", group: "app", label: "Experimentation", description: "Preview features that may change or use estimated data.", keywords: "", icon: "Wrench" },
];

const BY_ID = new Map(SECTION_TABLE.map((s) => [s.id as string, s]));

export function isSettingsSection(id: unknown): id is SettingsSection {
  return typeof id === "string" && (SETTINGS_SECTIONS as readonly string[]).includes(id);
}

/** A section's label; an unknown id reads "General". */
export function sectionLabel(id: string): string {
  return BY_ID.get(id)?.label ?? "General";
}

/** A section's description; an unknown id has none. */
export function sectionDescription(id: string): string {
  return BY_ID.get(id)?.description ?? "";
}

export interface SettingsGroup {
  id: SettingsGroupId;
  label: string;
  sections: SettingsSectionInfo[];
}

/** The groups in group order, each with its sections in table order; empty groups are left out. */
export function groupedSections(): SettingsGroup[] {
  return SETTINGS_GROUPS.map((g) => ({ ...g, sections: SECTION_TABLE.filter((s) => s.group === g.id) })).filter((g) => g.sections.length > 0);
}

/** Every section in navigation order. */
export function navigationOrder(): SettingsSection[] {
  return groupedSections().flatMap((g) => g.sections.map((s) => s.id));
}
