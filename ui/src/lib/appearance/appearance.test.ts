import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import {
  applyAccentColor,
  applyColorScheme,
  applyInsetLayout,
  applyStoredAppearance,
  applyThemeTint,
  applyWorkspaceTheme,
  dismissBootSplash,
  resetAppearanceState,
  runWindowGlassStep,
  startWindowGlassSync,
  WORKSPACE_THEME_PROPERTY_NAMES,
} from "./index";
import {
  applyInterfaceScale,
  applyMenuItemHighlight,
  applyUiFontSize,
  normaliseInterfaceScale,
  zoomActionForKey,
  zoomIn,
  zoomOut,
} from "./typography";
import { prefs } from "../preferences";

const root = document.documentElement;
const prop = (name: string) => root.style.getPropertyValue(name);

interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}
let calls: Call[] = [];
let autoAnswer: ((call: Call) => void) | null = null;

function installBridge() {
  window.__ORVEX__ = {
    invoke: (name, args) =>
      new Promise((resolve, reject) => {
        const call = { name, args: args as Record<string, unknown>, resolve, reject };
        calls.push(call);
        autoAnswer?.(call);
      }),
    listen: () => () => {},
  };
}

let lightQuery = false;
let queryListeners: Array<() => void> = [];
function installMatchMedia() {
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query.includes("light") ? lightQuery : false;
    },
    media: query,
    addEventListener: (_: string, listener: () => void) => queryListeners.push(listener),
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
}

beforeEach(() => {
  localStorage.clear();
  root.className = "";
  root.removeAttribute("style");
  calls = [];
  autoAnswer = (call) => call.resolve(null);
  installBridge();
  installMatchMedia();
  resetAppearanceState();
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__ORVEX__;
});

const glassCalls = () => calls.filter((call) => call.name === "set_window_glass_enabled");

describe("boot", () => {
  it("with nothing stored gives the dark neutral theme", () => {
    applyStoredAppearance();
    expect(root.classList.contains("theme-light")).toBe(false);
    expect(prop("--theme-hue")).toBe("240");
    expect(prop("--theme-saturation")).toBe("0%");
    expect(prop("--theme-dark-lightness")).toBe("9%");
    expect(prop("--sidebar-opacity")).toBe("0.72");
    expect(root.classList.contains("has-user-accent")).toBe(false);
    expect(WORKSPACE_THEME_PROPERTY_NAMES.some((name) => prop(name) !== "")).toBe(false);
    expect(root.classList.contains("glass-body")).toBe(false);
    expect(glassCalls()).toHaveLength(0);
  });

  // The boot script as the build writes it: the glass default filled in.
  const bootScript = () => {
    const html = readFileSync(resolve(__dirname, "../../../index.html"), "utf8");
    const script = /<script>([\s\S]*?)<\/script>/.exec(html)![1].replaceAll("__BODY_GLASS_DEFAULT__", String(__BODY_GLASS_DEFAULT__));
    return { html, run: () => new Function(script)() };
  };

  it.each([[null], ["0"], ["1"], ["true"], ["x"]])("the boot script and the preference read glass %s alike", (stored) => {
    if (stored === null) localStorage.removeItem("orvex.bodyGlass");
    else localStorage.setItem("orvex.bodyGlass", stored);
    root.className = "";
    bootScript().run();
    expect(root.classList.contains("glass-body")).toBe(prefs.bodyGlass.load());
  });

  it("the page's boot script paints stored values before the application loads", () => {
    const { html, run } = bootScript();

    run();
    expect(prop("--theme-hue")).toBe("");
    expect(root.classList.contains("glass-body")).toBe(__BODY_GLASS_DEFAULT__);
    expect(root.classList.contains("has-glass")).toBe(true);
    expect(html.indexOf("<script>")).toBeLessThan(html.indexOf("<style>"));

    root.className = "";
    localStorage.setItem("orvex.themeHue", "200");
    localStorage.setItem("orvex.themeSaturation", "140");
    localStorage.setItem("orvex.sidebarOpacity", "abc");
    localStorage.setItem("orvex.colorScheme", "light");
    localStorage.setItem("orvex.bodyGlass", "0");
    run();
    expect(prop("--theme-hue")).toBe("200");
    expect(prop("--theme-saturation")).toBe("100%");
    expect(prop("--sidebar-opacity")).toBe("0.85");
    expect(root.classList.contains("theme-light")).toBe(true);
    expect(root.classList.contains("glass-body")).toBe(false);

    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    expect(run).not.toThrow();
    vi.restoreAllMocks();
  });

  it("dismisses the splash once, then starts the glass sync", async () => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="boot-splash"></div>';
    localStorage.setItem("orvex.bodyGlass", "1");
    applyStoredAppearance();
    dismissBootSplash();
    dismissBootSplash();
    const splash = document.getElementById("boot-splash")!;
    expect(glassCalls()).toHaveLength(0);
    while (!splash.classList.contains("boot-splash-out")) await vi.advanceTimersByTimeAsync(1);
    expect(glassCalls()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(179);
    expect(document.getElementById("boot-splash")).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(document.getElementById("boot-splash")).toBeNull();
  });
});

