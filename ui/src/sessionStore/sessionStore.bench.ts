// The cost of a save record and of a change signature of a 10,000-block
// session, each beside the plain JSON work it replaces, measured in the same
// run. Run with `npx vitest bench --run`.
import { bench, describe } from "vitest";
import type { TranscriptBlock } from "../transcript/reducer";
import { buildSessionUpsert, buildSessionUpsertWithBlocks, sessionChangeSignature, type LiveSession } from "./index";

function block(i: number): TranscriptBlock {
  switch (i % 4) {
    case 0:
      return { id: `u${i}`, role: "user", text: `Please look at module ${i} and fix the failing test`, sentAt: 1_700_000_000_000 + i, turnModel: { harness: "codex", id: "gpt-5", name: "GPT-5" } };
    case 1:
      return { id: `r${i}`, role: "reasoning", text: `Thinking about module ${i}…`.repeat(4) };
    case 2:
      return {
        id: `t${i}`,
        role: "tool",
        text: `Read src/module${i}.ts`,
        tool: { callId: `call-${i}`, kind: "read", status: "completed", detail: `line of output ${i}\n`.repeat(40), preview: { kind: "read", path: `/w/src/module${i}.ts` } },
      };
    default:
      return { id: `a${i}`, role: "assistant", text: `The test failed because of an off-by-one in module ${i}. `.repeat(6), turnUsage: { total: 1200, input: 1000, output: 200 }, durationMs: 4200 };
  }
}

const session: LiveSession = {
  id: "bench-session",
  cwd: "/work/project",
  harness: "codex",
  model: "gpt-5",
  modelSettings: { effort: "high" },
  runtimeMode: "auto",
  title: "A long conversation",
  blocks: Array.from({ length: 10_000 }, (_, i) => block(i)),
  queuedMessages: [{ id: "q1", blockId: "qb1", text: "and then the docs" }],
  queueStatus: "paused",
  providerSessionId: "thread-1",
  context: { used: 120_000, window: 400_000 },
  branch: "fix/tests",
};

function seconds(run: () => void, rounds: number): number {
  run();
  const start = performance.now();
  for (let i = 0; i < rounds; i++) run();
  return (performance.now() - start) / 1000 / rounds;
}

describe("session store front end", () => {
  const upsert = seconds(() => buildSessionUpsertWithBlocks(session), 20);
  const roundTrip = seconds(() => JSON.parse(JSON.stringify(session.blocks)), 20);
  const signature = seconds(() => sessionChangeSignature(session), 2000);
  const recordJson = seconds(() => JSON.stringify(buildSessionUpsert(session, false)), 2000);
  const report = (name: string, ours: number, peer: number, peerName: string, limit: number) =>
    console.log(`${name}: ${(ours * 1e3).toFixed(3)} ms vs ${peerName} ${(peer * 1e3).toFixed(3)} ms = ${(ours / peer).toFixed(2)}x (limit ${limit}x) ${ours / peer <= limit ? "OK" : "OVER"}`);
  report("buildSessionUpsertWithBlocks, 10,000 blocks", upsert, roundTrip, "JSON round trip of the blocks", 2);
  report("sessionChangeSignature, 10,000 blocks", signature, recordJson, "JSON.stringify of the record without blocks", 3);

  bench("buildSessionUpsertWithBlocks", () => {
    buildSessionUpsertWithBlocks(session);
  });
  bench("sessionChangeSignature", () => {
    sessionChangeSignature(session);
  });
});
