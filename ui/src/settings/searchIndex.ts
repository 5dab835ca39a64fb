// The index of every setting row the search finds: its anchor id, the section
// whose page holds it, the label shown in results and the search keywords;
// and the search over it and the sections.

import { hasDesktopShellFeatures, isWindows } from "../lib/platform";
import type { SettingsSection } from "../lib/preferences";
import { SECTION_TABLE, sectionLabel } from "./sections";

export interface SettingsIndexEntry {
  id: string;
  section: SettingsSection;
  label: string;
  keywords: string;
}

type Raw = [string, SettingsSection, string, string];

const RAW_INDEX: readonly Raw[] = [
  ["mobile-access", "connections", "Your phones", "mobile phone iphone qr pair code router device"],
  ["aside-link", "connections", "Aside browser", "aside ask browser side panel orvex models port"],
  ["remote-machines", "connections", "Your machines", "ssh remote connect host server environment"],
  ["mcp-servers", "mcp", "MCP servers", "claude tools connections oauth authenticate login add remove"],
  ["storage-attachments", "storage", "Saved attachments", "pasted images screenshots files disk space delete clean up gallery claude copies"],
  ["orvos-enabled", "orvos", "Show orvos", "orvo agent rail hide"],
  ["rail-orvos-pinned", "orvos", "Pin orvos to the icon rail", "orvo rail compact collapsed icons top divider project picker"],
  ["orvo-list", "orvos", "Your orvos", "orvo reset soul name projects sessions sidebar visibility hidden show"],
  ["project-worktrees", "worktrees", "Project worktrees", "git branch working copy create delete manage"],
  ["update", "general", "Version", "update upgrade release what's new build changelog"],
  ["sounds", "general", "Sounds", "audio cue chime mute volume"],
  ["notifications", "general", "Notifications", "notify alert toast permission reminder background"],
  ["notes", "general", "Notes", "notebook markdown rail scratchpad"],
  ["activity-tracker", "general", "Activity tracker", "time tracking log prompts meetings apps browser sites activitywatch productivity"],
  ["activity-notes", "general", "Activity notes (Antigravity)", "agy antigravity ai notes summary work log"],
  ["session-labels", "general", "Show label where available", "session metadata chat label title rename accent cards tabs"],
  ["session-metadata-hover", "general", "Show metadata on hover", "session overview metadata label summary left off hover tooltip preview cards tabs"],
  ["session-overview-return", "general", "Open Session overview when you come back", "session overview summary notes away return idle panel open"],
  ["quick-composer", "general", "Quick composer", "spotlight global shortcut hotkey floating prompt anywhere"],
  ["working-agents", "general", "Working agents", "live running sessions rail card"],
  ["session-manager-sidebar", "general", "Session Manager in sidebar", "kanban board drafts sidebar rail show hide"],
  ["file-tabs", "general", "File tabs", "editor open top workspace normal session pane beside chat"],
  ["file-opening-behavior", "general", "File behaviour", "open new current both tab reuse current alt click unsaved file"],
  ["session-opening-behavior", "general", "Session behaviour", "open new current both tab reuse current alt click session chat"],
  ["tab-animations", "general", "Tab animations", "motion open close resize transition"],
  ["check-providers-on-startup", "general", "Check providers when Orvex opens", "startup launch background provider models ready check refresh"],
  ["close-to-tray", "general", "Close to tray", "minimize background quit exit window taskbar windows"],
  ["launch-on-startup", "general", "Launch on startup", "startup login sign in boot autostart open automatically tray windows"],
  ["theme", "appearance", "Theme", "dark light system appearance mode"],
  ["workspace-theme", "appearance", "Workspace theme", "color colour palette scheme preset inset harbor moss ember orchid"],
  ["accent-color", "appearance", "Accent color", "highlight bubble send button tint"],
  ["active-pane-style", "appearance", "Focused pane style", "active session pane split focus border outline ring gradient status glow highlight"],
  ["inactive-pane-dim", "appearance", "Dim other panes", "inactive unfocused fade spotlight split focus mode dim"],
  ["diff-colors", "appearance", "Diff colors", "colorblind color blind accessibility added removed red green blue orange high contrast changes"],
  ["hue", "appearance", "Hue", "tint color chrome"],
  ["saturation", "appearance", "Saturation", "tint color neutral grey gray"],
  ["dark-lightness", "appearance", "Dark-mode lightness", "black brightness contrast background light-mode lightness white overlay"],
  ["inset-glass", "appearance", "Transparent window", "glass inset translucent transparency opaque desktop blur layout"],
  ["sidebar-opacity", "appearance", "Sidebar opacity", "glass translucent transparency vibrancy"],
  ["blur", "appearance", "Blur radius", "glass translucent vibrancy backdrop"],
  ["main-pane-glass", "appearance", "Main pane glass", "translucent transparency body window"],
  ["inset-layout", "appearance", "New layout", "classic preview sidebar navigation tabs inset workspace card rounded floating linear frame"],
  ["interface-scale", "appearance", "Interface scale", "zoom font size bigger smaller ui"],
  ["collapsed-project-rail", "appearance", "Collapsed project rail", "sidebar compact icons hidden navigation layout"],
  ["show-excluded-files", "appearance", "Show excluded files", "explorer gitignore ignored hidden files tree"],
  ["group-colors", "appearance", "Group colours", "session project group folder colour color tint background border bar fade style"],
  ["repo-colors", "appearance", "Repository colours", "git repo repositories colour color tint bar explorer multi nested"],
  ["chat-background", "appearance", "Chat background", "wallpaper image picture opacity backdrop"],
  ["glass-strength", "appearance", "Glass strength", "glass tint blur wallpaper acrylic strength"],
  ["windows-wallpaper", "appearance", "Windows wallpaper", "wallpaper image background picture desktop"],
  ["wallpaper-opacity", "appearance", "Wallpaper opacity", "wallpaper opacity strength image"],
  ["wallpaper-effect", "appearance", "Wallpaper effect", "wallpaper effect dither ascii halftone scanlines print dots"],
  ["menu-surface-tint", "appearance", "Menu surface tint", "menu popover dropdown tint translucent"],
  ["menu-item-highlight", "appearance", "Menu item highlight", "menu hover highlight marker"],
  ["menu-backdrop-blur", "appearance", "Menu backdrop blur", "menu popover blur backdrop"],
  ["transcript-layout", "chat", "Transcript layout", "full width chat bubble message"],
  ["anchor-prompts", "chat", "Anchor prompts to top", "scroll position sticky message"],
  ["paced-reveal", "chat", "Smooth text reveal", "streaming pacing immediate latency performance animation"],
  ["code-wrap", "chat", "Wrap code", "code block long lines wrap horizontal scroll"],
  ["link-previews", "chat", "Link previews", "url web page card image title description hover always off rich style compact wide large"],
  ["terminal-links", "chat", "Web links", "web links terminal chat notes url localhost open browser default orvex click"],
  ["follow-up", "chat", "Follow-up behavior", "queue steer interrupt send while running"],
  ["model-controls", "chat", "Model controls", "effort thinking reasoning fast service tier model picker composer"],
  ["ai-helper", "chat", "AI helper", "title commit pull request pr description helper model fallback"],
  ["session-metadata-ai-model", "chat", "Session overview model", "session overview summary metadata notes label ai helper model antigravity"],
  ["session-metadata-ai-effort", "chat", "Session overview effort", "session overview summary label ai helper effort reasoning thinking low medium high"],
  ["session-metadata-auto-notes", "chat", "Auto summary for new chats", "session overview summary metadata notes automatic auto ai left off label"],
  ["session-metadata-instructions", "chat", "Notes instructions", "session overview summary metadata notes instructions prompt style ai reset default"],
  ["prompt-improve-enabled", "chat", "Improve prompt", "improve prompt rewrite sparkle composer draft ai helper clarify"],
  ["prompt-improve-model", "chat", "Improve prompt model", "improve prompt rewrite ai helper model"],
  ["prompt-improve-effort", "chat", "Improve prompt effort", "improve prompt rewrite ai helper effort reasoning thinking low medium high"],
  ["prompt-improve-instructions", "chat", "Improve prompt instructions", "improve prompt rewrite instructions style reset default"],
  ["prompt-improve-learn", "chat", "Learn how I write", "improve prompt memory learn edits profile glossary"],
  ["prompt-improve-rules", "chat", "Suggest AGENTS.md rules", "improve prompt rules agents.md repeated standing rules suggest"],
  ["prompt-improve-memory", "chat", "How I write", "improve prompt memory how i write profile glossary project terms clear forget"],
  ["composer-autocorrect", "chat", "Autocorrect", "spelling spell check autocorrect typo macos composer"],
  ["continue-mode", "chat", "Continue button (experimental)", "continue handoff new chat context card summary carry experimental"],
  ["composer-mascot", "chat", "Composer mascot", "runner animation coin fun"],
  ["format-on-save", "chat", "Format on save", "prettier quotes editor save format"],
  ["diff-view", "chat", "Diff view", "unified editor review changes working tree"],
  ["empty-session-games", "chat", "Empty session games", "pacman snake arcade grid fun"],
  ["agent-clis", "providers", "Agent CLIs", "codex opencode cursor grok pi omp fx hermes antigravity devin command code cmdc binary path"],
  ["provider-accounts", "providers", "Provider accounts", "account sign in login rename remove delete credentials profile usage limit quota exhausted"],
  ["show-remaining-usage", "providers", "Show remaining usage", "usage limit meter bar left used quota percent"],
  ["mask-emails", "providers", "Mask account emails", "email privacy blur hide screenshot account"],
  ["claude-hooks", "providers", "Claude Code hooks", "pretooluse settings.json block command notification"],
  ["claude-remote-control", "providers", "Default location for new chats", "local remote cloud control phone mobile claude codex new chats default"],
  ["idle-agents", "providers", "Keep idle agents ready", "memory ram cpu performance process warm park background"],
  ["project-notifications", "inbox", "Project notifications", "mute resume sounds banners reminders categories"],
  ["github", "inbox", "GitHub", "gh cli connect pull request sign in"],
  ["gitlab", "inbox", "GitLab", "token self-managed merge request connect"],
  ["azuredevops", "inbox", "ADO", "azure devops boards repos pull request pat organization connect"],
  ["jira", "inbox", "Jira", "atlassian cloud site email api token issues projects connect"],
  ["linear", "inbox", "Linear", "api key issues teams connect"],
  ["sidebar-inbox-tab", "inbox", "Show Inbox in the side panel", "sidebar tab github pull requests issues"],
  ["show-archived", "archive", "Show archived in the sidebar", "hidden conversations list"],
  ["process-monitor", "experimentation", "Process monitor", "CPU memory GPU resource manager processes stop idle"],
  ["interactive-idle", "experimentation", "Interactive idle shutdown", "Claude terminal parking resume minutes"],
  ["interactive-folder-trust", "experimentation", "Trust chat folders for Claude Interactive", "Claude trust folder dialog workspace project permission"],
  ["all-accounts-usage", "experimentation", "All accounts usage", "bottom bar footer usage limits every provider account claude codex quota"],
  ["compact-model-labels", "experimentation", "Compact model labels", "sidebar thread cards current running provider model"],
  ["gpu-terminal-rendering", "experimentation", "GPU terminal rendering", "webgl graphics hardware acceleration performance cpu xterm"],
];

