import {
  forgetTerminal,
  isTerminalRequested,
  isTerminalSpawned,
  recordTerminalExit,
  removedTerminalIds,
  requestTerminalStart,
  restartTerminal,
  spawnTerminalOnce,
  subscribeTerminalLifecycle,
  terminalExitCode,
  terminalStartError,
} from "./lifecycle";

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let n = 0;
const freshId = () => `term-${++n}`;

describe("terminal lifecycle", () => {
  it("spawns once per window lifetime", async () => {
    const id = freshId();
    const spawn = vi.fn(() => Promise.resolve());
    const first = spawnTerminalOnce(id, spawn);
    expect(spawnTerminalOnce(id, spawn)).toBe(first);
    await first;
    expect([isTerminalRequested(id), isTerminalSpawned(id)]).toEqual([true, true]);
    await spawnTerminalOnce(id, spawn);
    recordTerminalExit(id, 1);
    await spawnTerminalOnce(id, spawn);
    expect(spawn).toHaveBeenCalledTimes(1);
    expect(terminalExitCode(id)).toBe(1);
  });

  it("keeps a failed start until it is restarted", async () => {
    const id = freshId();
    await expect(spawnTerminalOnce(id, () => Promise.reject(new Error("no shell")))).rejects.toThrow("no shell");
    expect(terminalStartError(id)).toBe("no shell");
    const spawn = vi.fn(() => Promise.resolve());
    await expect(spawnTerminalOnce(id, spawn)).rejects.toThrow("no shell");
    expect(spawn).not.toHaveBeenCalled();
    await restartTerminal(id, spawn);
    expect([terminalStartError(id), isTerminalSpawned(id), spawn.mock.calls.length]).toEqual([undefined, true, 1]);
  });

  it("records a spawn function that throws at once", async () => {
    const id = freshId();
    await expect(
      spawnTerminalOnce(id, () => {
        throw new Error("bad size");
      }),
    ).rejects.toThrow("bad size");
    expect(terminalStartError(id)).toBe("bad size");
  });

  it.each(["resolves", "rejects"])("discards a spawn that %s after the terminal was forgotten", async (outcome) => {
    const id = freshId();
    const gate = deferred();
    const started = spawnTerminalOnce(id, () => gate.promise).catch(() => undefined);
    forgetTerminal(id);
    if (outcome === "resolves") gate.resolve();
    else gate.reject(new Error("late failure"));
    await started;
    expect([isTerminalRequested(id), isTerminalSpawned(id), terminalStartError(id)]).toEqual([false, false, undefined]);
  });

  it("restarts an exited terminal, clearing its exit", async () => {
    const id = freshId();
    await spawnTerminalOnce(id, () => Promise.resolve());
    recordTerminalExit(id, null);
    expect(terminalExitCode(id)).toBeNull();
    const gate = deferred();
    const restarted = restartTerminal(id, () => gate.promise);
    expect([terminalExitCode(id), isTerminalSpawned(id)]).toEqual([undefined, false]);
    gate.resolve();
    await restarted;
    expect(isTerminalSpawned(id)).toBe(true);
  });

  it("tells listeners of requests, spawns and exits, and ignores an empty id", async () => {
    const id = freshId();
    const heard = vi.fn();
    const stop = subscribeTerminalLifecycle(heard);
    requestTerminalStart("");
    expect(heard).not.toHaveBeenCalled();
    requestTerminalStart(id);
    requestTerminalStart(id);
    expect(heard).toHaveBeenCalledTimes(1);
    await spawnTerminalOnce(id, () => Promise.resolve());
    expect(heard).toHaveBeenCalledTimes(3);
    stop();
    recordTerminalExit(id, 0);
    expect(heard).toHaveBeenCalledTimes(3);
  });
});

describe("removedTerminalIds", () => {
  const tab = (...panes: string[][]) => ({
    terminalPanes: panes.map((ids) => ({ files: ids.map((id) => ({ id, terminal: true })) })),
  });

  it.each([
    [[tab(["a", "b"], ["c"])], [tab(["b"])], ["a", "c"]],
    [[tab(["a"]), tab(["a", "b"])], [], ["a", "b"]],
    [[tab(["a"])], [tab(), tab(["a"])], []],
    [[{}], [{}], []],
  ])("%j → %j", (previous, next, removed) => {
    expect(removedTerminalIds(previous, next)).toEqual(removed);
  });

  it("counts only terminal entries", () => {
    expect(removedTerminalIds([{ terminalPanes: [{ files: [{ id: "f" }] }] }], [])).toEqual([]);
  });
});
