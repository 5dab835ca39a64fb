import {
  allPreferences,
  isValidGlobalAccelerator,
  newChatLocationFor,
  prefs,
  remoteControlSessionIds,
  sessionOverviewReturnDelay,
  setShortcutNormaliser,
} from "./index";

beforeEach(() => localStorage.clear());

// key, default read from an empty store, event, detail, + storage
const TABLE: Array<[string, unknown, string | null, boolean, boolean]> = [
  ["orvex.colorScheme", "dark", null, false, false],
  ["orvex.accentColor", null, null, false, false],
  ["orvex.workspaceTheme", "default", null, false, false],
  ["orvex.themeHue", 240, null, false, false],
  ["orvex.themeSaturation", 0, null, false, false],
  ["orvex.themeDarkLightness", 9, null, false, false],
  ["orvex.themeLightLightness", 97, null, false, false],
  ["orvex.sidebarOpacity", 0.72, null, false, false],
  ["orvex.sidebarBlur", 24, null, false, false],
  ["orvex.bodyGlass", false, null, false, false],
  ["orvex.insetLayout", false, "orvex:inset-layout-change", true, false],
  ["orvex.insetGlass", true, null, false, false],
  ["orvex.windowGlassStrength", 0, null, false, false],
  ["orvex.activePaneStyle", "static", "orvex:active-pane-style-change", true, true],
  ["orvex.inactivePaneDim", "off", "orvex:inactive-pane-dim-change", true, true],
  ["orvex.diffPalette", "default", null, false, false],
  ["orvex.uiScale", 1, null, false, false],
  ["orvex.uiFont", "system", null, false, false],
  ["orvex.terminalFont", "system-mono", null, false, false],
  ["orvex.uiFontSize", 100, null, false, false],
  ["orvex.terminalFontSize", 13, null, false, false],
  ["orvex.popoverSurfaceOpacity", 10, null, false, false],
  ["orvex.popoverBlur", 24, null, false, false],
  ["orvex.popoverHighlight", 10, null, false, false],
  ["orvex.wallpaperPath", "", null, false, false],
  ["orvex.wallpaperOpacity", 40, null, false, false],
  ["orvex.wallpaperEffect", "none", null, false, false],
  ["orvex.chatBackgroundPath", null, "orvex:chat-background-path-change", false, false],
  ["orvex.chatBackgroundEmptyOpacity", 0.24, null, false, false],
  ["orvex.chatBackgroundSessionOpacity", 0.24, null, false, false],
  ["orvex.chatBackgroundScope", "all", null, false, false],
  ["orvex.newThreadBackgroundEffect", "none", "orvex:chat-background-path-change", false, false],
  ["orvex.appMode", "projects", null, false, false],
  ["orvex.projectRailOpen", true, null, false, false],
  ["orvex.projectRailWidth", 200, null, false, false],
  ["orvex.collapsedProjectRailMode", "compact", "orvex:collapsed-project-rail-mode-change", true, false],
  ["orvex.sessionSidebarOpen", true, null, false, false],
  ["orvex.sidebarTabOrder", ["sessions", "inbox", "files", "changes"], null, false, false],
  ["orvex.inbox.sidebarTab.v1", false, "orvex:sidebar-inbox-tab-change", true, true],
  ["orvex.rightPanelOpen", false, null, false, false],
  ["orvex.rightPanelTab", "files", null, false, false],
  ["orvex.rightPanelTabOrder", ["files", "changes", "graph"], null, false, false],
  ["orvex.rightPanelWidth", 288, null, false, false],
  ["orvex.changesView", "list", null, false, false],
  ["orvex.nestedRepoChoice", {}, null, false, false],
  ["orvex.showExcludedFiles", false, "orvex:showexcludedfileschange", true, false],
  ["orvex.fileTabMode", "pane", null, false, false],
  ["orvex.tabAnimationsEnabled", false, null, false, false],
  ["orvex.settingsSection", "general", null, false, false],
  ["orvex.transcriptLayout", "chat", "orvex:transcriptlayoutchange", true, false],
  ["orvex.transcriptAnchor", true, "orvex:transcriptanchorchange", true, false],
  ["orvex.followUpBehavior", "steer", "orvex:follow-up-behavior-change", true, false],
  ["orvex.modelControls", "menu", "orvex:model-controls-change", true, false],
  ["orvex.composerRunner", true, "orvex:composer-runner-change", true, false],
  ["orvex.aiHelper", { mode: "automatic" }, "orvex:ai-helper-change", true, false],
  ["orvex.gridArcadeEnabled", true, "orvex:grid-arcade-enabled-change", true, false],
  ["orvex.diffViewer", "editor", "orvex:diff-viewer-change", true, false],
  ["orvex.formatOnSave", true, null, false, false],
  ["orvex.autosave", false, "orvex:autosave-change", false, true],
  ["orvex.fileViewMode", "preview", null, false, false],
  ["orvex.detailedContext", false, "orvex:detailed-context-change", true, false],
  ["orvex.showRemainingUsage", true, "orvex:showremainingusagechange", true, true],
  ["orvex.maskEmails", true, "orvex:maskemailschange", true, true],
  ["orvex.composerAutocorrect", true, "orvex:composerautocorrectchange", true, true],
  ["orvex.railOrvosPinned", false, "orvex:railorvospinnedchange", true, true],
  ["orvex.pacedReveal", true, "orvex:pacedrevealchange", true, true],
  ["orvex.codeWrap", true, "orvex:codewrapchange", true, true],
  ["orvex.continueMode", false, "orvex:continuemodechange", true, true],
  ["orvex.newLayoutPromptDismissed", false, "orvex:newlayoutpromptdismissedchange", true, true],
  ["orvex.notesEnabled", true, "orvex:notes-enabled-change", true, false],
  ["orvex.orvosEnabled", true, "orvex:orvos-enabled-change", true, false],
  ["orvex.orvoMenuBarIcon", true, "orvex:orvo-menu-bar-change", false, false],
  ["orvex.liveAgentsEnabled", true, "orvex:live-agents-enabled-change", true, false],
  ["orvex.sessionManagerInSidebar", false, "orvex:session-manager-sidebar-change", false, false],
  ["orvex.sessionLabels", true, "orvex:session-labels-change", true, true],
  ["orvex.sessionMetadataHover", true, "orvex:session-metadata-hover-change", true, true],
  ["orvex.sessionOverviewReturn", "off", "orvex:session-overview-return-change", true, true],
  ["orvex.closeToTray", true, null, false, false],
  ["orvex.checkProvidersOnStartup", true, null, false, false],
  ["orvex.quickComposerEnabled", true, null, false, false],
  ["orvex.quickComposerShortcut", "Control+Shift+Space", null, false, false],
  ["orvex.shareBarEnabled", true, null, false, false],
  ["orvex.shareBarShortcut", "Control+Option+KeyH", null, false, false],
  ["orvex.claudeHooks", true, null, false, false],
  ["orvex.interactiveIdleMinutes", 15, null, false, false],
  ["orvex.interactiveFolderTrust", true, null, false, false],
  ["orvex.newChatExecution", "local", null, false, false],
  ["orvex.claudeRemoteControlSessions", new Set(), null, false, false],
  ["orvex.claudeRemoteControlChoices", new Set(), null, false, false],
  ["orvex.remainingQuota", false, "orvex:remaining-quota-change", true, false],
  ["orvex.allAccountsUsage", false, "orvex:all-accounts-usage-change", true, false],
  ["orvex.compactModelLabels", false, "orvex:compact-model-labels-change", true, true],
  ["orvex.idleAgentLimit", 3, null, false, false],
  ["orvex.browser.searchPage", "https://www.google.com/search", null, false, false],
  ["orvex.terminalLinkTarget", "orvex", "orvex:terminallinktargetchange", true, true],
  ["orvex.gpuTerminalRendering", false, "orvex:gpu-terminal-rendering-change", false, true],
  ["orvex.processMonitor", false, "orvex:process-monitor-change", false, true],
  ["orvex.activityTrackerEnabled", true, "orvex:activity-tracker-change", true, true],
];

