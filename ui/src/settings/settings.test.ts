import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { prefs } from "../lib/preferences";
import { setHarnessAvailability } from "../harness/modelRegistry";
import { aiHelperForMode, DEFAULT_NOTES_INSTRUCTIONS, storedInstructions, withAiHelperTarget, withBackupAdded } from "./chatSettings";
import { readLaunchOnStartup, notificationPermission, switchQuickComposer, writeLaunchOnStartup } from "./neighbours";
import { hiddenSettingIds, searchSettings, SETTINGS_INDEX } from "./searchIndex";
import { groupedSections, navigationOrder, sectionDescription, sectionLabel } from "./sections";
import { resetSettingsSection, selectSettingsSection, settingsSection } from "./state";
import { nextEnabledIndex } from "./selectKeys";

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = new FakeBridge().install();
  resetSettingsSection();
});
afterEach(() => vi.restoreAllMocks());

describe("sections and index", () => {
  it("lists 17 sections in three groups in the navigation's order", () => {
    expect(groupedSections().map((g) => [g.label, g.sections.map((s) => s.label)])).toEqual([
      ["App", ["General", "Connections", "Appearance", "Keybindings", "Experimentation"]],
      ["Agents", ["Chat", "Providers", "Debug Inspector", "MCP", "Skills", "Prompts", "Orvos"]],
      ["Workspace", ["Inbox", "Archive", "Storage", "Worktrees", "Migration"]],
    ]);
    expect(navigationOrder()).toHaveLength(17);
    expect(sectionLabel("nope")).toBe("General");
    expect(sectionDescription("nope")).toBe("");
  });

  it("indexes 102 rows with the desktop shell's own rows, each id once", () => {
    expect(SETTINGS_INDEX).toHaveLength(102);
    const ids = SETTINGS_INDEX.map((e) => e.id);
    expect(new Set(ids).size).toBe(102);
    for (const id of ["quick-composer", "close-to-tray", "launch-on-startup"]) expect(ids).toContain(id);
  });
});

describe("search", () => {
  const labels = (q: string, inset = false) => searchSettings(q, 8, hiddenSettingIds(inset)).map((r) => (r.settingId === null ? `page:${r.label}` : r.label));

  it.each([
    ["glass", false, ["Glass strength", "Main pane glass", "Blur radius", "Sidebar opacity", "page:Appearance"]],
    // The inset layout on this system hides the classic glass rows and the sidebar opacity.
    ["glass", true, ["Glass strength", "Transparent window", "page:Appearance"]],
    ["font", false, ["Interface scale"]],
    ["appear", false, ["page:Appearance", "Theme"]],
    ["  APPEAR ", false, ["page:Appearance", "Theme"]],
    ["dark mode", false, []],
    ["zzzz", false, []],
    ["", false, []],
  ])("%j (inset %s)", (query, inset, expected) => {
    expect(labels(query, inset)).toEqual(expected);
  });

  it("keeps the eight best, equal scores by label, and names the section of each row", () => {
    const results = searchSettings("session");
    expect(results).toHaveLength(8);
    const scoreOf = (label: string) => (label.toLowerCase().startsWith("session") ? 0 : label.toLowerCase().includes("session") ? 1 : 2);
    const scores = results.map((r) => scoreOf(r.label));
    expect([...scores].sort()).toEqual(scores);
    const zero = results.filter((r) => scoreOf(r.label) === 0).map((r) => r.label);
    expect(zero).toEqual([...zero].sort((a, b) => a.localeCompare(b)));
    expect(searchSettings("wrap code")[0]).toEqual({ section: "chat", sectionLabel: "Chat", settingId: "code-wrap", label: "Wrap code" });
  });

  it("hides the rows the Appearance page leaves out of each layout", () => {
    expect([...hiddenSettingIds(false)].sort()).toEqual(["inset-glass", "workspace-theme"]);
    expect([...hiddenSettingIds(true)].sort()).toEqual(["blur", "dark-lightness", "hue", "main-pane-glass", "saturation", "sidebar-opacity"]);
  });
});

