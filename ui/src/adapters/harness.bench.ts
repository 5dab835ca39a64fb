// Reducer and line-client throughput beside `jq -c .` over the same events,
// measured in the same run. Run with `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bench, describe } from "vitest";
import { applyHarnessEvents, startTurn, type ChatState, type TranscriptBlock } from "../transcript/reducer";
import type { HarnessEvent } from "../harness/types";
import { JsonRpcLineClient } from "./lineClient";

function chat(): ChatState {
  const blocks: TranscriptBlock[] = [];
  for (let i = 0; i < 5000; i++) {
    blocks.push(i % 2 ? { id: `b${i}`, role: "assistant", text: `answer ${i}` } : { id: `b${i}`, role: "tool", text: `Read f${i}.ts`, tool: { callId: `old-${i}`, kind: "read", status: "completed" } });
  }
  return startTurn({ id: "s", harness: "codex", cwd: "/w", blocks }, "go");
}

const events: HarnessEvent[] = [];
for (let i = 0; i < 50_000; i++) {
  events.push({ type: "message.delta", text: `tok${i} ` });
  if (i % 10 === 0) events.push({ type: "tool.updated", callId: `call-${i % 500}`, kind: "execute", title: `npm test ${i % 500}`, status: "in_progress", detail: `line ${i}` });
}
const lines = Array.from({ length: 200_000 }, (_, i) => JSON.stringify({ method: "item/agentMessage/delta", params: { threadId: "t", itemId: "m", delta: `d${i}` } }));

function jqSeconds(text: string): number | undefined {
  const dir = mkdtempSync(join(tmpdir(), "orvex-jq-"));
  try {
    const file = join(dir, "events.jsonl");
    writeFileSync(file, text);
    const start = performance.now();
    const r = spawnSync("jq", ["-c", ".", file], { stdio: ["ignore", "ignore", "ignore"] });
    return r.status === 0 ? (performance.now() - start) / 1000 : undefined;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function timeIt(run: () => void): number {
  const start = performance.now();
  run();
  return (performance.now() - start) / 1000;
}

describe("harness front end", () => {
  const reducerSeconds = timeIt(() => applyHarnessEvents(chat(), events));
  const client = new JsonRpcLineClient("bench", { onNotification: () => undefined }, { write: async () => undefined });
  const lineSeconds = timeIt(() => lines.forEach((l) => client.pushLine(l)));
  const jqEvents = jqSeconds(events.map((e) => JSON.stringify(e)).join("\n"));
  const jqLines = jqSeconds(lines.join("\n"));
  const report = (name: string, ours: number, jq: number | undefined, limit: number) =>
    console.log(
      jq === undefined
        ? `${name}: ${ours.toFixed(3)} s (jq not available)`
        : `${name}: ${ours.toFixed(3)} s vs jq ${jq.toFixed(3)} s = ${(ours / jq).toFixed(2)}x (limit ${limit}x) ${ours / jq <= limit ? "OK" : "OVER"}`,
    );
  report("applyHarnessEvents 55,000 events into 5,000 blocks", reducerSeconds, jqEvents, 5);
  report("line client 200,000 lines", lineSeconds, jqLines, 2);

  bench("applyHarnessEvents", () => {
    applyHarnessEvents(chat(), events.slice(0, 5500));
  });
  bench("pushLine", () => {
    for (let i = 0; i < 20_000; i++) client.pushLine(lines[i]);
  });
});
