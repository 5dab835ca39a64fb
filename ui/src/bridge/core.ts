// The one road to the core: named commands and named events, carried by the
// bridge the program injects into its own pages before any page script runs.
//
// `invoke` is typed from the command table (commands.generated.ts): the
// command's name, its argument keys and their value types are checked.

import type { Invoke } from "./commands.generated";

export type { CommandArgs, CommandName, CommandWithoutArgs, Invoke, PluginCommandName } from "./commands.generated";

type Unlisten = () => void;

interface OrvexBridge {
  invoke(name: string, args?: unknown): Promise<unknown>;
  listen(name: string, handler: (payload: unknown) => void): Unlisten;
  /** The loopback address admitted videos play from, "" when there is none. */
  mediaBase?: string;
  /** This window's label ("main", "window-2", ...). */
  windowLabel?: string;
  automationRun?: boolean;
}

declare global {
  interface Window {
    __ORVEX__?: OrvexBridge;
  }
}

function bridge(): OrvexBridge {
  const b = window.__ORVEX__;
  if (!b) throw new Error("The Orvex bridge is not available in this page");
  return b;
}

export function hasBridge(): boolean {
  return typeof window !== "undefined" && !!window.__ORVEX__;
}

/** This window's label ("main", "window-2", ...), as the bridge gives it; "main" without one. */
export function bridgeWindowLabel(): string {
  return (typeof window !== "undefined" && window.__ORVEX__?.windowLabel) || "main";
}

// Arguments are a JSON object, or raw bytes (sent as they are).
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView;

/** Sees every command call as it is sent, with the promise of its answer. */
export type InvokeMeter = (name: string, answer: Promise<unknown>) => void;
let meter: InvokeMeter | null = null;
/** Installs (or with null removes) the one meter of command calls. */
export function setInvokeMeter(next: InvokeMeter | null): void {
  meter = next;
}

/** The untyped call, for wrappers that are themselves typed as `Invoke`. */
export function invokeRaw(name: string, args: unknown = {}): Promise<unknown> {
  const answer = bridge().invoke(name, args);
  meter?.(name, answer);
  return answer;
}

export const invoke: Invoke = invokeRaw as Invoke;

export function listen<T = unknown>(name: string, handler: (payload: T) => void): Unlisten {
  return bridge().listen(name, handler as (payload: unknown) => void);
}

/**
 * The asset-scheme address of a local file, which an image, a video or a
 * fetch can load when the file lies inside the asset scope (every file below
 * the application-data folder, plus files the core adds during the run).
 * Another scheme the core serves (such as "orvoartifact") takes the path the
 * same way.
 */
export function convertFileSrc(filePath: string, protocol = "asset"): string {
  return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
}

/**
 * The address a `<video>` plays a file from once `allow_video_stream` has
 * admitted it (pass the real path it answered): the loopback media address,
 * since the webview's media player loads nothing from the asset scheme.
 * Without a media address it is the asset-scheme address.
 */
export function convertVideoSrc(realPath: string): string {
  const base = typeof window !== "undefined" ? window.__ORVEX__?.mediaBase : undefined;
  return base ? `${base}${encodeURIComponent(realPath)}` : convertFileSrc(realPath);
}
