// Replays lines a real tool printed: each request the page sends is answered
// with the next recorded response, followed by the notifications the tool
// printed before its next response.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { FakeBridge } from "./fakeBridge";
import type { Obj } from "../pick";

// A fixture by its path below the front end's folder (where the tests run).
export function readFixture(path: string): Obj[] {
  return readFileSync(resolve(process.cwd(), path), "utf8")
    .split("\n")
    .filter((l) => l.trim())
    .map((l) => JSON.parse(l) as Obj);
}

export function replayRpcFixture(bridge: FakeBridge, sessionId: string, recorded: Obj[]): { requests: Obj[] } {
  const requests: Obj[] = [];
  // Recorded notifications before the first response go out at once.
  const groups: { response?: Obj; after: Obj[] }[] = [{ after: [] }];
  for (const m of recorded) {
    if (m.id !== undefined && m.method === undefined) groups.push({ response: m, after: [] });
    else groups[groups.length - 1].after.push(m);
  }
  let next = 1;
  bridge.tool(sessionId, {
    onLine: (m) => {
      requests.push(m);
      if (m.id === undefined || typeof m.method !== "string") return;
      const g = groups[next++];
      if (!g?.response) return;
      bridge.stdout(sessionId, { ...g.response, id: m.id }, ...g.after);
    },
  });
  return { requests };
}
