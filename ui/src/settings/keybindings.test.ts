import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { hasOverride, installShortcutNormaliser, isDisabled } from "../keys";
import { prefs } from "../lib/preferences";
import { bindingCountText, ordinaryRow, QUICK_COMPOSER_PRESET, quickComposerRow, recorderKeyDown, recorderKeyUp, shareBarRow } from "./keybindings";

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = new FakeBridge().install();
  installShortcutNormaliser();
});

const key = (code: string, key: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean } = {}) => ({
  code,
  key,
  ctrlKey: !!mods.ctrl,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
  metaKey: !!mods.meta,
});

describe("the recorder's keys", () => {
  it("shows Ctrl+ for Ctrl alone and records nothing; letting go clears the text", () => {
    const down = recorderKeyDown(key("ControlLeft", "Control", { ctrl: true }), new Set());
    expect(down).toMatchObject({ kind: "live", text: "Ctrl+" });
    const up = recorderKeyUp(key("ControlLeft", "Control"), down.kind === "live" ? down.held : new Set());
    expect(up).toEqual({ held: new Set(), text: "" });
  });

  it.each([
    ["Shift+A records nothing", key("KeyA", "A", { shift: true }), { kind: "live", text: "Shift+A" }],
    ["Ctrl+Shift+K records", key("KeyK", "K", { ctrl: true, shift: true }), { kind: "apply", shortcut: "Control+Shift+KeyK" }],
    ["Delete disables", key("Delete", "Delete"), { kind: "disable" }],
    ["Backspace disables", key("Backspace", "Backspace"), { kind: "disable" }],
    ["Escape cancels", key("Escape", "Escape"), { kind: "stop", clearError: true, letFocusMove: false }],
    ["Tab lets the focus move", key("Tab", "Tab"), { kind: "stop", clearError: false, letFocusMove: true }],
  ])("%s", (_name, event, expected) => {
    expect(recorderKeyDown(event, new Set())).toMatchObject(expected);
  });

  it("counts one binding, or several", () => {
    expect([bindingCountText(1), bindingCountText(0), bindingCountText(12)]).toEqual(["1 binding", "0 bindings", "12 bindings"]);
  });
});

describe("ordinary rows", () => {
  it("refuses Ctrl+T for another command and keeps its keys; Delete disables and the reset brings it back", () => {
    expect(ordinaryRow.apply("Tab: Close All", "Control+KeyT")).toEqual({ ok: false, error: "Already used by Tab: New" });
    expect(hasOverride("Tab: Close All")).toBe(false);
    expect(ordinaryRow.disable("Tab: Close All")).toEqual({ ok: true });
    expect(isDisabled("Tab: Close All")).toBe(true);
    expect(ordinaryRow.display("Tab: Close All", "Disabled")).toBeNull();
    expect(ordinaryRow.resetVisible("Tab: Close All")).toBe(true);
    expect(ordinaryRow.reset("Tab: Close All")).toEqual({ ok: true });
    expect(ordinaryRow.resetVisible("Tab: Close All")).toBe(false);
  });
});

describe("the global shortcuts", () => {
  it("refuses a quick composer shortcut that is no global accelerator, storing nothing", async () => {
    expect(await quickComposerRow.apply("Shift+KeyQ")).toEqual({ ok: false, error: "Quick Composer needs Ctrl, Win or Alt as a global hotkey" });
    expect(await shareBarRow.apply("Shift+KeyQ")).toEqual({ ok: false, error: "The Share bar needs Ctrl, Win or Alt as a global hotkey" });
    expect(prefs.quickComposerShortcut.load()).toBe("Control+Shift+Space");
  });

  it("stores a valid shortcut without registering it while the quick composer is disabled", async () => {
    prefs.quickComposerEnabled.save(false);
    expect(await quickComposerRow.apply("Control+Option+KeyQ")).toEqual({ ok: true });
    expect(prefs.quickComposerShortcut.load()).toBe("Control+Option+KeyQ");
    expect(bridge.calls.some((c) => c.name === "quick_composer_set_enabled")).toBe(false);
    expect(quickComposerRow.display()).toBeNull();
    expect(quickComposerRow.resetVisible()).toBe(true);
  });

  it("registers while enabled, keeps the old keys when the core refuses, and applies the Alt+Space preset", async () => {
    bridge.handle("quick_composer_set_enabled", () => Promise.reject(new Error("That shortcut is taken by another program")));
    expect(await quickComposerRow.apply("Control+Option+KeyQ")).toEqual({ ok: false, error: "That shortcut is taken by another program" });
    expect(prefs.quickComposerShortcut.load()).toBe("Control+Shift+Space");
    bridge.handle("quick_composer_set_enabled", () => null);
    expect(QUICK_COMPOSER_PRESET).toMatchObject({ shortcut: "Option+Space", label: "Use Alt+Space" });
    expect(await quickComposerRow.apply(QUICK_COMPOSER_PRESET!.shortcut)).toEqual({ ok: true });
    expect(quickComposerRow.display()).toBe("Alt+Space");
    expect(bridge.calls.at(-1)).toEqual({ name: "quick_composer_set_enabled", args: { enabled: true, shortcut: "Option+Space" } });
    expect(await quickComposerRow.disable()).toEqual({ ok: true });
    expect(prefs.quickComposerEnabled.load()).toBe(false);
    expect(await quickComposerRow.reset()).toEqual({ ok: true });
    expect([prefs.quickComposerEnabled.load(), prefs.quickComposerShortcut.load()]).toEqual([true, "Control+Shift+Space"]);
  });
});
