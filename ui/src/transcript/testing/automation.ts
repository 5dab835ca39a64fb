// What the page offers WebDriver automation of the transcript's reading
// layer: the grouping and summaries timed over a generated chat inside the
// real webview. Loaded only into a page that automation controls.
import { activitySummary, turnDisplayItems } from "../grouping";
import type { TranscriptBlock } from "../reducer";

export interface TranscriptAutomation {
  /** A chat of `count` blocks in turns of twenty: a user message, reasoning, tools and an answer. */
  sampleChat(count: number): TranscriptBlock[];
  /** Milliseconds of one pass of display items and summaries over the chat, best of `runs`. */
  timeGrouping(blocks: TranscriptBlock[], runs: number): { ms: number; items: number; summaries: number };
}

declare global {
  interface Window {
    __orvexTranscript?: TranscriptAutomation;
  }
}

const TOOL_KINDS = [
  ["edit", "Edit src/app.ts"],
  ["execute", "npm test"],
  ["read", "Read src/lib.ts"],
  ["search", "Find useState"],
  ["agent", "Review the change"],
] as const;

function sampleChat(count: number): TranscriptBlock[] {
  const blocks: TranscriptBlock[] = [];
  for (let i = 0; i < count; i += 1) {
    const slot = i % 20;
    const id = `b${i}`;
    if (slot === 0) blocks.push({ id, role: "user", text: `Request ${i}`, startedAt: 1_700_000_000_000 + i * 1_000 });
    else if (slot === 1) blocks.push({ id, role: "reasoning", text: "Looking at the code" });
    else if (slot === 19) blocks.push({ id, role: "assistant", text: `Done with ${i}.` });
    else {
      const [kind, title] = TOOL_KINDS[slot % TOOL_KINDS.length];
      blocks.push({ id, role: "tool", text: "", tool: { callId: `c${i}`, kind, title, status: "completed", paths: kind === "edit" ? ["src/app.ts"] : undefined } });
    }
  }
  return blocks;
}

function timeGrouping(blocks: TranscriptBlock[], runs: number) {
  let best = Infinity;
  let items = 0;
  let summaries = 0;
  for (let r = 0; r < runs; r += 1) {
    const start = performance.now();
    const display = turnDisplayItems(blocks, { settled: true });
    summaries = 0;
    for (const item of display) if (item.type === "activity") activitySummary(item.blocks, false) && (summaries += 1);
    best = Math.min(best, performance.now() - start);
    items = display.length;
  }
  return { ms: best, items, summaries };
}

export function exposeTranscriptToAutomation(): void {
  window.__orvexTranscript = { sampleChat, timeGrouping };
}
