import { beforeAll, describe, expect, it, vi } from "vitest";
import { createHighlightCache, type HighlightRequest } from "../../lib/highlight/highlightCache";
import { computeUnifiedDiff } from "./lineDiff";
import { highlightDiffLines, highlightText, MAX_COLOURED_LINE, phoneLanguage, readHighlightJob, startHighlightJob } from "./phoneColours";

// jsdom has no Worker: this one runs the highlighter's own code in the page, one reply per message.
beforeAll(() => {
  class InPageWorker {
    onmessage: ((e: MessageEvent) => void) | null = null;
    onerror: (() => void) | null = null;
    private caches = new Map<string, ReturnType<typeof createHighlightCache>>();
    postMessage({ id, options }: { id: number; options: HighlightRequest }) {
      const key = options.themes.join("\0");
      let cache = this.caches.get(key);
      if (!cache) this.caches.set(key, (cache = createHighlightCache({ themes: options.themes, maxEntries: 1 })));
      const answer = (result: unknown) => this.onmessage?.({ data: { id, result } } as MessageEvent);
      const hit = cache.highlight(options, answer);
      if (hit) answer(hit);
    }
    terminate() {}
  }
  vi.stubGlobal("Worker", InPageWorker);
});

const spell = (runs: [string, number][]) => runs.map(([t]) => t).join("");

describe("phone colours", () => {
  it.each([
    ["src/app.ts", "ts"],
    ["Dockerfile", "docker"],
    ["build/CMakeLists.txt", "cmake"],
    ["a/b/Gemfile", "ruby"],
    ["x.h", "c"],
    ["x.cc", "cpp"],
    ["yarn.lock", "json"],
    ["run.zsh", "shellscript"],
    ["main.rs", "rs"],
    ["notes.unknownext", null],
    ["README", null],
  ])("the language of %s", (path, language) => expect(phoneLanguage(path)).toBe(language));

  it("colours a text as runs over one palette; a line past the limit stays one plain run", async () => {
    const long = `const s = "${"x".repeat(MAX_COLOURED_LINE)}";`;
    const text = `const answer: number = 42;\n${long}\n\nexport { answer };`;
    const colours = (await highlightText("a.ts", text))!;
    expect(colours.lines.map(spell)).toEqual(text.split("\n"));
    expect(colours.lines[0].length).toBeGreaterThan(2);
    expect(colours.lines[1]).toHaveLength(1);
    expect(colours.lines[2]).toEqual([]);
    expect(new Set(colours.lines.flat().map(([, at]) => at)).size).toBe(colours.palette.length);
    // Neighbouring runs never share a colour.
    for (const line of colours.lines) line.slice(1).forEach(([, at], i) => expect(at).not.toBe(line[i][1]));
    expect(await highlightText("a.ts", text)).toBe(colours);
    expect(await highlightText("a.unknownext", text)).toBeNull();
    expect(await highlightText("a.ts", "x".repeat(120_001))).toBeNull();
  });

  it("gives diff lines the runs of their side", async () => {
    const original = "let a = 1;\nlet b = 2;\n";
    const current = 'let a = 1;\nconst b = "two";\n';
    const { lines } = computeUnifiedDiff(original, current);
    const out = (await highlightDiffLines("x.ts", original, current, lines))!;
    for (const line of out.lines) {
      if (line.kind === "hunk") expect(line.runs).toBeUndefined();
      else expect(spell(line.runs!)).toBe(line.text);
    }
    const del = out.lines.find((l) => l.kind === "del")!;
    expect(del.runs!.every(([, at]) => at < out.palette.length)).toBe(true);
    expect(await highlightDiffLines("x.unknownext", original, current, lines)).toBeNull();
  });

  it("colours a long text as a job, readable from any line; a fifth job drops the first", async () => {
    const text = Array.from({ length: 1_000 }, (_, i) => `const v${i} = ${i};`).join("\n");
    const id = startHighlightJob("long.ts", text)!;
    await vi.waitFor(() => expect(readHighlightJob(id, 0).done).toBe(true), { timeout: 20_000 });
    const tail = readHighlightJob(id, 990);
    expect(tail.lines.map(spell)).toEqual(text.split("\n").slice(990));
    expect(startHighlightJob("x.unknownext", text)).toBeNull();
    for (let i = 0; i < 4; i++) startHighlightJob("short.ts", "let x = 1;");
    expect(readHighlightJob(id, 0)).toEqual({ palette: [], lines: [], done: true });
  });
});
