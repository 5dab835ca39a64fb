// The PC-control settings commands: the apps the phone can control and
// minimal mode's list. Answers are read defensively, since they cross the
// bridge as plain JSON.

import { call } from "../lib/bridgeCall";

export interface PhoneAppRow {
  id: string;
  name: string;
  detail: string;
}

export interface MinimalApp {
  name: string;
  exe: string;
}

export interface RunningApp extends MinimalApp {
  title: string | null;
}

export interface MinimalList {
  apps: MinimalApp[];
  running: RunningApp[];
  active: boolean;
}

const isText = (v: unknown): v is string => typeof v === "string" && v !== "";
const record = (v: unknown): Record<string, unknown> => (v && typeof v === "object" ? (v as Record<string, unknown>) : {});
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

export function readPhoneApps(answer: unknown): PhoneAppRow[] {
  return list(record(answer).apps).flatMap((raw) => {
    const r = record(raw);
    if (!isText(r.id) || !isText(r.name)) return [];
    return [{ id: r.id, name: r.name, detail: typeof r.detail === "string" ? r.detail : "" }];
  });
}

export function readMinimalList(answer: unknown): MinimalList {
  const r = record(answer);
  const apps = (key: string) =>
    list(r[key]).flatMap((raw) => {
      const a = record(raw);
      if (!isText(a.name) || !isText(a.exe)) return [];
      return [{ name: a.name, exe: a.exe, title: isText(a.title) ? a.title : null }];
    });
  return { apps: apps("apps").map(({ name, exe }) => ({ name, exe })), running: apps("running"), active: r.active === true };
}

export const phoneAppsList = () => call<unknown>("mobile_pc_apps_list").then(readPhoneApps);
export const phoneAppsAdd = (path: string) => call<unknown>("mobile_pc_apps_add", { path }).then(readPhoneApps);
export const phoneAppsRemove = (id: string) => call<unknown>("mobile_pc_apps_remove", { id }).then(readPhoneApps);
export const phoneAppsReset = () => call<unknown>("mobile_pc_apps_reset").then(readPhoneApps);

export const minimalList = () => call<unknown>("mobile_pc_minimal_list").then(readMinimalList);
export const minimalAdd = (exe: string, name: string) => call<unknown>("mobile_pc_minimal_add", { exe, name });
export const minimalRemove = (exe: string) => call<unknown>("mobile_pc_minimal_remove", { exe });

/** The desktop's file dialog for one program; null when cancelled. */
export async function chooseProgram(): Promise<string | null> {
  // No extension filter: programs here have none.
  const answer = await call<unknown>("plugin:dialog|open", {
    options: { directory: false, multiple: false, title: "Choose a program for your phone" },
  });
  return isText(answer) ? answer : null;
}

export function errorText(e: unknown): string {
  if (e instanceof Error && e.message) return e.message;
  if (typeof e === "string" && e !== "") return e;
  return "Something went wrong";
}
