import { convertFileSrc, hasBridge, invoke } from "./core";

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
    await expect(invoke("tasks_get", { id: "t1" })).resolves.toBe("ok");
    expect(calls).toEqual([["tasks_get", { id: "t1" }]]);
  });
});

describe("command types", () => {
  it("refuse misspelt names and keys and wrong value types at build time", () => {
    // Never called: the type check is the test (tsc fails if an error vanishes).
    const unchecked = () => {
      // @ts-expect-error no such command
      void invoke("home_dirs");
      // @ts-expect-error a renamed key
      void invoke("pty_kill", { ID: "t1" });
      // @ts-expect-error a required key left out
      void invoke("pty_resize", { id: "t1", cols: 80 });
      // @ts-expect-error a number where a string is due
      void invoke("pty_kill", { id: 5 });
      void invoke("pty_resize", { id: "t1", cols: 80, rows: 24 });
      void invoke("harness_resolve_claude", { overridePath: null });
      void invoke("harness_kill_all");
      void invoke<string>("plugin:app|version", {});
    };
    expect(typeof unchecked).toBe("function");
  });

  it("turns a file path into its asset address, encoded whole", () => {
    expect(convertFileSrc("/home/u/a b/#1.png")).toBe("asset://localhost/%2Fhome%2Fu%2Fa%20b%2F%231.png");
  });
});
