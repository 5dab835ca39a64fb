// The window side of Zen mode as the page drives it: one controller per
// window that enters and leaves Zen, widens the panel while a row shows two
// chats, keeps it on top on request and remembers the geometry between uses.

import { useSyncExternalStore } from "react";
import { call } from "../lib/bridgeCall";
import { prefersReducedMotion } from "../lib/appearance";
import { readRaw, removeRaw, writeRaw } from "../lib/preferences/store";
import { altModText, primaryModText } from "../lib/platform";
import { ZEN_WIDE_WIDTH } from "./grid";
import { sleep } from "../lib/sleep";

export interface ZenBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface ZenRestore {
  bounds: ZenBounds;
  maximized: boolean;
}
export interface ZenWiden {
  before: number;
  after: number;
}

export const ZEN_BOUNDS_KEY = "orvex.zenBounds.v1";
export const ZEN_PINNED_KEY = "orvex.zenPinned.v1";
export const zenRestoreKey = (label: string) => `orvex.zenRestore.v1:${label}`;
export const zenWidenKey = (label: string) => `orvex.zenWiden.v1:${label}`;

export const ZEN_LEAVE_LABEL = `Leave Zen mode (${primaryModText}${altModText}Z)`;
const FADE_OUT_MS = 100;
const FADE_IN_CLEAR_MS = 160;
/** The width the panel may have drifted from a widening and still count as widened. */
const WIDEN_SLACK_PX = 2;

const isInt = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v);

function parse(raw: string | null): unknown {
  if (raw === null) return null;
  try {
    return JSON.parse(raw);
  } catch {
    return null;
  }
}

export function validZenBounds(v: unknown): ZenBounds | null {
  if (!v || typeof v !== "object") return null;
  const b = v as Record<string, unknown>;
  if (!isInt(b.x) || !isInt(b.y) || !isInt(b.width) || !isInt(b.height)) return null;
  if (b.width <= 0 || b.height <= 0) return null;
  return { x: b.x, y: b.y, width: b.width, height: b.height };
}

export function validZenRestore(v: unknown): ZenRestore | null {
  if (!v || typeof v !== "object") return null;
  const r = v as Record<string, unknown>;
  const bounds = validZenBounds(r.bounds);
  if (!bounds || typeof r.maximized !== "boolean") return null;
  return { bounds, maximized: r.maximized };
}

export function validZenWiden(v: unknown): ZenWiden | null {
  if (!v || typeof v !== "object") return null;
  const w = v as Record<string, unknown>;
  if (!isInt(w.before) || !isInt(w.after) || w.before <= 0 || w.after <= w.before) return null;
  return { before: w.before, after: w.after };
}

export const readZenBounds = () => validZenBounds(parse(readRaw(ZEN_BOUNDS_KEY)));
export const readZenPinned = () => readRaw(ZEN_PINNED_KEY) === "1";

/** The panel's rectangle to remember: back at its un-widened width when it was still as widened. */
export function boundsToRemember(left: ZenBounds, widen: ZenWiden | null): ZenBounds {
  if (!widen || Math.abs(left.width - widen.after) > WIDEN_SLACK_PX) return left;
  return { ...left, width: widen.before, x: left.x + (left.width - widen.before) };
}

export interface ZenWindowState {
  on: boolean;
  busy: boolean;
  pinned: boolean;
  wantsWidth: boolean;
  widen: ZenWiden | null;
}

export interface ZenWindowHost {
  /** Shows the Zen view (true) or the workspace (false); entering sets the Zen view up first. */
  showZen(on: boolean): void;
  /** The element whose content fades while the window moves. */
  fadeRoot?(): HTMLElement | null;
  /** Opens the settings once the window has left Zen. */
  openSettings?(): void;
}

export interface ZenWindowController {
  state(): ZenWindowState;
  subscribe(listener: () => void): () => void;
  toggle(): Promise<void>;
  enter(): Promise<void>;
  leave(): Promise<void>;
  togglePin(): Promise<void>;
  /** Resolves once the width request it queued has run. */
  setWantsWidth(wants: boolean): Promise<void>;
  openSettingsFromZen(): Promise<void>;
  /** Once per page load: puts a window left in Zen by a reload back. */
  restoreAfterReload(): Promise<void>;
}

