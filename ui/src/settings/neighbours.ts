// What the General and Chat pages use of other features: switches those
// features own, and the permission and registration calls of the core. A
// switch whose owner is not part of the program yet is absent, and its row
// is not shown; the owner provides it at start through `provideSettingsSwitch`.

import type { ComponentType } from "react";
import { call } from "../lib/bridgeCall";
import { booleanPreference, choicePreference, prefs } from "../lib/preferences";

export interface SettingsSwitch {
  load(): boolean;
  save(on: boolean): void;
  subscribe(listener: (on: boolean) => void): () => void;
}

export type ContributedSwitch = "notificationSound" | "activityTracker";

const switches = new Map<ContributedSwitch, SettingsSwitch>();

/** The notification sounds switch and the activity tracker switch are their features' to provide. */
export function provideSettingsSwitch(name: ContributedSwitch, value: SettingsSwitch | null): void {
  if (value) switches.set(name, value);
  else switches.delete(name);
}

export function contributedSwitch(name: ContributedSwitch): SettingsSwitch | null {
  return switches.get(name) ?? null;
}

/** The desktop notification switch: "orvex.notifications", off unless turned on. */
export const desktopNotificationsPref = booleanPreference("orvex.notifications", false, "orvex:notifications-change");

/** The activity notes switch: off until the user opts in, since prompt texts and reply excerpts then leave the machine. */
export const activityNotesPref = booleanPreference("orvex.activityNotesEnabled", false, "orvex:activity-notes-change");

export type NotificationPermission = "denied" | "unsupported" | string;

function permissionOf(answer: unknown): NotificationPermission {
  return typeof answer === "string" && answer !== "" ? answer : "unsupported";
}

// The permission as last answered, kept for the page; "prompt" until the first answer.
let permissionState: NotificationPermission = "prompt";

const keptPermission = (command: "notification_permission" | "request_notification_permission") =>
  call<unknown>(command)
    .then(permissionOf, () => "unsupported")
    .then((answer) => (permissionState = answer));

/** The system's notification permission; a failing call counts as "unsupported". */
export function notificationPermission(): Promise<NotificationPermission> {
  return keptPermission("notification_permission");
}

export function requestNotificationPermission(): Promise<NotificationPermission> {
  return keptPermission("request_notification_permission");
}

/** The last answer of either permission command, "prompt" before any. */
export function notificationPermissionState(): NotificationPermission {
  return permissionState;
}

/** Opens the desktop's notification settings; a failure to start them is ignored. */
export function openNotificationSettings(): Promise<void> {
  return call<unknown>("open_notification_settings").then(
    () => undefined,
    () => undefined,
  );
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export type SwitchResult = { ok: true } | { ok: false; error: string };

/** Registers or unregisters the quick composer's global shortcut with the core. */
export async function setQuickComposerEnabled(enabled: boolean, shortcut: string): Promise<SwitchResult> {
  try {
    await call("quick_composer_set_enabled", { enabled, shortcut });
    return { ok: true };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

/** Registers or unregisters the share bar's global shortcut with the core. */
export async function setShareBarEnabled(enabled: boolean, shortcut: string): Promise<SwitchResult> {
  try {
    await call("share_bar_set_enabled", { enabled, shortcut });
    return { ok: true };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

/** The quick composer switch: registers first, stores only when that succeeded. */
export async function switchQuickComposer(enabled: boolean): Promise<SwitchResult> {
  const result = await setQuickComposerEnabled(enabled, prefs.quickComposerShortcut.load());
  if (result.ok) prefs.quickComposerEnabled.save(enabled);
  return result;
}

/** Whether Orvex starts at login, or null when it cannot be read (logged). */
export async function readLaunchOnStartup(): Promise<boolean | null> {
  try {
    return (await call<unknown>("startup_launch_get")) === true;
  } catch (error) {
    console.warn("Launch on startup: could not read it", error);
    return null;
  }
}

export async function writeLaunchOnStartup(on: boolean): Promise<SwitchResult> {
  try {
    await call("startup_launch_set", { on });
    return { ok: true };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

/** How links in replies preview: off, on hover (default) or always. */
export const linkPreviewModePref = choicePreference("orvex.linkPreviewMode", ["off", "hover", "always"] as const, "hover", "orvex:linkpreviewmodechange");

/** How a link's page card looks in a reply. */
export const linkCardStylePref = choicePreference("orvex.linkCardStyle", ["compact", "wide", "large", "large-side"] as const, "compact", "orvex:linkcardstylechange");

let improverCards: ComponentType | null = null;

/** The prompt improver's settings cards, hosted on the Chat page after the Session overview card. */
export function setPromptImproverCards(component: ComponentType | null): void {
  improverCards = component;
}

export const promptImproverCards = (): ComponentType | null => improverCards;