describe("apply operations", () => {
  it.each([
    ["#D9B25C", "#d9b25c", "#000000"],
    ["#c0405c", "#c0405c", "#ffffff"],
    ["gold", null, null],
    ["#12345", null, null],
  ])("accent %s", (value, colour, foreground) => {
    expect(applyAccentColor(value)).toBe(colour);
    expect(prop("--user-accent-color") || null).toBe(colour);
    expect(prop("--user-accent-foreground") || null).toBe(foreground);
    expect(root.classList.contains("has-user-accent")).toBe(colour !== null);
  });

  it("writes the 34 workspace theme properties and removes them for default", () => {
    expect(applyWorkspaceTheme("ink")).toBe("ink");
    expect(prop("--wt-dark-surface")).toBe("#000000");
    expect(prop("--wt-light-surface")).toBe("#ffffff");
    expect(prop("--wt-dark-panel-solid")).toBe("#0a0a0a");
    expect(prop("--wt-light-syntax-invalid")).toBe("#c00000");
    expect(WORKSPACE_THEME_PROPERTY_NAMES).toHaveLength(34);
    expect(WORKSPACE_THEME_PROPERTY_NAMES.every((name) => prop(name) !== "")).toBe(true);
    expect(root.classList.contains("has-workspace-theme")).toBe(true);
    expect(applyWorkspaceTheme("default")).toBe("default");
    expect(WORKSPACE_THEME_PROPERTY_NAMES.some((name) => prop(name) !== "")).toBe(false);
    expect(root.classList.contains("has-workspace-theme")).toBe(false);
    expect(applyWorkspaceTheme("neon")).toBe("default");
  });

  it("follows the system scheme live only while 'system' is chosen", () => {
    const seen: string[] = [];
    window.addEventListener("orvex:schemechange", (event) => seen.push((event as CustomEvent).detail));
    localStorage.setItem("orvex.colorScheme", "system");
    applyStoredAppearance();
    expect(root.classList.contains("theme-light")).toBe(false);
    lightQuery = true;
    queryListeners.forEach((listener) => listener());
    expect(root.classList.contains("theme-light")).toBe(true);
    localStorage.setItem("orvex.colorScheme", "dark");
    applyColorScheme("dark");
    lightQuery = false;
    queryListeners.forEach((listener) => listener());
    lightQuery = true;
    queryListeners.forEach((listener) => listener());
    expect(root.classList.contains("theme-light")).toBe(false);
    expect(seen).toContain("light");
    lightQuery = false;
  });

  it("re-applies theme colours written by another window, but not the sidebar opacity", () => {
    applyStoredAppearance();
    localStorage.setItem("orvex.workspaceTheme", "moss");
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.workspaceTheme" }));
    expect(prop("--wt-dark-surface")).toBe("#0d110e");
    localStorage.setItem("orvex.sidebarOpacity", "0.3");
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.sidebarOpacity" }));
    expect(prop("--sidebar-opacity")).toBe("0.72");
  });

  it("keeps the neutral tint in the inset layout and restores the stored one after", () => {
    localStorage.setItem("orvex.themeHue", "30");
    applyInsetLayout(true);
    expect(applyThemeTint(120, 50)).toEqual({ hue: 120, saturation: 50 });
    expect(prop("--theme-hue")).toBe("240");
    expect(prop("--theme-saturation")).toBe("0%");
    applyInsetLayout(false);
    expect(prop("--theme-hue")).toBe("30");
  });
});

