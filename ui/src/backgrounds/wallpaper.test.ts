import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { prefs } from "../lib/preferences";
import { createAppearanceState, setBackgroundPickers } from "./appearanceState";
import {
  applyChatBackgroundPath,
  applyGlassStrength,
  objectUrls,
  resetBackgroundState,
  restoreBackgrounds,
  restoreWallpaper,
  setBackgroundEffectRenderer,
  showWallpaper,
  subscribeWallpaperError,
} from "./wallpaper";

const root = document.documentElement;
const prop = (name: string) => root.style.getPropertyValue(name);

let bridge: FakeBridge;
let created: string[];
let released: string[];
let nextUrl = 0;

/** A promise a test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await flush();
}

beforeEach(() => {
  localStorage.clear();
  root.className = "";
  root.removeAttribute("style");
  resetBackgroundState();
  created = [];
  released = [];
  objectUrls.create = () => {
    const url = `blob:test/${++nextUrl}`;
    created.push(url);
    return url;
  };
  objectUrls.release = (url) => void released.push(url);
  bridge = new FakeBridge().install();
  bridge.handle("read_wallpaper_base64", () => "AQID");
  bridge.handle("retain_managed_wallpaper", () => null);
  bridge.handle("clear_managed_wallpaper", () => null);
});
afterEach(() => vi.restoreAllMocks());

describe("window wallpaper", () => {
  it("sets the glass properties from the strength", () => {
    expect(applyGlassStrength(100)).toBe(100);
    expect([prop("--window-glass-tint-opacity"), prop("--window-wallpaper-blur"), prop("--window-wallpaper-scale")]).toEqual(["30%", "36px", "1.05"]);
    expect(applyGlassStrength(250)).toBe(100);
  });

  it("shows the unaltered image and publishes the effect error when the renderer is missing or fails", async () => {
    const errors: Array<string | null> = [];
    subscribeWallpaperError((e) => errors.push(e));
    const result = await showWallpaper("/w/a.jpg", "halftone");
    expect(result).toEqual({ success: true, effectError: "The background effect renderer is not available." });
    expect(root.classList.contains("has-app-wallpaper")).toBe(true);
    expect(prop("--app-wallpaper-image")).toBe(`url("${created[0]}")`);
    expect(errors).toEqual([null, "Wallpaper effect could not be applied."]);

    setBackgroundEffectRenderer(async () => new Blob(["x"]));
    await showWallpaper("/w/a.jpg", "dither");
    expect(prop("--app-wallpaper-image")).toBe(`url("${created[2]}")`);
    expect(released).toEqual([created[0]]);
    expect(errors.at(-1)).toBeNull();

    await showWallpaper("", "none");
    expect(root.classList.contains("has-app-wallpaper")).toBe(false);
    expect(prop("--app-wallpaper-image")).toBe("");
    expect(released.sort()).toEqual([created[0], created[1], created[2]].sort());
  });

  it("drops a load that a newer one replaced, releasing its address", async () => {
    const first = deferred<string>();
    bridge.handle("read_wallpaper_base64", (args) => (args.path === "/one.png" ? first.promise : "AQID"));
    const a = showWallpaper("/one.png", "none");
    const b = await showWallpaper("/two.png", "none");
    first.resolve("AQID");
    expect(await a).toEqual({ success: false, stale: true });
    expect(b.success).toBe(true);
    expect(prop("--app-wallpaper-image")).toBe(`url("${created[0]}")`);
    expect(released).toEqual([created[1]]);
  });

  it("reports an unreadable file as a read failure", async () => {
    bridge.handle("read_wallpaper_base64", () => Promise.reject(new Error("No such file")));
    expect(await showWallpaper("/gone.png", "none")).toEqual({ success: false, failure: "read", message: "No such file" });
    expect(root.classList.contains("has-app-wallpaper")).toBe(false);
  });

  it("shows the stored wallpaper from its saved copy at boot and stores the copy's path", async () => {
    prefs.wallpaperPath.save("/pictures/sea.png");
    bridge.handle("persist_wallpaper", () => "/data/wallpapers/sea-1.png");
    await restoreWallpaper();
    expect(prefs.wallpaperPath.load()).toBe("/data/wallpapers/sea-1.png");
    expect(root.classList.contains("has-app-wallpaper")).toBe(true);
    expect(bridge.calls.map((c) => c.name)).toEqual(["persist_wallpaper", "read_wallpaper_base64", "retain_managed_wallpaper"]);
    expect(bridge.calls[2].args).toEqual({ path: "/data/wallpapers/sea-1.png" });
  });
});

describe("the Appearance page's wallpaper handlers", () => {
  it("of two quick choices shows only the second, and the first never stores its copy", async () => {
    const picks = ["/p/first.png", "/p/second.png"];
    setBackgroundPickers({ chooseWallpaperFile: async () => picks.shift() ?? null });
    const saves = [deferred<string>(), deferred<string>()];
    const firstRead = deferred<string>();
    let n = 0;
    // The saves run one after another; the first copy's read is the slow part.
    bridge.handle("persist_wallpaper", () => saves[n++].promise);
    bridge.handle("read_wallpaper_base64", (args) => (args.path === "/data/first-copy.png" ? firstRead.promise : "AQID"));
    const state = createAppearanceState();
    const one = state.onChooseWallpaper();
    await settle();
    const two = state.onChooseWallpaper();
    await settle();
    saves[0].resolve("/data/first-copy.png");
    await settle();
    saves[1].resolve("/data/second-copy.png");
    await two;
    firstRead.resolve("AQID");
    await one;
    expect(prefs.wallpaperPath.load()).toBe("/data/second-copy.png");
    expect(state.get().wallpaperPath).toBe("/data/second-copy.png");
    const shown = prop("--app-wallpaper-image");
    expect(shown).toBe(`url("${created[0]}")`);
    // The first choice's image was made after the second was shown, and released at once.
    expect(created).toHaveLength(2);
    expect(released).toEqual([created[1]]);
    expect(state.get().wallpaperEffectError).toBeNull();
    expect(state.get().wallpaperEffectBusy).toBe(false);
    // The saved copies are tidied once, after the last save, keeping the stored one.
    expect(bridge.calls.filter((c) => c.name === "retain_managed_wallpaper").map((c) => c.args)).toEqual([{ path: "/data/second-copy.png" }]);
  });

  it("stores no path when Remove comes before the copy is saved", async () => {
    setBackgroundPickers({ chooseWallpaperFile: async () => "/p/a.png" });
    const save = deferred<string>();
    bridge.handle("persist_wallpaper", () => save.promise);
    const state = createAppearanceState();
    const choosing = state.onChooseWallpaper();
    await settle();
    state.onRemoveWallpaper();
    save.resolve("/data/a-copy.png");
    await choosing;
    expect(prefs.wallpaperPath.load()).toBe("");
    expect(root.classList.contains("has-app-wallpaper")).toBe(false);
    expect(bridge.calls.map((c) => c.name)).toContain("clear_managed_wallpaper");
  });

  it("names a failed save, and lets only the newer of two effect changes show its error", async () => {
    setBackgroundPickers({ chooseWallpaperFile: async () => "/p/a.png" });
    bridge.handle("persist_wallpaper", () => Promise.reject(new Error("disk full")));
    const state = createAppearanceState();
    await state.onChooseWallpaper();
    expect(state.get().wallpaperEffectError).toBe("Wallpaper could not be saved.");

    await showWallpaper("/p/a.png", "none");
    const first = deferred<Blob>();
    let calls = 0;
    setBackgroundEffectRenderer(() => (++calls === 1 ? first.promise : Promise.resolve(new Blob(["ok"]))));
    const a = state.onWallpaperEffect("dither");
    const b = state.onWallpaperEffect("ascii");
    first.reject(new Error("renderer crashed"));
    await Promise.all([a, b]);
    expect(state.get().wallpaperEffect).toBe("ascii");
    expect(state.get().wallpaperEffectError).toBeNull();
  });

  it("restores the defaults in order, removing both images and the saved copies", async () => {
    prefs.chatBackgroundPath.save("/data/chat.png");
    prefs.wallpaperPath.save("/data/w.png");
    prefs.colorScheme.save("light");
    prefs.sidebarOpacity.save(0.5);
    bridge.handle("remove_chat_background", () => null);
    bridge.handle("plugin:webview|set_webview_zoom", () => null);
    bridge.handle("set_window_glass_enabled", () => false);
    const state = createAppearanceState();
    await state.restoreDefaults();
    expect(prefs.wallpaperPath.load()).toBe("");
    expect(prefs.chatBackgroundPath.load()).toBeNull();
    expect(prefs.colorScheme.load()).toBe("dark");
    expect(prefs.sidebarOpacity.load()).toBe(0.72);
    expect(prefs.bodyGlass.load()).toBe(false);
    expect(prefs.collapsedProjectRailMode.load()).toBe("compact");
    const names = bridge.calls.map((c) => c.name);
    expect(names).toContain("clear_managed_wallpaper");
    expect(names).toContain("remove_chat_background");
    expect(root.classList.contains("has-chat-background")).toBe(false);
  });
});

describe("chat background", () => {
  it("re-renders a halftone background on a scheme change and only keeps the class for haze", async () => {
    const renders: Array<[string, boolean]> = [];
    setBackgroundEffectRenderer(async (_key, _url, effect, light) => {
      renders.push([effect, light]);
      return new Blob(["x"]);
    });
    prefs.chatBackgroundPath.save("/data/chat.png");
    prefs.newThreadBackgroundEffect.save("halftone");
    restoreBackgrounds();
    await settle();
    expect(root.classList.contains("has-chat-background")).toBe(true);
    expect(renders).toEqual([["halftone", false]]);
    root.classList.add("theme-light");
    window.dispatchEvent(new CustomEvent("orvex:schemechange", { detail: "light" }));
    await settle();
    expect(renders).toEqual([["halftone", false], ["halftone", true]]);

    prefs.newThreadBackgroundEffect.save("gradient-blur");
    applyChatBackgroundPath("/data/chat.png");
    window.dispatchEvent(new CustomEvent("orvex:schemechange", { detail: "dark" }));
    await settle();
    expect(renders).toHaveLength(2);
    expect(root.classList.contains("chat-background-gradient-blur")).toBe(true);
    expect(prop("--chat-background-image")).toMatch(/^url\("asset:\/\/localhost\/%2Fdata%2Fchat\.png\?v=\d+"\)$/);

    applyChatBackgroundPath(null);
    expect(root.classList.contains("has-chat-background")).toBe(false);
    expect(prop("--chat-background-image")).toBe("");
  });
});
