// The WebGL renderer for terminal emulators. While "orvex.gpuTerminalRendering"
// is on and an emulator's host has a size, the WebGL add-on (fetched once,
// when first needed) draws it; at most 8 emulators of the window use it at a
// time, the others keep the default renderer. An emulator whose add-on failed
// to load or lost its context stays on the default renderer until the
// preference changes.

import type { Terminal } from "@xterm/xterm";
import { prefs } from "../lib/preferences";

export const MAX_WEBGL_TERMINALS = 8;

type WebglModule = typeof import("@xterm/addon-webgl");
type WebglAddon = InstanceType<WebglModule["WebglAddon"]>;

let webglModule: Promise<WebglModule> | null = null;
function loadWebgl(): Promise<WebglModule> {
  webglModule ??= import("@xterm/addon-webgl");
  return webglModule;
}

export interface RendererHandle {
  /** Looks again whether the emulator should use WebGL (on every size change). */
  check(): void;
  /** Whether WebGL draws the emulator now. */
  readonly webgl: boolean;
  dispose(): void;
}

interface Entry {
  terminal: Terminal;
  host: HTMLElement;
  addon: WebglAddon | null;
  loading: boolean;
  failed: boolean;
  disposed: boolean;
}

const entries = new Set<Entry>();
let preferenceStop: (() => void) | null = null;

function activeCount(): number {
  let count = 0;
  for (const entry of entries) if (entry.addon || entry.loading) count++;
  return count;
}

function hasSize(host: HTMLElement): boolean {
  return host.clientWidth > 0 && host.clientHeight > 0;
}

function drop(entry: Entry): void {
  const addon = entry.addon;
  entry.addon = null;
  if (addon) {
    try {
      addon.dispose();
    } catch {
      /* already gone with its context */
    }
  }
}

function check(entry: Entry): void {
  if (entry.disposed) return;
  const wanted = prefs.gpuTerminalRendering.load() && hasSize(entry.host) && !entry.failed;
  if (!wanted) {
    drop(entry);
    return;
  }
  if (entry.addon || entry.loading || activeCount() >= MAX_WEBGL_TERMINALS) return;
  entry.loading = true;
  loadWebgl()
    .then(({ WebglAddon }) => {
      entry.loading = false;
      if (entry.disposed || !prefs.gpuTerminalRendering.load()) return;
      const addon = new WebglAddon();
      addon.onContextLoss(() => {
        entry.failed = true;
        drop(entry);
      });
      try {
        entry.terminal.loadAddon(addon);
      } catch (error) {
        try {
          addon.dispose();
        } catch {
          /* half activated */
        }
        throw error;
      }
      entry.addon = addon;
    })
    .catch((error: unknown) => {
      entry.loading = false;
      entry.failed = true;
      drop(entry);
      console.warn("WebGL terminal renderer unavailable:", error);
    });
}

function onPreferenceChange(): void {
  for (const entry of entries) {
    entry.failed = false;
    check(entry);
  }
}

/** Starts managing an emulator's renderer; the handle's dispose gives it back. */
export function manageTerminalRenderer(terminal: Terminal, host: HTMLElement): RendererHandle {
  const entry: Entry = { terminal, host, addon: null, loading: false, failed: false, disposed: false };
  entries.add(entry);
  preferenceStop ??= prefs.gpuTerminalRendering.subscribe(onPreferenceChange);
  check(entry);
  return {
    check: () => check(entry),
    get webgl() {
      return entry.addon !== null;
    },
    dispose() {
      entry.disposed = true;
      drop(entry);
      entries.delete(entry);
      if (entries.size === 0 && preferenceStop) {
        preferenceStop();
        preferenceStop = null;
      }
      // A freed slot goes to an emulator that waited for one.
      for (const other of entries) check(other);
    },
  };
}

/** How many emulators WebGL draws now. */
export function webglTerminalCount(): number {
  let count = 0;
  for (const entry of entries) if (entry.addon) count++;
  return count;
}
