// A 10,000-line code block streamed a line at a time through the
// highlighting worker's cache (the worker's whole body), each sampled step
// beside a full `codeToTokens` of npm shiki on the same text in the same run.
// Targets: every sampled step at least 10x faster than the full run, and the
// same tokens at the end. Run with `npx vitest bench --run`.
import { bench, describe } from "vitest";
import { createHighlighter } from "shiki";
import { createJavaScriptRegexEngine } from "shiki/engine/javascript";
import { createHighlightCache, type HighlightRequest, type HighlightTokens } from "./highlightCache";
import { TRANSCRIPT_THEMES } from "./languages";

const LINES = 10_000;
const SAMPLES = [1_000, 2_500, 5_000, 7_500, 10_000];

function sourceLine(i: number): string {
  switch (i % 8) {
    case 0: return `export function step${i}(input: number[], limit = ${i}): number {`;
    case 1: return `  const seen = new Map<string, number>(); // keeps the ${i}th pass`;
    case 2: return `  for (const [k, v] of input.entries()) seen.set(\`key-\${k}\`, v * ${i % 97});`;
    case 3: return `  if (seen.size > limit) throw new Error("too many: " + seen.size);`;
    case 4: return `  /* a block comment with "quotes" and 'more' ${i} */`;
    case 5: return `  return [...seen.values()].reduce((a, b) => a + b, 0x${(i % 4096).toString(16)});`;
    case 6: return `}`;
    default: return ``;
  }
}
const lines = Array.from({ length: LINES }, (_, i) => sourceLine(i));

const cache = createHighlightCache({ themes: TRANSCRIPT_THEMES, maxEntries: 1 });
const highlight = (req: HighlightRequest) =>
  new Promise<HighlightTokens>((resolve) => {
    const hit = cache.highlight(req, resolve);
    if (hit) resolve(hit);
  });
const full = await createHighlighter({ themes: TRANSCRIPT_THEMES, langs: ["typescript"], engine: createJavaScriptRegexEngine({ forgiving: true }) });
const fullRun = (code: string) =>
  full.codeToTokens(code, { lang: "typescript", themes: { light: TRANSCRIPT_THEMES[0], dark: TRANSCRIPT_THEMES[1] }, defaultColor: "light", tokenizeTimeLimit: 0 } as Parameters<typeof full.codeToTokens>[1]);
const flat = (tokens: { content: string; color?: string; htmlStyle?: unknown }[][]) =>
  JSON.stringify(tokens.map((line) => line.map((t) => [t.content, t.color, t.htmlStyle])));

// Warm both: the grammar is loaded and compiled before anything is timed.
await highlight({ code: "const a = 1;\n", language: "ts", themes: TRANSCRIPT_THEMES });
fullRun("const a = 1;\n");

const rows: { lines: number; stepMs: number; fullMs: number }[] = [];
let text = "";
let last: HighlightTokens | undefined;
let worstStep = 0;
const started = performance.now();
for (let i = 0; i < LINES; i += 1) {
  text += `${lines[i]}\n`;
  const t0 = performance.now();
  last = await highlight({ code: text, language: "ts", themes: TRANSCRIPT_THEMES });
  const stepMs = performance.now() - t0;
  worstStep = Math.max(worstStep, stepMs);
  if (SAMPLES.includes(i + 1)) {
    const t1 = performance.now();
    fullRun(text);
    rows.push({ lines: i + 1, stepMs, fullMs: performance.now() - t1 });
  }
}
const streamedMs = performance.now() - started;
const same = flat(last!.tokens) === flat(fullRun(text).tokens);

describe("code highlighting while streaming", () => {
  console.log(`highlight streaming: ${LINES.toLocaleString("en")} lines, one step per line (${(streamedMs / 1000).toFixed(1)} s in all, worst step ${worstStep.toFixed(1)} ms)`);
  for (const r of rows) {
    const ratio = r.fullMs / Math.max(r.stepMs, 0.001);
    console.log(`  at ${String(r.lines).padStart(6)} lines: step ${r.stepMs.toFixed(2)} ms vs full codeToTokens ${r.fullMs.toFixed(1)} ms = ${ratio.toFixed(0)}x faster (target >= 10x) ${ratio >= 10 ? "OK" : "UNDER"}`);
  }
  console.log(`  tokens at the end identical to a full run: ${same ? "yes" : "NO"}`);

  bench("one streamed line at 10,000 lines", async () => {
    text += "// one more line\n";
    await highlight({ code: text, language: "ts", themes: TRANSCRIPT_THEMES });
  });
});