describe("preference table", () => {
  it("holds every row exactly once", () => {
    const keys = allPreferences.map((pref) => pref.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect([...keys].sort()).toEqual(TABLE.map(([key]) => key).sort());
  });

  it.each(TABLE)("%s", (key, fallback, event, detail, storage) => {
    const pref = allPreferences.find((candidate) => candidate.key === key)!;
    expect(pref.load()).toEqual(fallback);
    expect({ event: pref.event, detail: pref.detail, storage: pref.storage }).toEqual({ event, detail, storage });
  });
});

describe("encodings", () => {
  it.each([
    ["source", "source"],
    ["live", "preview"],
    ["1", "preview"],
  ])("reads the file view mode %j as %j", (raw, mode) => {
    localStorage.setItem("orvex.fileViewMode", raw);
    expect(prefs.fileViewMode.load()).toBe(mode);
    localStorage.removeItem("orvex.fileViewMode");
  });

  it("reads 'true' as on except for the three '1'-only switches", () => {
    for (const pref of allPreferences) {
      if (typeof pref.load() !== "boolean") continue;
      localStorage.setItem(pref.key, "true");
      const strict = ["orvex.gpuTerminalRendering", "orvex.processMonitor", "orvex.inbox.sidebarTab.v1"].includes(pref.key);
      expect([pref.key, pref.load()]).toEqual([pref.key, !strict]);
      localStorage.setItem(pref.key, "yes");
      // Folder trust for interactive Claude stays on unless it reads "false".
      expect([pref.key, pref.load()]).toEqual([pref.key, pref.key === "orvex.interactiveFolderTrust"]);
    }
  });

  it.each([
    ["400", 360],
    ["abc", 240],
    ["", 0],
    ["-5", 0],
    ["12.6", 13],
    ["Infinity", 240],
  ])("themeHue %j reads %d", (stored, value) => {
    localStorage.setItem("orvex.themeHue", stored);
    expect(prefs.themeHue.load()).toBe(value);
  });

  it("keeps the menu highlight in steps of ten", () => {
    localStorage.setItem("orvex.popoverHighlight", "37");
    expect(prefs.popoverHighlight.load()).toBe(40);
    prefs.popoverHighlight.save(44);
    expect(localStorage.getItem("orvex.popoverHighlight")).toBe("40");
    prefs.popoverHighlight.save(250);
    expect(localStorage.getItem("orvex.popoverHighlight")).toBe("100");
  });

  it("rounds the interface scale to one decimal and keeps sidebar opacity exact", () => {
    prefs.uiScale.save(1.26);
    expect(localStorage.getItem("orvex.uiScale")).toBe("1.3");
    localStorage.setItem("orvex.uiScale", "abc");
    expect(prefs.uiScale.load()).toBe(1);
    prefs.sidebarOpacity.save(0.333);
    expect(prefs.sidebarOpacity.load()).toBe(0.333);
    prefs.sidebarOpacity.save(0.01);
    expect(prefs.sidebarOpacity.load()).toBe(0.15);
  });

  it("stores accent colours lower-case and removes none", () => {
    prefs.accentColor.save("#D9B25C");
    expect(localStorage.getItem("orvex.accentColor")).toBe("#d9b25c");
    localStorage.setItem("orvex.accentColor", "gold");
    expect(prefs.accentColor.load()).toBeNull();
    prefs.accentColor.save(null);
    expect(localStorage.getItem("orvex.accentColor")).toBeNull();
  });

  it("removes the key for the default workspace theme", () => {
    prefs.workspaceTheme.save("ink");
    expect(prefs.workspaceTheme.load()).toBe("ink");
    prefs.workspaceTheme.save("default");
    expect(localStorage.getItem("orvex.workspaceTheme")).toBeNull();
    localStorage.setItem("orvex.workspaceTheme", "neon");
    expect(prefs.workspaceTheme.load()).toBe("default");
  });

  it("writes invalid transcript layouts and diff viewers as their defaults", () => {
    prefs.transcriptLayout.save("wide" as never);
    expect(localStorage.getItem("orvex.transcriptLayout")).toBe("chat");
    prefs.diffViewer.save("split" as never);
    expect(localStorage.getItem("orvex.diffViewer")).toBe("editor");
    prefs.settingsSection.save("future-page" as never);
    expect(localStorage.getItem("orvex.settingsSection")).toBe("future-page");
    expect(prefs.settingsSection.load()).toBe("general");
  });

  it("reads the older keys only as fallbacks", () => {
    localStorage.setItem("orvex.wallpaperHalftone", "1");
    expect(prefs.wallpaperEffect.load()).toBe("halftone");
    prefs.wallpaperEffect.save("dither");
    expect(localStorage.getItem("orvex.wallpaperHalftone")).toBeNull();

    localStorage.setItem("orvex.composerEffortVisible", "1");
    expect(prefs.modelControls.load()).toBe("beside");
    localStorage.setItem("orvex.modelControls", "menu");
    expect(prefs.modelControls.load()).toBe("menu");

    localStorage.setItem("orvex.chatBackgroundOpacity", "0.5");
    expect(prefs.chatBackgroundEmptyOpacity.load()).toBe(0.5);
    localStorage.setItem("orvex.chatBackgroundOpacity", "0.9");
    expect(prefs.chatBackgroundSessionOpacity.load()).toBe(0.65);

    localStorage.setItem("orvex.claudeRemoteControlDefault", "1");
    expect(prefs.newChatExecution.load()).toBe("remote");
    localStorage.setItem("orvex.newChatExecution", "bogus");
    expect(prefs.newChatExecution.load()).toBe("remote");
  });

  it("reads the chat background path trimmed", () => {
    localStorage.setItem("orvex.chatBackgroundPath", "  /img/a.png ");
    expect(prefs.chatBackgroundPath.load()).toBe("/img/a.png");
    localStorage.setItem("orvex.chatBackgroundPath", "   ");
    expect(prefs.chatBackgroundPath.load()).toBeNull();
  });

  it.each([
    ["4", 3],
    ["5", 5],
    ["0", 0],
    ["", 3],
    ["x", 3],
  ])("idleAgentLimit %j reads %d", (stored, value) => {
    localStorage.setItem("orvex.idleAgentLimit", stored);
    expect(prefs.idleAgentLimit.load()).toBe(value);
  });
});

describe("lists and records", () => {
  it.each([
    [["files", "sessions"], ["files", "sessions", "inbox", "changes"]],
    [["files", "files", "inbox", "changes"], ["sessions", "inbox", "files", "changes"]],
    [["changes", "bogus", "inbox"], ["changes", "inbox", "sessions", "files"]],
    [{ a: 1 }, ["sessions", "inbox", "files", "changes"]],
  ])("sidebar order %j", (stored, order) => {
    localStorage.setItem("orvex.sidebarTabOrder", JSON.stringify(stored));
    expect(prefs.sidebarTabOrder.load()).toEqual(order);
  });

  it("derives the right panel order from the sidebar order", () => {
    localStorage.setItem("orvex.sidebarTabOrder", JSON.stringify(["changes", "sessions", "files", "inbox"]));
    expect(prefs.rightPanelTabOrder.load()).toEqual(["changes", "files", "graph"]);
    localStorage.setItem("orvex.rightPanelTabOrder", JSON.stringify(["graph", "graph", "x"]));
    expect(prefs.rightPanelTabOrder.load()).toEqual(["graph", "changes", "files"]);
    localStorage.setItem("orvex.rightPanelTabOrder", "{broken");
    expect(prefs.rightPanelTabOrder.load()).toEqual(["changes", "files", "graph"]);
  });

  it("keeps remote-control sessions as trimmed, sorted sets", () => {
    localStorage.setItem("orvex.claudeRemoteControlSessions", JSON.stringify([" b ", "a", "", 3, "a"]));
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual(["b", "a"]);
    prefs.claudeRemoteControlChoices.save(new Set(["z", " c", "c", "  "]));
    expect(localStorage.getItem("orvex.claudeRemoteControlChoices")).toBe('["c","z"]');
    expect([...remoteControlSessionIds()].sort()).toEqual(["a", "b", "c", "z"]);
    localStorage.setItem("orvex.claudeRemoteControlSessions", '"text"');
    expect(prefs.claudeRemoteControlSessions.load().size).toBe(0);
  });

  it.each([
    [{ mode: "custom", primary: { provider: "opencode", accountId: "work" } }, { mode: "automatic" }],
    [{ mode: "custom", primary: { provider: "claude", accountId: "work", model: " opus " } },
      { mode: "custom", primary: { provider: "claude", accountId: "work", model: "opus" }, fallback: null }],
    [{ mode: "custom", primary: { provider: "codex" }, fallback: { provider: "codex", accountId: "default" } },
      { mode: "custom", primary: { provider: "codex" }, fallback: null }],
    [{ mode: "custom", primary: { provider: "codex" }, fallback: { provider: "claude", model: "" } },
      { mode: "custom", primary: { provider: "codex" }, fallback: null }],
    [{ mode: "custom", primary: { provider: "pi" } }, { mode: "automatic" }],
    [{ mode: "custom", primary: { provider: "claude", accountId: "x".repeat(201) } }, { mode: "automatic" }],
    [[1, 2], { mode: "automatic" }],
    [{ mode: "whatever" }, { mode: "automatic" }],
  ])("aiHelper %j", (stored, value) => {
    localStorage.setItem("orvex.aiHelper", JSON.stringify(stored));
    expect(prefs.aiHelper.load()).toEqual(value);
  });
});

describe("derived reads", () => {
  it("gives the session overview delay in milliseconds", () => {
    expect(sessionOverviewReturnDelay()).toBeNull();
    prefs.sessionOverviewReturn.save("5");
    expect(sessionOverviewReturnDelay()).toBe(300_000);
  });

  it("falls back to local where a provider cannot run remote or cloud", () => {
    localStorage.setItem("orvex.newChatExecution", "cloud");
    expect(newChatLocationFor("codex")).toBe("cloud");
    expect(newChatLocationFor("claude")).toBe("cloud");
    expect(newChatLocationFor("opencode")).toBe("local");
    localStorage.setItem("orvex.newChatExecution", "remote");
    expect(newChatLocationFor("claude")).toBe("remote");
    expect(newChatLocationFor("codex")).toBe("local");
  });
});

describe("global shortcuts", () => {
  afterEach(() => setShortcutNormaliser((_command, accelerator) => ({ ok: true, value: accelerator })));

  it.each([
    ["Control+Shift+Space", true],
    ["Command+KeyK", true],
    ["Control+Option+KeyH", true],
    ["Shift+KeyA", false],
    ["Control+Control+KeyA", false],
    ["Control+Hyper+KeyA", false],
    ["Control+F25", false],
    ["Control+F12", true],
    ["KeyA", false],
    ["Control+a", false],
    ["", false],
  ])("%j valid: %s", (text, valid) => {
    expect(isValidGlobalAccelerator(text)).toBe(valid);
  });

  it("stores a valid accelerator and ignores an invalid one", () => {
    expect(prefs.quickComposerShortcut.save("Control+KeyJ").ok).toBe(true);
    expect(prefs.quickComposerShortcut.load()).toBe("Control+KeyJ");
    expect(prefs.quickComposerShortcut.save("Shift+KeyJ").ok).toBe(false);
    expect(prefs.quickComposerShortcut.load()).toBe("Control+KeyJ");
    localStorage.setItem("orvex.quickComposerShortcut", "nonsense");
    expect(prefs.quickComposerShortcut.load()).toBe("Control+Shift+Space");
  });

  it("reports a combination another command holds and stores nothing", () => {
    setShortcutNormaliser((command, accelerator) =>
      accelerator === "Control+KeyP" ? { ok: false, error: "Already used by Palette: Open" } : { ok: true, value: accelerator },
    );
    expect(prefs.shareBarShortcut.save("Control+KeyP")).toEqual({ ok: false, error: "Already used by Palette: Open" });
    expect(localStorage.getItem("orvex.shareBarShortcut")).toBeNull();
  });
});

describe("announcements", () => {
  it("raises the event with the written value before the write returns", () => {
    const seen: unknown[] = [];
    const handler = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener("orvex:follow-up-behavior-change", handler);
    prefs.followUpBehavior.save("queue");
    window.removeEventListener("orvex:follow-up-behavior-change", handler);
    expect(seen).toEqual(["queue"]);
  });

  it("hears other windows only for + storage preferences", () => {
    const labels = vi.fn();
    const layout = vi.fn();
    const stopLabels = prefs.sessionLabels.subscribe(labels);
    const stopLayout = prefs.transcriptLayout.subscribe(layout);
    localStorage.setItem("orvex.sessionLabels", "0");
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.sessionLabels" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.transcriptLayout" }));
    expect(labels).toHaveBeenCalledWith(false);
    expect(layout).not.toHaveBeenCalled();
    stopLabels();
    stopLayout();
    prefs.sessionLabels.save(true);
    expect(labels).toHaveBeenCalledTimes(1);
  });
});

describe("with local storage failing", () => {
  it("reads defaults, drops writes and still announces", () => {
    const getItem = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    try {
      for (const [key, fallback] of TABLE) {
        expect([key, allPreferences.find((pref) => pref.key === key)!.load()]).toEqual([key, fallback]);
      }
      const heard = vi.fn();
      const stop = prefs.insetLayout.subscribe(heard);
      expect(() => prefs.insetLayout.save(true)).not.toThrow();
      expect(heard).toHaveBeenCalledWith(false);
      stop();
    } finally {
      getItem.mockRestore();
      setItem.mockRestore();
    }
  });
});
