// The shared machine status poller, driven by fake timers, with the page's
// bridge answering "environment.describe" as a host would.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backoffSeconds, checkDescription, isWatched, machineStatus, SUPPORTED_PROVIDERS, watchMachineStatus } from "./status";

let describes: { machineId: string; params: unknown }[];
let healthy: boolean;
const good = { protocolVersion: 1, environmentId: "env", providers: ["codex", "claude"] };

beforeEach(() => {
  vi.useFakeTimers();
  describes = [];
  healthy = true;
  window.__ORVEX__ = {
    invoke: async (_name: string, args?: unknown) => {
      const a = args as { machineId: string; params: unknown };
      describes.push({ machineId: a.machineId, params: a.params });
      if (!healthy) throw new Error("connection refused");
      return good;
    },
    listen: () => () => undefined,
  };
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__ORVEX__;
});

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("host description", () => {
  it.each([
    ["a known set of providers", good, true],
    ["no providers", { ...good, providers: [] }, true],
    ["a provider outside the eleven", { ...good, providers: ["codex", "llama"] }, false],
    ["another protocol", { ...good, protocolVersion: 2 }, false],
    ["an empty environment", { ...good, environmentId: "" }, false],
    ["providers that are no list", { ...good, providers: "codex" }, false],
    ["no object", "ok", false],
  ])("%s", (_what, reply, accepted) => {
    if (accepted) expect(checkDescription(reply)).toEqual(reply);
    else expect(() => checkDescription(reply)).toThrow("This machine is running an incompatible Orvex Host");
  });

  it("every describe names the supported providers", async () => {
    const stop = watchMachineStatus("m-providers");
    await flush();
    expect(describes[0].params).toEqual({ supportedProviders: [...SUPPORTED_PROVIDERS] });
    stop();
  });
});

describe("status poller", () => {
  it.each([[0, 15], [1, 6], [2, 12], [3, 24], [4, 30]])("after %i failures the next round waits %i s", (failures, seconds) => {
    expect(backoffSeconds(failures, 15)).toBe(seconds);
  });

  it("is shared by its users and stops with the last one", async () => {
    const a = watchMachineStatus("m-shared");
    const b = watchMachineStatus("m-shared");
    await flush();
    expect(describes).toHaveLength(1);
    expect(machineStatus("m-shared")).toBe("connected");
    a();
    a();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(describes).toHaveLength(2);
    b();
    expect(isWatched("m-shared")).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(describes).toHaveLength(2);
  });

  it("backs off to 30 s after failures and returns to 15 s after a success", async () => {
    healthy = false;
    const seen: string[] = [];
    const onStatus = (e: Event) => seen.push((e as CustomEvent<{ status: string }>).detail.status);
    window.addEventListener("orvex:remote-machine-status", onStatus);
    const stop = watchMachineStatus("m-backoff");
    await flush();
    expect(machineStatus("m-backoff")).toBe("not-connected");
    const times: number[] = [];
    for (const wait of [6, 12, 24, 30, 30]) {
      await vi.advanceTimersByTimeAsync(wait * 1000 - 1);
      times.push(describes.length);
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(times).toEqual([1, 2, 3, 4, 5]);
    expect(describes).toHaveLength(6);
    healthy = true;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(machineStatus("m-backoff")).toBe("connected");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(describes).toHaveLength(8);
    expect(seen).toEqual(["not-connected", "connected"]);
    stop();
    window.removeEventListener("orvex:remote-machine-status", onStatus);
  });
});
