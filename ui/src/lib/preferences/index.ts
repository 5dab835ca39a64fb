// Every preference the shell, the appearance layer and the settings pages own,
// under "orvex." keys in the webview's local storage. Other features keep their
// own preferences beside their code with the same helpers.

import { hasDesktopShellFeatures, isMac } from "../platform";
import {
  boolPref,
  booleanPreference,
  choicePref,
  choicePreference,
  definePreference,
  integer,
  jsonPref,
  numberPref,
  real,
  strictBoolPref,
  type Preference,
} from "./define";
import { decodeBoolean, decodeNumber, readRaw } from "./store";
import {
  defaultRightPanelTabOrder,
  isValidGlobalAccelerator,
  parseAiHelper,
  parseIdSet,
  parseRightPanelTabOrder,
  parseSidebarTabOrder,
  serialiseIdSet,
  type AiHelperSetting,
  type RightPanelTab,
  type SidebarTab,
} from "./values";

export type { Preference } from "./define";
export { booleanPreference, choicePreference, definePreference } from "./define";
export * from "./values";
export type { Unsubscribe } from "./store";

// ---- value sets ---------------------------------------------------------------

export const COLOR_SCHEMES = ["dark", "light", "system"] as const;
export type ColorSchemePreference = (typeof COLOR_SCHEMES)[number];

export const WORKSPACE_THEME_IDS = [
  "default", "harbor", "moss", "ember", "orchid", "tidepool", "dune", "rosewood", "glacier", "arcade", "ink",
] as const;
export type WorkspaceThemeId = (typeof WORKSPACE_THEME_IDS)[number];

export const UI_FONTS = ["system", "sf-pro", "segoe-ui", "inter", "geist"] as const;
export type UiFont = (typeof UI_FONTS)[number];
export const TERMINAL_FONTS = ["system-mono", "sf-mono", "jetbrains-mono", "cascadia-mono", "consolas", "geist-mono"] as const;
export type TerminalFont = (typeof TERMINAL_FONTS)[number];

/** Where a link clicked in a terminal opens: the program's browser pane, or the system's browser. */
export const TERMINAL_LINK_TARGETS = ["orvex", "default"] as const;
export type TerminalLinkTarget = (typeof TERMINAL_LINK_TARGETS)[number];

export const WALLPAPER_EFFECTS = ["none", "dither", "ascii", "halftone", "scanlines", "gradient-blur"] as const;
export type WallpaperEffect = (typeof WALLPAPER_EFFECTS)[number];

export const SETTINGS_SECTIONS = [
  "general", "connections", "appearance", "keybindings", "chat", "providers", "debug-inspector", "mcp", "skills",
  "prompts", "orvos", "inbox", "archive", "storage", "worktrees", "migration", "experimentation",
] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export const SESSION_OVERVIEW_RETURN = ["off", "2", "5", "10", "15", "30"] as const;
export type SessionOverviewReturn = (typeof SESSION_OVERVIEW_RETURN)[number];

export const NEW_CHAT_LOCATIONS = ["local", "remote", "cloud"] as const;
export type NewChatLocation = (typeof NEW_CHAT_LOCATIONS)[number];

export const IDLE_AGENT_LIMITS = [0, 1, 2, 3, 5] as const;

// ---- text preferences with their own reading --------------------------------

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

/** "#" and six hex digits, lower-cased; anything else is none. */
export function normaliseAccentColor(value: unknown): string | null {
  return typeof value === "string" && HEX_COLOUR.test(value) ? value.toLowerCase() : null;
}

const CHAT_BACKGROUND_OPACITY = real(0.05, 0.65);
function legacyChatBackgroundOpacity(): number {
  return decodeNumber(readRaw("orvex.chatBackgroundOpacity"), 0.24, CHAT_BACKGROUND_OPACITY);
}

