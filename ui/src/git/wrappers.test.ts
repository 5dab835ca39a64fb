import { afterEach, describe, expect, it } from "vitest";
import {
  gitCheckout,
  gitCommit,
  gitDiffFiles,
  gitDiffIndex,
  gitStash,
  notifyGitChanged,
  subscribeGitChanged,
  isCheckoutBlockedByChanges,
} from "./wrappers";
import { setGitInvoker } from "../harness/gitContext";

interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

// A core stand-in at the bridge boundary: it records each command and lets the test answer it.
function recordingCore() {
  const calls: Call[] = [];
  setGitInvoker((name, args) => new Promise((resolve, reject) => calls.push({ name, args, resolve, reject })));
  return calls;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => notifyGitChanged());

describe("git wrappers", () => {
  it("shares one read per folder while it is pending, and reads anew after the answer", async () => {
    const calls = recordingCore();
    const a = gitDiffFiles("/p");
    const b = gitDiffFiles("/p");
    gitDiffFiles("/q");
    expect(calls.map((c) => c.args.cwd)).toEqual(["/p", "/q"]);
    calls[0].resolve({ files: [] });
    expect(await a).toBe(await b);
    gitDiffFiles("/p");
    expect(calls).toHaveLength(3);
  });

  it("gives a reader a fresh read when the repository changed during its read", async () => {
    const calls = recordingCore();
    const read = gitDiffIndex("/p");
    notifyGitChanged();
    calls[0].resolve("stale");
    await flush();
    expect(calls).toHaveLength(2);
    calls[1].resolve("fresh");
    expect(await read).toBe("fresh");
  });

  it("keeps pending reads when only notifying, and tells listeners", async () => {
    const calls = recordingCore();
    let heard = 0;
    const off = subscribeGitChanged(() => heard++);
    const read = gitDiffIndex("/p");
    notifyGitChanged({ invalidatePending: false });
    gitDiffIndex("/p");
    calls[0].resolve("kept");
    expect(await read).toBe("kept");
    expect([calls.length, heard]).toEqual([1, 1]);
    off();
  });

  it("sends the argument keys the core decodes", () => {
    const calls = recordingCore();
    gitCheckout("/p", "main");
    gitCommit("/p", "msg");
    gitCommit("/p", "msg", true, ["a"]);
    gitStash("/p");
    expect(calls.map((c) => c.args)).toEqual([
      { cwd: "/p", name: "main", remote: null },
      { cwd: "/p", message: "msg", amend: false },
      { cwd: "/p", message: "msg", amend: true, paths: ["a"] },
      { cwd: "/p", message: null },
    ]);
  });

  it.each([
    ["error: Your local changes to the following files would be overwritten by checkout", true],
    ["Please commit your changes or stash them before you switch branches.", true],
    ["Please move or remove them before you switch branches.", true],
    ["fatal: invalid reference: nope", false],
  ])("sees a checkout blocked by changes in %j", (text, blocked) => {
    expect(isCheckoutBlockedByChanges(text)).toBe(blocked);
  });
});