/** Rows of the desktop shell's own features: tray, start at login and the quick composer. */
const SHELL_ROWS = new Set(["quick-composer", "close-to-tray", "launch-on-startup"]);

export const SETTINGS_INDEX: readonly SettingsIndexEntry[] = RAW_INDEX.filter(([id]) => hasDesktopShellFeatures || !SHELL_ROWS.has(id)).map(
  ([id, section, label, keywords]) => ({ id, section, label, keywords }),
);

/** Blocks other features' pages draw: revealing one opens its section and scrolls nowhere. */
export const UNSCROLLED_BLOCKS: ReadonlySet<string> = new Set([
  "mobile-access", "aside-link", "remote-machines", "mcp-servers", "storage-attachments", "project-worktrees",
]);

export interface SettingsSearchResult {
  section: SettingsSection;
  sectionLabel: string;
  /** The entry's id, or null when the result is a section itself. */
  settingId: string | null;
  label: string;
}

/** The ids the Appearance page does not show in the given layout, so search leaves them out. */
export function hiddenSettingIds(insetLayout: boolean): Set<string> {
  if (!insetLayout) return new Set(["workspace-theme", "inset-glass"]);
  const hidden = new Set(["hue", "saturation", "dark-lightness", "blur", "main-pane-glass"]);
  if (!isWindows) hidden.add("sidebar-opacity");
  return hidden;
}