describe("window glass", () => {
  it("sends the HSL background and the switch", () => {
    localStorage.setItem("orvex.bodyGlass", "1");
    startWindowGlassSync();
    expect(glassCalls()[0].args).toEqual({ enabled: true, background: { r: 23, g: 23, b: 23 } });
  });

  it("is never on in the inset layout on this platform, and only with body glass otherwise", () => {
    vi.useFakeTimers();
    runWindowGlassStep("dark");
    vi.runAllTimers();
    expect(glassCalls()[0].args.enabled).toBe(false);
    localStorage.setItem("orvex.bodyGlass", "1");
    localStorage.setItem("orvex.insetLayout", "1");
    runWindowGlassStep("dark");
    vi.runAllTimers();
    expect(glassCalls().at(-1)!.args.enabled).toBe(false);
  });

  it("goes off after the feedback duration, cancelled by switching back", async () => {
    vi.useFakeTimers();
    localStorage.setItem("orvex.bodyGlass", "1");
    root.style.setProperty("--motion-feedback-duration", ".12s");
    startWindowGlassSync();
    await vi.advanceTimersByTimeAsync(0);
    expect(root.classList.contains("has-native-glass")).toBe(true);

    applyColorScheme("light");
    expect(root.classList.contains("has-native-glass")).toBe(false);
    expect(glassCalls()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(119);
    expect(glassCalls()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(glassCalls()).toHaveLength(2);
    expect(glassCalls()[1].args.enabled).toBe(false);

    applyColorScheme("dark");
    applyColorScheme("light");
    await vi.advanceTimersByTimeAsync(60);
    applyColorScheme("dark");
    await vi.advanceTimersByTimeAsync(500);
    expect(glassCalls().map((call) => call.args.enabled)).toEqual([true, false, true, true]);
  });

  it("lets only the newest answer add the glass class", async () => {
    autoAnswer = null;
    localStorage.setItem("orvex.bodyGlass", "1");
    runWindowGlassStep("dark");
    runWindowGlassStep("dark");
    const [first, second] = glassCalls();
    first.resolve(true);
    await Promise.resolve();
    await Promise.resolve();
    expect(root.classList.contains("has-native-glass")).toBe(false);
    second.reject(new Error("no glass"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(root.classList.contains("has-native-glass")).toBe(true);
  });
});

describe("typography and scale", () => {
  it("clamps the interface font size and scales the fixed sizes", () => {
    expect(applyUiFontSize(130)).toBe(120);
    expect(prop("--ui-font-size-10-5")).toBe("12.6px");
    expect(prop("--ui-font-scale")).toBe("1.2");
    applyUiFontSize(90);
    expect(prop("--text-sm")).toBe("12.6px");
    expect(prop("--text-sm--line-height")).toBe("18px");
  });

  it.each([
    [49, 50, true],
    [44, 40, false],
    [100, 100, true],
  ])("menu highlight %d gives %d%%", (given, applied, invert) => {
    expect(applyMenuItemHighlight(given)).toBe(applied);
    expect(prop("--popover-highlight-opacity")).toBe(`${applied}%`);
    expect(root.classList.contains("popover-highlight-invert")).toBe(invert);
  });

  it("zooms within 0.5 to 2 through the web view", async () => {
    localStorage.setItem("orvex.uiScale", "2");
    expect(await zoomIn()).toBe(2);
    localStorage.setItem("orvex.uiScale", "0.5");
    expect(await zoomOut()).toBe(0.5);
    localStorage.setItem("orvex.uiScale", "1.2");
    expect(await zoomIn()).toBe(1.3);
    expect(prefs.uiScale.load()).toBe(1.3);
    localStorage.setItem("orvex.uiScale", "abc");
    expect(prefs.uiScale.load()).toBe(1);
    expect(normaliseInterfaceScale(Number.NaN)).toBe(1);
    const zoomCall = calls.find((call) => call.name === "plugin:webview|set_webview_zoom")!;
    expect(zoomCall.args).toEqual({ value: 2 });
    expect(prop("zoom")).toBe("");
  });

  it("falls back to the root's zoom property when the web view cannot zoom", async () => {
    autoAnswer = (call) => call.reject(new Error("not allowed"));
    const heard: number[] = [];
    window.addEventListener("orvex:uiscalechange", (event) => heard.push((event as CustomEvent).detail));
    expect(await applyInterfaceScale(1.25)).toBe(1.3);
    expect(prop("zoom")).toBe("1.3");
    delete window.__ORVEX__;
    expect(await applyInterfaceScale(0.7)).toBe(0.7);
    expect(prop("zoom")).toBe("0.7");
    expect(heard.slice(-2)).toEqual([1.3, 0.7]);
  });

  it.each([
    [{ code: "NumpadAdd", key: "+" }, "zoom-in"],
    [{ code: "Equal", key: "=" }, "zoom-in"],
    [{ code: "Minus", key: "_" }, "zoom-out"],
    [{ code: "Digit0", key: "0" }, "zoom-reset"],
    [{ code: "KeyA", key: "a" }, null],
  ])("key %j is %s", (event, action) => {
    expect(zoomActionForKey(event)).toBe(action);
  });
});
