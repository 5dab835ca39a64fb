import { expect, it } from "vitest";
import { useFakeBridge } from "../harness/testing/fakeBridge";
import { storedSessionSearch } from "./find";

const fake = useFakeBridge(() => {});

it("searches the session's project and keeps this session's message hits, without repeats", async () => {
  const bridge = fake();
  bridge.handle("session_search", () => ({
    hits: [
      { kind: "message", sessionId: "s1", blockId: "b9" },
      { kind: "conversation", sessionId: "s1" },
      { kind: "message", sessionId: "s2", blockId: "x1" },
      { kind: "message", sessionId: "s1", blockId: "b2" },
      { kind: "message", sessionId: "s1", blockId: "b9" },
    ],
    truncated: false,
  }));
  expect(await storedSessionSearch("s1", "/work/app")("needle")).toEqual(["b9", "b2"]);
  expect(bridge.commands("session_search").map((c) => c.args)).toEqual([{ options: { query: "needle", searchOwner: "find:s1", cwd: "/work/app", includeArchived: true } }]);
});
