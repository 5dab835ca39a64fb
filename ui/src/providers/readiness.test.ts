import { createReadinessCheck, type ReadinessWork } from "./readiness";

function work() {
  const calls: string[] = [];
  let release!: () => void;
  const gate = () => new Promise<void>((r) => (release = r));
  const w: ReadinessWork & { calls: string[]; release: () => void } = {
    calls,
    release: () => release(),
    availability: (force) => {
      calls.push(`availability:${force}`);
      return gate();
    },
    catalogs: async () => undefined,
    now: () => 1000,
  };
  return w;
}

describe("provider readiness", () => {
  it("runs two requests at once as one check, and a forced one again after it", async () => {
    const w = work();
    const check = createReadinessCheck(w);
    const a = check.checkProviders();
    const b = check.checkProviders();
    expect(a).toBe(b);
    await new Promise((r) => setTimeout(r, 0));
    expect(check.readiness().phase).toBe("checking");
    const forced = check.checkProviders({ force: true });
    w.release();
    await a;
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    w.release();
    await forced;
    expect(w.calls).toEqual(["availability:false", "availability:true"]);
    expect(check.readiness()).toEqual({ phase: "ready", failed: [], completedAt: 1000 });
  });

  it("reports an error when a probe fails", async () => {
    const check = createReadinessCheck({ availability: () => Promise.reject(new Error("x")), catalogs: async () => undefined, now: () => 5 });
    await check.checkProviders();
    expect(check.readiness().phase).toBe("error");
  });
});