function trimmedPathOrNull(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

export type ShortcutSaveResult = { ok: true; value: string } | { ok: false; error: string };
/** Normalises an accelerator through the shortcut table; fails with "Already used by …". */
export type ShortcutNormaliser = (commandName: string, accelerator: string) => ShortcutSaveResult;

let shortcutNormaliser: ShortcutNormaliser = (_command, accelerator) => ({ ok: true, value: accelerator });

/** Installed by the keyboard-shortcut table so global shortcuts are checked against it. */
export function setShortcutNormaliser(normaliser: ShortcutNormaliser): void {
  shortcutNormaliser = normaliser;
}

export interface ShortcutPreference extends Omit<Preference<string>, "save"> {
  readonly commandName: string;
  /** The default accelerator. */
  readonly fallback: string;
  /** Stores a valid, normalised accelerator; an invalid one is ignored. */
  save(value: string): ShortcutSaveResult;
}

function shortcutPref(key: string, fallback: string, commandName: string): ShortcutPreference {
  const base = definePreference<string>({
    key,
    read: (raw) => (isValidGlobalAccelerator(raw) ? raw : fallback),
    write: (value) => value,
  });
  return {
    ...base,
    commandName,
    fallback,
    save(value: string): ShortcutSaveResult {
      if (!isValidGlobalAccelerator(value)) return { ok: false, error: `"${String(value)}" is not a valid shortcut` };
      const normalised = shortcutNormaliser(commandName, value);
      if (!normalised.ok) return normalised;
      base.save(normalised.value);
      return normalised;
    },
  };
}

// ---- the table ------------------------------------------------------------------

/** The web search the browser's address field uses unless the user chose another. */
export const DEFAULT_WEB_SEARCH_PAGE = "https://www.google.com/search";

export const prefs = {
  // Appearance
  colorScheme: choicePref("orvex.colorScheme", COLOR_SCHEMES, "dark"),
  accentColor: definePreference<string | null>({
    key: "orvex.accentColor",
    read: normaliseAccentColor,
    write: (value) => normaliseAccentColor(value),
  }),
  workspaceTheme: choicePref("orvex.workspaceTheme", WORKSPACE_THEME_IDS, "default", { removeDefault: true }),
  themeHue: numberPref("orvex.themeHue", 240, integer(0, 360)),
  themeSaturation: numberPref("orvex.themeSaturation", 0, integer(0, 100)),
  themeDarkLightness: numberPref("orvex.themeDarkLightness", 9, integer(0, 30)),
  themeLightLightness: numberPref("orvex.themeLightLightness", 97, integer(70, 100)),
  sidebarOpacity: numberPref("orvex.sidebarOpacity", 0.72, real(0.15, 1)),
  sidebarBlur: numberPref("orvex.sidebarBlur", 24, integer(1, 64)),
  bodyGlass: boolPref("orvex.bodyGlass", __BODY_GLASS_DEFAULT__),
  insetLayout: boolPref("orvex.insetLayout", false, { event: "orvex:inset-layout-change" }),
  insetGlass: boolPref("orvex.insetGlass", true),
  windowGlassStrength: numberPref("orvex.windowGlassStrength", 0, integer(0, 100)),
  activePaneStyle: choicePreference("orvex.activePaneStyle", ["static", "status"] as const, "static", "orvex:active-pane-style-change"),
  inactivePaneDim: choicePreference("orvex.inactivePaneDim", ["off", "subtle", "strong"] as const, "off", "orvex:inactive-pane-dim-change"),
  diffPalette: choicePref("orvex.diffPalette", ["default", "colorblind", "high-contrast"] as const, "default"),
  uiScale: numberPref("orvex.uiScale", 1, real(0.5, 2, 0.1)),
  uiFont: choicePref("orvex.uiFont", UI_FONTS, "system"),
  terminalFont: choicePref("orvex.terminalFont", TERMINAL_FONTS, "system-mono"),
  uiFontSize: numberPref("orvex.uiFontSize", 100, integer(90, 120)),
  terminalFontSize: numberPref("orvex.terminalFontSize", 13, integer(10, 20)),
  popoverSurfaceOpacity: numberPref("orvex.popoverSurfaceOpacity", 10, integer(0, 30)),
  popoverBlur: numberPref("orvex.popoverBlur", 24, integer(0, 48)),
  popoverHighlight: numberPref("orvex.popoverHighlight", 10, { min: 0, max: 100, step: 10 }),
  wallpaperPath: definePreference<string>({
    key: "orvex.wallpaperPath",
    read: (raw) => raw ?? "",
    write: (value) => (typeof value === "string" ? value : ""),
  }),
  wallpaperOpacity: numberPref("orvex.wallpaperOpacity", 40, integer(0, 100)),
  wallpaperEffect: definePreference<WallpaperEffect>({
    key: "orvex.wallpaperEffect",
    read: (raw) => {
      if (raw === null) return decodeBoolean(readRaw("orvex.wallpaperHalftone"), false) ? "halftone" : "none";
      return (WALLPAPER_EFFECTS as readonly string[]).includes(raw) ? (raw as WallpaperEffect) : "none";
    },
    write: (value) => ((WALLPAPER_EFFECTS as readonly string[]).includes(value) ? value : "none"),
    clears: ["orvex.wallpaperHalftone"],
  }),
  chatBackgroundPath: definePreference<string | null>({
    key: "orvex.chatBackgroundPath",
    read: trimmedPathOrNull,
    write: trimmedPathOrNull,
    event: "orvex:chat-background-path-change",
    detail: false,
  }),
  chatBackgroundEmptyOpacity: numberPref("orvex.chatBackgroundEmptyOpacity", legacyChatBackgroundOpacity, CHAT_BACKGROUND_OPACITY),
  chatBackgroundSessionOpacity: numberPref("orvex.chatBackgroundSessionOpacity", legacyChatBackgroundOpacity, CHAT_BACKGROUND_OPACITY),
  chatBackgroundScope: choicePref("orvex.chatBackgroundScope", ["empty", "all"] as const, "all"),
  newThreadBackgroundEffect: choicePref("orvex.newThreadBackgroundEffect", WALLPAPER_EFFECTS, "none", {
    event: "orvex:chat-background-path-change",
    detail: false,
  }),

  // Workspace layout
  appMode: choicePref("orvex.appMode", ["projects", "chat"] as const, "projects"),
  projectRailOpen: boolPref("orvex.projectRailOpen", true),
  projectRailWidth: numberPref("orvex.projectRailWidth", 200, integer(180, 360)),
  collapsedProjectRailMode: choicePref("orvex.collapsedProjectRailMode", ["compact", "hidden"] as const, "compact", {
    event: "orvex:collapsed-project-rail-mode-change",
  }),
  sessionSidebarOpen: boolPref("orvex.sessionSidebarOpen", true),
  sidebarTabOrder: jsonPref<SidebarTab[]>("orvex.sidebarTabOrder", parseSidebarTabOrder),
  /** The sidebar's Inbox tab: "1" on, anything else off. */
  sidebarInboxTab: strictBoolPref("orvex.inbox.sidebarTab.v1", { event: "orvex:sidebar-inbox-tab-change", storage: true }),
  rightPanelOpen: boolPref("orvex.rightPanelOpen", false),
  rightPanelTab: choicePref("orvex.rightPanelTab", ["files", "changes", "graph"] as const, "files"),
  rightPanelTabOrder: jsonPref<RightPanelTab[]>("orvex.rightPanelTabOrder", (value) =>
    parseRightPanelTabOrder(value, defaultRightPanelTabOrder(prefsSidebarOrder())),
  ),
  rightPanelWidth: numberPref("orvex.rightPanelWidth", 288, integer(220, 640)),
  changesView: choicePref("orvex.changesView", ["list", "tree"] as const, "list"),
  /** Per project folder key, the repository inside it the user works in; values that are not texts are dropped. */
  nestedRepoChoice: jsonPref<Record<string, string>>("orvex.nestedRepoChoice", (value) =>
    value && typeof value === "object" && !Array.isArray(value) ? Object.fromEntries(Object.entries(value).filter((e): e is [string, string] => typeof e[1] === "string")) : {},
  ),
  showExcludedFiles: boolPref("orvex.showExcludedFiles", false, { event: "orvex:showexcludedfileschange" }),
  fileTabMode: choicePref("orvex.fileTabMode", ["pane", "workspace"] as const, "pane"),
  tabAnimationsEnabled: boolPref("orvex.tabAnimationsEnabled", false),
  settingsSection: choicePref("orvex.settingsSection", SETTINGS_SECTIONS, "general", { unchecked: true }),

  // Chat, composer and editor
  transcriptLayout: choicePref("orvex.transcriptLayout", ["full", "chat"] as const, "chat", {
    event: "orvex:transcriptlayoutchange",
    writeInvalidAs: "chat",
  }),
  transcriptAnchor: boolPref("orvex.transcriptAnchor", true, { event: "orvex:transcriptanchorchange" }),
  followUpBehavior: choicePref("orvex.followUpBehavior", ["queue", "steer"] as const, "steer", {
    event: "orvex:follow-up-behavior-change",
  }),
  modelControls: definePreference<"menu" | "beside">({
    key: "orvex.modelControls",
    read: (raw) => {
      if (raw === "menu" || raw === "beside") return raw;
      if (raw === null && decodeBoolean(readRaw("orvex.composerEffortVisible"), false)) return "beside";
      return "menu";
    },
    write: (value) => (value === "beside" ? "beside" : "menu"),
    event: "orvex:model-controls-change",
  }),
  composerRunner: boolPref("orvex.composerRunner", true, { event: "orvex:composer-runner-change" }),
  aiHelper: jsonPref<AiHelperSetting>("orvex.aiHelper", parseAiHelper, undefined, { event: "orvex:ai-helper-change" }),
  gridArcadeEnabled: boolPref("orvex.gridArcadeEnabled", true, { event: "orvex:grid-arcade-enabled-change" }),
  diffViewer: choicePref("orvex.diffViewer", ["editor", "unified"] as const, "editor", {
    event: "orvex:diff-viewer-change",
    writeInvalidAs: "editor",
  }),
  formatOnSave: boolPref("orvex.formatOnSave", true),
  autosave: boolPref("orvex.autosave", false, { event: "orvex:autosave-change", detail: false, storage: true }),
  /** The last mode chosen for markdown and SVG files; the old "live" reads as "preview". */
  fileViewMode: definePreference<"preview" | "source">({
    key: "orvex.fileViewMode",
    read: (raw) => (raw === "source" ? "source" : "preview"),
    write: (value) => (value === "source" || value === "preview" ? value : undefined),
  }),
  detailedContext: boolPref("orvex.detailedContext", false, { event: "orvex:detailed-context-change" }),
  // Usage meters and account rows
  showRemainingUsage: boolPref("orvex.showRemainingUsage", true, { event: "orvex:showremainingusagechange", storage: true }),
  maskEmails: boolPref("orvex.maskEmails", true, { event: "orvex:maskemailschange", storage: true }),
  // Display flags of the transcript, the composer and the rail
  composerAutocorrect: boolPref("orvex.composerAutocorrect", true, { event: "orvex:composerautocorrectchange", storage: true }),
  railOrvosPinned: boolPref("orvex.railOrvosPinned", false, { event: "orvex:railorvospinnedchange", storage: true }),
  pacedReveal: boolPref("orvex.pacedReveal", true, { event: "orvex:pacedrevealchange", storage: true }),
  codeWrap: boolPref("orvex.codeWrap", true, { event: "orvex:codewrapchange", storage: true }),
  continueMode: boolPref("orvex.continueMode", false, { event: "orvex:continuemodechange", storage: true }),
  newLayoutPromptDismissed: boolPref("orvex.newLayoutPromptDismissed", false, {
    event: "orvex:newlayoutpromptdismissedchange",
    storage: true,
  }),

  // General
  notesEnabled: boolPref("orvex.notesEnabled", true, { event: "orvex:notes-enabled-change" }),
  orvosEnabled: boolPref("orvex.orvosEnabled", true, { event: "orvex:orvos-enabled-change" }),
  orvoMenuBarIcon: boolPref("orvex.orvoMenuBarIcon", true, { event: "orvex:orvo-menu-bar-change", detail: false }),
  liveAgentsEnabled: boolPref("orvex.liveAgentsEnabled", true, { event: "orvex:live-agents-enabled-change" }),
  sessionManagerInSidebar: boolPref("orvex.sessionManagerInSidebar", false, {
    event: "orvex:session-manager-sidebar-change",
    detail: false,
  }),
  sessionLabels: booleanPreference("orvex.sessionLabels", true, "orvex:session-labels-change"),
  sessionMetadataHover: booleanPreference("orvex.sessionMetadataHover", true, "orvex:session-metadata-hover-change"),
  sessionOverviewReturn: choicePreference(
    "orvex.sessionOverviewReturn",
    SESSION_OVERVIEW_RETURN,
    "off",
    "orvex:session-overview-return-change",
  ),
  closeToTray: definePreference<boolean>({
    key: "orvex.closeToTray",
    read: (raw) => hasDesktopShellFeatures && decodeBoolean(raw, true),
    write: (value) => (value ? "1" : "0"),
  }),
  checkProvidersOnStartup: boolPref("orvex.checkProvidersOnStartup", true),
  quickComposerEnabled: boolPref("orvex.quickComposerEnabled", true),
  quickComposerShortcut: shortcutPref(
    "orvex.quickComposerShortcut",
    isMac ? "Command+Shift+Space" : "Control+Shift+Space",
    "App: Quick Composer",
  ),
  shareBarEnabled: boolPref("orvex.shareBarEnabled", true),
  shareBarShortcut: shortcutPref("orvex.shareBarShortcut", "Control+Option+KeyH", "App: Share Bar"),

  // Providers and diagnostics
  claudeHooks: boolPref("orvex.claudeHooks", true),
  interactiveIdleMinutes: numberPref("orvex.interactiveIdleMinutes", 15, integer(5, 60)),
  interactiveFolderTrust: definePreference<boolean>({
    key: "orvex.interactiveFolderTrust",
    read: (raw) => raw !== "false",
    write: (value) => (value ? "true" : "false"),
  }),
  newChatExecution: definePreference<NewChatLocation>({
    key: "orvex.newChatExecution",
    read: (raw) => {
      if (raw !== null && (NEW_CHAT_LOCATIONS as readonly string[]).includes(raw)) return raw as NewChatLocation;
      return decodeBoolean(readRaw("orvex.claudeRemoteControlDefault"), false) ? "remote" : "local";
    },
    write: (value) => ((NEW_CHAT_LOCATIONS as readonly string[]).includes(value) ? value : "local"),
  }),
  claudeRemoteControlSessions: jsonPref<Set<string>>("orvex.claudeRemoteControlSessions", parseIdSet, serialiseIdSet),
  claudeRemoteControlChoices: jsonPref<Set<string>>("orvex.claudeRemoteControlChoices", parseIdSet, serialiseIdSet),
  remainingQuota: boolPref("orvex.remainingQuota", false, { event: "orvex:remaining-quota-change" }),
  allAccountsUsage: boolPref("orvex.allAccountsUsage", false, { event: "orvex:all-accounts-usage-change" }),
  compactModelLabels: boolPref("orvex.compactModelLabels", false, {
    event: "orvex:compact-model-labels-change",
    storage: true,
  }),
  idleAgentLimit: definePreference<number>({
    key: "orvex.idleAgentLimit",
    read: (raw) => {
      const value = raw === null || raw.trim() === "" ? NaN : Number(raw);
      return (IDLE_AGENT_LIMITS as readonly number[]).includes(value) ? value : 3;
    },
    write: (value) => String(value),
  }),
  /** The web search page the browser's address field searches with (query key "q"). */
  webSearchPage: definePreference<string>({
    key: "orvex.browser.searchPage",
    read: (raw) => {
      try {
        const url = new URL(raw ?? "");
        return url.protocol === "http:" || url.protocol === "https:" ? `${url.origin}${url.pathname}` : DEFAULT_WEB_SEARCH_PAGE;
      } catch {
        return DEFAULT_WEB_SEARCH_PAGE;
      }
    },
    write: (value) => value,
  }),
  terminalLinkTarget: choicePref("orvex.terminalLinkTarget", TERMINAL_LINK_TARGETS, "orvex", {
    event: "orvex:terminallinktargetchange",
    storage: true,
  }),
  gpuTerminalRendering: strictBoolPref("orvex.gpuTerminalRendering", {
    event: "orvex:gpu-terminal-rendering-change",
    detail: false,
    storage: true,
  }),
  activityTrackerEnabled: booleanPreference("orvex.activityTrackerEnabled", true, "orvex:activity-tracker-change"),
  processMonitor: strictBoolPref("orvex.processMonitor", {
    event: "orvex:process-monitor-change",
    detail: false,
    storage: true,
  }),
};

function prefsSidebarOrder(): SidebarTab[] {
  return prefs.sidebarTabOrder.load();
}

// ---- derived reads ------------------------------------------------------------

/** Milliseconds of absence after which the Session overview opens, or null when off. */
export function sessionOverviewReturnDelay(): number | null {
  const value = prefs.sessionOverviewReturn.load();
  return value === "off" ? null : Number(value) * 60_000;
}

/** Where a new chat of this provider runs: remote only for claude, cloud for claude and codex. */
export function newChatLocationFor(provider: string): NewChatLocation {
  const stored = prefs.newChatExecution.load();
  if (stored === "remote" && provider !== "claude") return "local";
  if (stored === "cloud" && provider !== "claude" && provider !== "codex") return "local";
  return stored;
}

export function isRemoteNewChatDefault(): boolean {
  return prefs.newChatExecution.load() === "remote";
}

/** Sessions with Claude remote control on, or whose remote-control choice was made. */
export function remoteControlSessionIds(): Set<string> {
  const ids = prefs.claudeRemoteControlChoices.load();
  for (const id of prefs.claudeRemoteControlSessions.load()) ids.add(id);
  return ids;
}

/** Every preference of the table, for checks and diagnostics. */
export const allPreferences: readonly Pick<Preference<unknown>, "key" | "event" | "detail" | "storage" | "load">[] =
  Object.values(prefs);
