// The highlighter's language list and how fence names map onto it.

import { bundledLanguagesInfo } from "shiki/langs";

const ids = new Map<string, string>();
for (const info of bundledLanguagesInfo) {
  ids.set(info.id, info.id);
  for (const alias of info.aliases ?? []) if (!ids.has(alias)) ids.set(alias, info.id);
}
// The shell names all read as the one shell grammar.
for (const alias of ["sh", "bash", "shell", "zsh"]) ids.set(alias, "shellscript");

/** A language as written in a fence, as the highlighter's id: trimmed, lower-cased, aliases resolved. */
export function normalizeLanguage(language: string): string {
  const key = language.trim().toLowerCase();
  return ids.get(key) ?? key;
}

export function supportsLanguage(language: string): boolean {
  return bundledLanguagesInfo.some((l) => l.id === normalizeLanguage(language));
}

export function supportedLanguages(): string[] {
  return bundledLanguagesInfo.map((l) => l.id);
}

export const TRANSCRIPT_THEMES: [string, string] = ["light-plus", "dark-plus"];

export const MAX_CACHED_CHARS = 500_000;

/** Key of a request: normalised language, the themes and the code, joined by NUL. */
export function requestKey(language: string, themes: readonly string[], code: string): string {
  return [normalizeLanguage(language), ...themes, code].join("\0");
}

/** A least-recently-used map bounded by entries and by the characters of code it holds. */
export class ResultCache<T> {
  private map = new Map<string, { value: T; chars: number }>();
  private chars = 0;
  constructor(private maxEntries = 100, private maxChars = MAX_CACHED_CHARS) {}

  get size(): number {
    return this.map.size;
  }

  get(key: string): T | undefined {
    const hit = this.map.get(key);
    if (!hit) return undefined;
    this.map.delete(key);
    this.map.set(key, hit);
    return hit.value;
  }

  set(key: string, value: T, chars: number): void {
    if (chars > this.maxChars) return;
    const old = this.map.get(key);
    if (old) {
      this.chars -= old.chars;
      this.map.delete(key);
    }
    this.map.set(key, { value, chars });
    this.chars += chars;
    for (const [k, v] of this.map) {
      if (this.map.size <= this.maxEntries && this.chars <= this.maxChars) break;
      this.map.delete(k);
      this.chars -= v.chars;
    }
  }
}
