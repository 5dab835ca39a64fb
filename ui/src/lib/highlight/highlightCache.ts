// Shiki wrapped for streaming code: one highlighter per theme pair on the
// JavaScript regular-expression engine, languages loaded on demand, and the
// complete lines of the previous request reused when the code only grew.

import { createHighlighterCore, type HighlighterCore } from "shiki/core";
import { createJavaScriptRegexEngine } from "shiki/engine/javascript";
import { bundledLanguages } from "shiki/langs";
import { bundledThemes } from "shiki/themes";
import type { GrammarState, ThemedToken, TokensResult } from "shiki";
import { MAX_CACHED_CHARS, ResultCache, normalizeLanguage, requestKey, supportedLanguages, supportsLanguage } from "./languages";

export interface HighlightRequest {
  code: string;
  language: string;
  themes: [string, string];
}

export type HighlightTokens = Omit<TokensResult, "grammarState">;

export interface HighlightCacheOptions {
  themes: [string, string];
  maxEntries?: number;
  maxChars?: number;
  onError?: (error: unknown) => void;
}

interface Prefix {
  config: string;
  source: string;
  tokens: ThemedToken[][];
  state: GrammarState | undefined;
}

const shift = (lines: ThemedToken[][], by: number) => (by ? lines.map((l) => l.map((t) => ({ ...t, offset: t.offset + by }))) : lines);

export function createHighlightCache(options: HighlightCacheOptions) {
  const maxChars = options.maxChars ?? MAX_CACHED_CHARS;
  const cache = new ResultCache<HighlightTokens>(options.maxEntries ?? 100, maxChars);
  const highlighters = new Map<string, Promise<HighlighterCore>>();
  const waiting = new Map<string, Array<(r: HighlightTokens) => void>>();
  let prefix: Prefix | null = null;
  /** Lines the last request tokenised: the incremental step's own measure. */
  let tokenisedLines = 0;

  function highlighterFor(themes: [string, string]): Promise<HighlighterCore> {
    const key = themes.join("\0");
    let made = highlighters.get(key);
    if (!made) {
      made = createHighlighterCore({
        themes: themes.map((t) => bundledThemes[t as keyof typeof bundledThemes]),
        langs: [],
        engine: createJavaScriptRegexEngine({ forgiving: true }),
      });
      made.catch(() => highlighters.delete(key));
      highlighters.set(key, made);
    }
    return made;
  }

  async function compute(req: HighlightRequest): Promise<HighlightTokens> {
    const hl = await highlighterFor(req.themes);
    let lang = normalizeLanguage(req.language);
    if (supportsLanguage(lang) && !hl.getLoadedLanguages().includes(lang)) {
      await hl.loadLanguage(bundledLanguages[lang as keyof typeof bundledLanguages]);
    }
    if (!hl.getLoadedLanguages().includes(lang)) lang = "text";
    const themes = { light: req.themes[0], dark: req.themes[1] };
    const config = [lang, ...req.themes].join("\0");
    const code = req.code;
    // No per-line time limit: on a busy machine it cut lines short, so the same
    // code came back with other tokens (and a grown prefix disagreed with a full run).
    const run = (text: string, state: GrammarState | undefined) =>
      hl.codeToTokens(text, { lang, themes, defaultColor: "light", grammarState: state, tokenizeTimeLimit: 0 } as Parameters<HighlighterCore["codeToTokens"]>[1]);

    const reuse = prefix && prefix.config === config && code.startsWith(prefix.source) ? prefix : null;
    let lines: ThemedToken[][] = reuse ? reuse.tokens : [];
    let state = reuse?.state;
    const start = reuse ? reuse.source.length : 0;
    const lastBreak = code.lastIndexOf("\n");
    const d = lastBreak + 1;
    let head: TokensResult | undefined;
    tokenisedLines = 0;
    if (d > start) {
      let end = d - 1;
      if (end > start && code[end - 1] === "\r") end -= 1;
      head = run(code.slice(start, end), state);
      lines = [...lines, ...shift(head.tokens, start)];
      tokenisedLines += head.tokens.length;
      state = head.grammarState;
    }
    const tailText = code.slice(d);
    const tail = run(tailText, state);
    tokenisedLines += 1;
    const result: TokensResult = { ...(head ?? tail), tokens: [...lines, ...shift(tail.tokens, d)] };
    prefix = d > 0 && d <= maxChars ? { config, source: code.slice(0, d), tokens: lines, state } : null;
    delete result.grammarState;
    return result;
  }

  return {
    name: "shiki" as const,
    type: "code-highlighter" as const,
    supportsLanguage,
    getSupportedLanguages: supportedLanguages,
    getThemes: () => options.themes,
    get cachedResults() {
      return cache.size;
    },
    get lastTokenisedLines() {
      return tokenisedLines;
    },
    highlight(req: HighlightRequest, callback?: (r: HighlightTokens) => void): HighlightTokens | null {
      const key = requestKey(req.language, req.themes, req.code);
      const hit = cache.get(key);
      if (hit) return hit;
      const queue = waiting.get(key);
      if (queue) {
        if (callback) queue.push(callback);
        return null;
      }
      waiting.set(key, callback ? [callback] : []);
      compute(req).then(
        (result) => {
          cache.set(key, result, req.code.length);
          const cbs = waiting.get(key) ?? [];
          waiting.delete(key);
          for (const cb of cbs) cb(result);
        },
        (error) => {
          waiting.delete(key);
          console.error("[Code highlight] Failed to highlight code:", error);
          options.onError?.(error);
        },
      );
      return null;
    },
  };
}

export type HighlightCache = ReturnType<typeof createHighlightCache>;
