import { OutputPump } from "./flow";

// An emulator stand-in that parses when told to, in order.
function emulator() {
  const parsed: string[] = [];
  const queue: Array<[string, () => void]> = [];
  const write = (data: string | Uint8Array, done: () => void) => queue.push([typeof data === "string" ? data : new TextDecoder().decode(data), done]);
  const parse = (count = Infinity) => {
    for (let i = 0; i < count && queue.length > 0; i++) {
      const [data, done] = queue.shift()!;
      if (data) parsed.push(data);
      done();
    }
  };
  return { parsed, queue, write, parse };
}

describe("output flow control", () => {
  it("keeps a bounded amount in the emulator and the rest in order", () => {
    const e = emulator();
    const pump = new OutputPump(e.write, { inFlight: 4 });
    for (const part of ["ab", "cd", "ef", "gh"]) pump.put(part);
    expect(e.queue.map(([data]) => data)).toEqual(["ab", "cd"]);
    e.parse();
    expect(e.parsed.join("")).toBe("abcdefgh");
  });

  it("drops nothing however far the emulator falls behind", () => {
    const e = emulator();
    const pump = new OutputPump(e.write, { inFlight: 1 });
    const parts = Array.from({ length: 5000 }, (_, i) => `${i};`);
    for (const part of parts) pump.put(part);
    e.parse();
    expect(e.parsed.join("")).toBe(parts.join(""));
  });

  it("tells each put when it was parsed, in order, and counts cleared output as parsed", () => {
    const e = emulator();
    const pump = new OutputPump(e.write, { inFlight: 2 });
    const done: string[] = [];
    for (const part of ["ab", "cd", "ef"]) pump.put(part, () => done.push(part));
    pump.put("", () => done.push("empty"));
    expect(done).toEqual(["empty"]);
    e.parse(1);
    expect(done).toEqual(["empty", "ab"]);
    pump.clear();
    expect(done).toEqual(["empty", "ab", "ef"]);
    e.parse();
    expect(done).toEqual(["empty", "ab", "ef", "cd"]);
  });

  it("resolves a drain only after held output was parsed", async () => {
    const e = emulator();
    const pump = new OutputPump(e.write, { inFlight: 2 });
    pump.put("ab");
    pump.put("cd");
    let drained = false;
    const done = pump.drained().then(() => (drained = true));
    e.parse(1);
    await Promise.resolve();
    expect(drained).toBe(false);
    e.parse();
    await done;
    expect(e.parsed.join("")).toBe("abcd");
  });
});
