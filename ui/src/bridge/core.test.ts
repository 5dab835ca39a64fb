import { hasBridge, invoke } from "./core";

describe("bridge", () => {
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("reports a missing bridge instead of calling into nothing", () => {
    expect(hasBridge()).toBe(false);
    expect(() => invoke("home_dir")).toThrow("The Orvex bridge is not available in this page");
  });

  it("passes name and arguments through unchanged", async () => {
    const calls: unknown[] = [];
    window.__ORVEX__ = {
      invoke: async (name, args) => {
        calls.push([name, args]);
        return "ok";
      },
      listen: () => () => {},
    };
    await expect(invoke("home_dir", { a: 1 })).resolves.toBe("ok");
    expect(calls).toEqual([["home_dir", { a: 1 }]]);
  });
});