export function createZenWindowController(host: ZenWindowHost, label = "main"): ZenWindowController {
  let state: ZenWindowState = { on: false, busy: false, pinned: readZenPinned(), wantsWidth: false, widen: null };
  const listeners = new Set<() => void>();
  let chain: Promise<void> = Promise.resolve();
  const set = (patch: Partial<ZenWindowState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };
  const smooth = () => !prefersReducedMotion();

  async function fadeOut(): Promise<void> {
    if (prefersReducedMotion()) return;
    host.fadeRoot?.()?.setAttribute("data-zen-fade", "out");
    await sleep(FADE_OUT_MS);
  }
  function fadeIn(): void {
    const root = host.fadeRoot?.();
    if (!root || prefersReducedMotion()) {
      root?.removeAttribute("data-zen-fade");
      return;
    }
    root.setAttribute("data-zen-fade", "in");
    setTimeout(() => {
      if (root.getAttribute("data-zen-fade") === "in") root.removeAttribute("data-zen-fade");
    }, FADE_IN_CLEAR_MS);
  }

  async function exitWith(restore: ZenRestore, widen: ZenWiden | null, smoothly: boolean): Promise<void> {
    const left = validZenBounds(await call("zen_window_exit", { restore, smooth: smoothly }));
    if (left) writeRaw(ZEN_BOUNDS_KEY, JSON.stringify(boundsToRemember(left, widen)));
  }

  function widthCheck(): Promise<void> {
    chain = chain.then(async () => {
      if (!state.on || state.busy) return;
      try {
        if (state.wantsWidth && !state.widen) {
          const answer = validZenWiden(await call("zen_window_widen", { minWidth: ZEN_WIDE_WIDTH, smooth: smooth() }));
          if (answer) {
            set({ widen: answer });
            writeRaw(zenWidenKey(label), JSON.stringify(answer));
          }
        } else if (!state.wantsWidth && state.widen) {
          const widen = state.widen;
          set({ widen: null });
          removeRaw(zenWidenKey(label));
          await call("zen_window_narrow", { widen, smooth: smooth() });
        }
      } catch (error) {
        console.error("Could not resize the Zen panel:", error);
      }
    });
    return chain;
  }

  async function enter(): Promise<void> {
    if (state.busy || state.on) return;
    set({ busy: true });
    await fadeOut();
    host.showZen(true);
    set({ on: true });
    try {
      const restore = await call("zen_window_enter", { remembered: readZenBounds(), smooth: smooth() });
      writeRaw(zenRestoreKey(label), JSON.stringify(restore));
      if (state.pinned) await call("zen_window_pin", { on: true }).catch(() => undefined);
    } catch (error) {
      console.error("Could not enter Zen mode:", error);
      host.showZen(false);
      set({ on: false });
    }
    set({ busy: false });
    fadeIn();
    await widthCheck();
  }

  async function leave(): Promise<void> {
    if (state.busy || !state.on) return;
    set({ busy: true });
    await fadeOut();
    await chain;
    const widen = state.widen;
    set({ widen: null });
    const restore = validZenRestore(parse(readRaw(zenRestoreKey(label))));
    if (restore) {
      try {
        await exitWith(restore, widen, smooth());
      } catch (error) {
        console.error("Could not restore the window after Zen mode:", error);
      }
    }
    removeRaw(zenRestoreKey(label));
    removeRaw(zenWidenKey(label));
    host.showZen(false);
    set({ on: false, wantsWidth: false, busy: false });
    fadeIn();
  }

  return {
    state: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    toggle: () => (state.busy ? Promise.resolve() : state.on ? leave() : enter()),
    enter,
    leave,
    async togglePin() {
      const pinned = !state.pinned;
      set({ pinned });
      writeRaw(ZEN_PINNED_KEY, pinned ? "1" : "0");
      try {
        await call("zen_window_pin", { on: pinned });
      } catch (error) {
        console.error("Could not change keep on top:", error);
      }
    },
    setWantsWidth(wants) {
      if (wants === state.wantsWidth) return chain;
      set({ wantsWidth: wants });
      return state.on ? widthCheck() : chain;
    },
    async openSettingsFromZen() {
      await leave();
      host.openSettings?.();
    },
    async restoreAfterReload() {
      const widen = validZenWiden(parse(readRaw(zenWidenKey(label))));
      removeRaw(zenWidenKey(label));
      const restore = validZenRestore(parse(readRaw(zenRestoreKey(label))));
      if (!restore) return;
      removeRaw(zenRestoreKey(label));
      await exitWith(restore, widen, false).catch(() => undefined);
    },
  };
}

export function useZenWindow(controller: ZenWindowController): ZenWindowState {
  return useSyncExternalStore(controller.subscribe, controller.state, controller.state);
}