function score(query: string, label: string, keywords: string): number | null {
  const l = label.toLowerCase();
  if (l.startsWith(query)) return 0;
  if (l.includes(query)) return 1;
  if (keywords.toLowerCase().includes(query)) return 2;
  return null;
}

const collator = typeof Intl !== "undefined" ? new Intl.Collator() : null;

/** The best matches of the query (matched as one piece), sections scoring half a point below rows. */
export function searchSettings(query: string, limit = 8, hidden: ReadonlySet<string> = new Set()): SettingsSearchResult[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const scored: Array<{ score: number; result: SettingsSearchResult }> = [];
  for (const entry of SETTINGS_INDEX) {
    if (hidden.has(entry.id)) continue;
    const s = score(q, entry.label, entry.keywords);
    if (s === null) continue;
    scored.push({ score: s, result: { section: entry.section, sectionLabel: sectionLabel(entry.section), settingId: entry.id, label: entry.label } });
  }
  for (const section of SECTION_TABLE) {
    const s = score(q, section.label, `${section.description} ${section.keywords}`);
    if (s === null) continue;
    scored.push({ score: s + 0.5, result: { section: section.id, sectionLabel: section.label, settingId: null, label: section.label } });
  }
  scored.sort((a, b) => a.score - b.score || (collator ? collator.compare(a.result.label, b.result.label) : a.result.label.localeCompare(b.result.label)));
  return scored.slice(0, limit).map((x) => x.result);
}
