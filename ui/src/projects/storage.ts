// Local-storage access for the project stores: reads that always answer and
// writes that say whether they landed, so a failed write can leave memory
// and events untouched.

import { announce, decodeJson, readRaw } from "../lib/preferences/store";

export function readJson(key: string): unknown {
  return decodeJson(readRaw(key));
}

/** Stores the value as JSON; false when the store refused it. */
export function writeJson(key: string, value: unknown): boolean {
  try {
    if (typeof window === "undefined") return false;
    window.localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}

export function writeText(key: string, value: string): boolean {
  try {
    if (typeof window === "undefined") return false;
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export const isText = (v: unknown): v is string => typeof v === "string";

export { announce };
