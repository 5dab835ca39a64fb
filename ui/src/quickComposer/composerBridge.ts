// The quick composer page's calls to the core: the only module of this folder
// that reaches the bridge, so the views stay free of it.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { applyAccentColor, applyColorScheme } from "../lib/appearance";
import { prefs } from "../lib/preferences";
import { toggleRootClass } from "../lib/appearance/root";
import type { WorkspaceChoice } from "./launch";

export const submitQuickLaunch = (request: Record<string, unknown>) => call<void>("quick_composer_submit", { request });
export const dismissComposer = () => call<void>("quick_composer_dismiss").catch(() => undefined);
export const fitComposer = (height: number) => void call("quick_composer_fit", { height }).catch(() => undefined);
export const releaseCaptures = (paths: string[]) => (paths.length ? void call("quick_composer_release_capture", { paths }).catch(() => undefined) : undefined);
export const takeScreenshot = () => call<string | null>("quick_composer_capture");
export const requestCatalog = (harness: string) => void call("plugin:event|emit", { event: "quick_composer_catalog_request", payload: harness }).catch(() => undefined);
export const onComposerShown = (fn: () => void) => listen("quick_composer_shown", fn);
export const onCatalog = (fn: (payload: unknown) => void) => listen("quick_composer_catalog", fn);

export interface GitPickerRequest {
  id: string;
  kind: "workspace" | "base" | "branch";
  choice: WorkspaceChoice;
  branches?: unknown;
  anchor: { x: number; y: number; width: number; height: number };
}
export interface GitPickerResult {
  id: string;
  choice: WorkspaceChoice | null;
  restoreFocus: boolean;
  triggerKind: GitPickerRequest["kind"] | null;
}
export const openGitPicker = (request: GitPickerRequest) => call<void>("quick_git_open", { request });
export const completeGitPicker = (id: string, choice: WorkspaceChoice | null, restoreFocus: boolean) => call<void>("quick_git_complete", { id, choice, restoreFocus });
export const onGitResult = (fn: (r: GitPickerResult) => void) => listen<GitPickerResult>("quick_git_result", fn);
export const onGitRequest = (fn: (r: GitPickerRequest | null) => void) => listen<GitPickerRequest | null>("quick_git_request", fn);
export const gitPickerState = () => call<GitPickerRequest | null>("quick_git_state");
export const fitGitPicker = (id: string, height: number) => void call("quick_git_fit", { id, height }).catch(() => undefined);

/** The stored look on the document, for the shortcut windows. */
export function applyStoredAppearance(): void {
  toggleRootClass("composer-native-glass", true);
  applyColorScheme(prefs.colorScheme.load());
  applyAccentColor(prefs.accentColor.load());
}
