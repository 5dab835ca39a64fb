// The picker's recent emoji and skin tone, kept in local storage.

import { readRaw, removeRaw, writeRaw } from "../preferences/store";
import { SKIN_TONES, type SkinToneName } from "./emojiData";

const RECENT_KEY = "orvex.recentEmoji";
const SKIN_KEY = "orvex.emojiSkinTone";
export const RECENT_STORED = 16;
export const RECENT_SHOWN = 8;

export function readRecentEmoji(): string[] {
  try {
    const value = JSON.parse(readRaw(RECENT_KEY) ?? "[]");
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

/** Puts the emoji first (an earlier occurrence removed), keeps 16 and stores them. */
export function rememberEmoji(emoji: string): string[] {
  const next = [emoji, ...readRecentEmoji().filter((item) => item !== emoji)].slice(0, RECENT_STORED);
  writeRaw(RECENT_KEY, JSON.stringify(next));
  return next;
}

export type SkinToneChoice = SkinToneName | "none";

export function readSkinTone(): SkinToneChoice {
  const value = readRaw(SKIN_KEY);
  return (SKIN_TONES as readonly string[]).includes(value ?? "") ? (value as SkinToneName) : "none";
}

export function writeSkinTone(tone: SkinToneChoice): void {
  if (tone === "none") removeRaw(SKIN_KEY);
  else writeRaw(SKIN_KEY, tone);
}

/** none → light → medium-light → medium → medium-dark → dark → none. */
export function nextSkinTone(tone: SkinToneChoice): SkinToneChoice {
  const order: SkinToneChoice[] = ["none", ...SKIN_TONES];
  return order[(order.indexOf(tone) + 1) % order.length];
}
