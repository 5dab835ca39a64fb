// mobile_watch_round: one push round of a conversation watch (the view of
// the last 100 turns of a 10,000-block session whose replies hold 5 KB of
// text, and the update against the previous round's baseline after the last
// reply grew) beside `node -e` serialising the same 100 turns once with
// JSON.stringify, in the same run. Target: at most 3x. Run with
// `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bench, describe } from "vitest";
import type { TranscriptBlock } from "../../transcript/reducer";
import { newSession, type Session } from "../../workspace";
import { mobileConversationView } from "./conversationView";
import { baselineOf, mobileWatchUpdate } from "./edits";

const BLOCKS = 10_000;
const TAIL = 100;
const REPLY = "lorem ipsum dolor sit amet, ".repeat(183).slice(0, 5_000);

function session(): Session {
  const blocks: TranscriptBlock[] = [];
  for (let i = 0; i < BLOCKS / 2; i++) {
    blocks.push({ id: `u${i}`, role: "user", text: `Question ${i}`, startedAt: 1_700_000_000_000 + i * 1000, durationMs: 800 });
    blocks.push({ id: `a${i}`, role: "assistant", text: REPLY, startedAt: 1_700_000_000_000 + i * 1000 + 5 });
  }
  return { ...newSession({ id: "bench", cwd: "/p" }), blocks, busy: true };
}

function nodeMs(turns: unknown): number | undefined {
  const dir = mkdtempSync(join(tmpdir(), "orvex-watch-round-"));
  try {
    const file = join(dir, "turns.json");
    writeFileSync(file, JSON.stringify(turns));
    const script =
      "const t=JSON.parse(require('fs').readFileSync(process.argv[1],'utf8'));JSON.stringify(t);" +
      "const s=process.hrtime.bigint();JSON.stringify(t);console.log(Number(process.hrtime.bigint()-s)/1e6)";
    const r = spawnSync("node", ["-e", script, file], { encoding: "utf8" });
    return r.status === 0 ? Number(r.stdout.trim()) : undefined;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("mobile_watch_round", () => {
  const s = session();
  let previous = baselineOf(mobileConversationView("bench", s, { tail: TAIL }));
  let grown = s;
  const round = () => {
    const last = grown.blocks[grown.blocks.length - 1];
    grown = { ...grown, blocks: [...grown.blocks.slice(0, -1), { ...last, text: last.text + " more" }] };
    const view = mobileConversationView("bench", grown, { tail: TAIL });
    const update = mobileWatchUpdate(previous, view, true);
    previous = baselineOf(view);
    return { view, update };
  };
  round();
  const runs: number[] = [];
  let turns: unknown = null;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    const { view } = round();
    runs.push(performance.now() - start);
    turns = view.turns;
  }
  const ours = Math.min(...runs);
  const node = nodeMs(turns);
  console.log(
    `mobile_watch_round: ${TAIL} turns of a ${BLOCKS}-block session: ${ours.toFixed(1)} ms` +
      (node ? `; node JSON.stringify ${node.toFixed(1)} ms, ratio ${(ours / node).toFixed(2)}x (target <= 3x)` : "; node not found"),
  );
  bench("one watch round", () => void round(), { iterations: 1, time: 0 });
});