describe("the last section", () => {
  it("remembers the section shown; unknown sections change nothing", () => {
    selectSettingsSection("appearance");
    expect(settingsSection.get()).toBe("appearance");
    expect(localStorage.getItem("orvex.settingsSection")).toBe("appearance");
    selectSettingsSection("no-such-page");
    expect(settingsSection.get()).toBe("appearance");
    resetSettingsSection();
    expect(settingsSection.get()).toBe("appearance");
    localStorage.setItem("orvex.settingsSection", "bogus");
    resetSettingsSection();
    expect(settingsSection.get()).toBe("general");
  });
});

describe("select keys", () => {
  const options = [{ disabled: true }, {}, { disabled: true }, {}, { disabled: true }];
  it.each([
    [1, 1, 3],
    [3, 1, 3],
    [3, -1, 1],
    [1, -1, 1],
    [-1, 1, 1],
    [5, -1, 3],
  ] as const)("from %i step %i gives %i", (from, dir, expected) => {
    expect(nextEnabledIndex(options, from, dir)).toBe(expected);
  });
});

describe("chat page choices", () => {
  it("makes the first installed helper tool the main model and adds the next one as backup", () => {
    setHarnessAvailability({ claude: false, codex: true, opencode: true });
    const custom = aiHelperForMode("custom");
    expect(custom).toEqual({ mode: "custom", primary: { provider: "codex" }, fallback: null });
    expect(aiHelperForMode("custom", () => false)).toEqual({ mode: "custom", primary: { provider: "claude" }, fallback: null });
    expect(withBackupAdded(custom)).toEqual({ mode: "custom", primary: { provider: "codex" }, fallback: { provider: "claude" } });
    const both = withBackupAdded(aiHelperForMode("custom", () => true));
    expect(both).toMatchObject({ fallback: { provider: "codex" } });
    // A backup equal to the main model is dropped.
    expect(withAiHelperTarget(both, "fallback", { provider: "claude" })).toMatchObject({ fallback: null });
    expect(aiHelperForMode("automatic")).toEqual({ mode: "automatic" });
  });

  it("stores an empty text when the default notes instructions are typed again", () => {
    expect(storedInstructions(`  ${DEFAULT_NOTES_INSTRUCTIONS}\n\n`)).toBe("");
    expect(storedInstructions("Short bullets only.")).toBe("Short bullets only.");
  });
});

describe("general page switches", () => {
  it("keeps the quick composer's state when the core refuses, and stores it when it accepts", async () => {
    bridge.handle("quick_composer_set_enabled", () => {
      throw new Error("Command quick_composer_set_enabled not found");
    });
    expect(await switchQuickComposer(false)).toEqual({ ok: false, error: "Command quick_composer_set_enabled not found" });
    expect(prefs.quickComposerEnabled.load()).toBe(true);
    bridge.handle("quick_composer_set_enabled", () => null);
    expect(await switchQuickComposer(false)).toEqual({ ok: true });
    expect(prefs.quickComposerEnabled.load()).toBe(false);
    expect(bridge.calls.at(-1)).toEqual({ name: "quick_composer_set_enabled", args: { enabled: false, shortcut: "Control+Shift+Space" } });
  });

  it("reads launch on startup, logs a failed read, and reports a failed write", async () => {
    bridge.handle("startup_launch_get", () => true);
    expect(await readLaunchOnStartup()).toBe(true);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    bridge.handle("startup_launch_get", () => Promise.reject(new Error("no autostart folder")));
    expect(await readLaunchOnStartup()).toBeNull();
    expect(warn).toHaveBeenCalledWith("Launch on startup: could not read it", expect.any(Error));
    bridge.handle("startup_launch_set", () => Promise.reject(new Error("read-only folder")));
    expect(await writeLaunchOnStartup(true)).toEqual({ ok: false, error: "read-only folder" });
  });

  it("counts a failing permission question as unsupported", async () => {
    bridge.handle("notification_permission", () => "denied");
    expect(await notificationPermission()).toBe("denied");
    bridge.handle("notification_permission", () => Promise.reject(new Error("Command notification_permission not found")));
    expect(await notificationPermission()).toBe("unsupported");
  });
});
