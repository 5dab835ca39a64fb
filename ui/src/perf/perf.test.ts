import { invokeRaw } from "../bridge/core";
import {
  hoverDebugLog,
  hoverEvents,
  isPerformanceOverlayOpen,
  liveRecordingForTests,
  perfLogPaths,
  recorderStatus,
  recorderStatusText,
  sampleFrames,
  startRecording,
  stopRecording,
  takeSample,
  togglePerformanceOverlay,
  PERF_OVERLAY_KEY,
} from "./probe";
import { buildPerfReport, cell, MAX_SAMPLES, perfLogName, pingSummary, type Recording } from "./report";

// A page bridge standing in for the core; `write` decides each file write.
function bridge(write: (path: string) => unknown = () => null, home = "/home/ada/") {
  const writes: Array<{ path: string; content: string }> = [];
  window.__ORVEX__ = {
    invoke: async (name, args) => {
      if (name === "home_dir") return home;
      if (name === "write_text_file") {
        const a = args as { path: string; content: string };
        const answer = write(a.path);
        if (answer instanceof Error) throw answer.message;
        writes.push(a);
        return null;
      }
      if (name === "slow_one") return new Promise((r) => setTimeout(() => r(null), 5));
      if (name === "broken") throw "no";
      return null;
    },
    listen: () => () => {},
  };
  return writes;
}

const empty = (): Recording => ({
  startedAt: new Date(2025, 2, 4, 9, 5, 7),
  endedAt: new Date(2025, 2, 4, 9, 5, 9),
  window: { width: 800, height: 600, ratio: 1 },
  userAgent: "UA",
  inDesktopApp: true,
  samples: [],
  longTasks: [],
  calls: [],
  pings: [],
  hovers: [],
  maxInFlight: 0,
});

afterEach(async () => {
  await stopRecording();
  delete window.__ORVEX__;
  localStorage.clear();
});

describe("performance log", () => {
  it("names, escapes and summarises", () => {
    expect(perfLogName(new Date(2025, 2, 4, 9, 5, 7))).toBe("orvex-perf-20250304-090507.md");
    expect(cell("a|b  \n c")).toBe("a\\|b c");
    expect(pingSummary("Main thread ping", [3, undefined, 1, 9])).toBe("- Main thread ping: median 3ms, worst 9ms (3 pings)");
    expect(pingSummary("Database lock ping", [undefined])).toBe("- Database lock ping: no replies");
    expect(sampleFrames([])).toEqual({ fps: 0, worstMs: 0, stutters: 0 });
    expect(sampleFrames([16, 16, 60])).toEqual({ fps: 33, worstMs: 60, stutters: 1 });
    const cases: Array<[string, [string, string]]> = [
      ["/home/ada/", ["/home/ada/Downloads/orvex-perf-20250304-090507.md", "/home/ada/orvex-perf-20250304-090507.md"]],
      ["C:\\Users\\ada", ["C:\\Users\\ada\\Downloads\\orvex-perf-20250304-090507.md", "C:\\Users\\ada\\orvex-perf-20250304-090507.md"]],
    ];
    for (const [home, want] of cases) expect(perfLogPaths(home, new Date(2025, 2, 4, 9, 5, 7))).toEqual(want);
  });

  it("writes every section, with the backend calls and escaped cells", () => {
    const r = empty();
    r.samples.push({ t: 1, fps: 60, worstMs: 20, stutters: 0, longTasks: 0, longestTaskMs: 0, location: "Sidebar › Chats|List", glides: 1, snaps: 0, hides: 0 });
    r.calls.push({ t: 0.5, command: "list_sessions", ms: 300, failed: true, inFlight: 1, others: ["git_status (12ms)"] });
    r.pings.push({ t: 1, mainMs: 2, poolMs: 3, inFlight: 0 });
    r.hovers.push({ kind: "glide", surface: "Chats", item: "“Fix bug”", ownFill: true, at: 0, t: 0.4 });
    const text = buildPerfReport(r);
    for (const line of [
      "# Orvex performance log",
      "## Summary by area",
      "## Timeline (1 sample per second)",
      "## Backend calls",
      "- 1 calls, 1 took 250ms or more; at most 0 waiting at once.",
      "- Main thread ping: median 2ms, worst 2ms (1 pings)",
      "- Database lock ping: no replies",
      "## Items with their own background under the highlight",
      "- Chats: 1 hovers",
      "| 0.5 | list_sessions (failed) | 300ms | 1 | git_status (12ms) |",
      "- 0.4s glide [Chats] “Fix bug” · own fill",
    ])
      expect(text.split("\n"), line).toContain(line);
    expect(text).toContain("Sidebar › Chats\\|List");
    expect(text.endsWith("\n")).toBe(true);
    expect(buildPerfReport({ ...empty(), inDesktopApp: false })).toContain("- Not recorded: this page is not running in the desktop app.");
  });
});

describe("recorder", () => {
  it("times calls but never pings, keeps at most 3,600 samples and saves to Downloads", async () => {
    const writes = bridge();
    startRecording();
    await Promise.all([invokeRaw("slow_one"), invokeRaw("perf_ping_main"), invokeRaw("broken").catch(() => {})]);
    const live = liveRecordingForTests()!;
    for (let i = 0; i < MAX_SAMPLES + 5; i++) takeSample(live, performance.now());
    expect(live.samples).toHaveLength(MAX_SAMPLES);
    expect(live.calls.map((c) => [c.command, c.failed]).sort()).toEqual([["broken", true], ["slow_one", false]]);
    const path = await stopRecording();
    expect(path).toMatch(/^\/home\/ada\/Downloads\/orvex-perf-\d{8}-\d{6}\.md$/);
    expect(writes[0].content.startsWith("# Orvex performance log\n")).toBe(true);
    expect(recorderStatus()).toEqual({ state: "saved", path });
  });

  it("falls back to the home folder, then says why it could not save", async () => {
    const writes = bridge((p) => (p.includes("/Downloads/") ? new Error("no Downloads") : null));
    startRecording();
    expect(await stopRecording()).toMatch(/^\/home\/ada\/orvex-perf-/);
    expect(writes).toHaveLength(1);
    bridge(() => new Error("disk full"));
    startRecording();
    expect(await stopRecording()).toBeNull();
    expect(recorderStatusText(recorderStatus())).toBe("Could not save the log: disk full");
  });

  it("toggles the overlay, logs hovers only while needed and saves when closed mid-recording", async () => {
    const writes = bridge();
    hoverDebugLog({ kind: "snap", surface: "Menu", item: "“Open”", ownFill: false });
    expect(hoverEvents()).toHaveLength(0);
    await togglePerformanceOverlay();
    expect(isPerformanceOverlayOpen()).toBe(true);
    expect(localStorage.getItem(PERF_OVERLAY_KEY)).toBe("true");
    hoverDebugLog({ kind: "snap", surface: "Menu", item: "“Open”", ownFill: false });
    expect(hoverEvents()).toHaveLength(1);
    startRecording();
    await togglePerformanceOverlay();
    expect(writes).toHaveLength(1);
    expect(localStorage.getItem(PERF_OVERLAY_KEY)).toBe("false");
    expect(hoverEvents()).toHaveLength(0);
  });
});

describe("hover labels", () => {
  it("names the surface, the item and an item's own fill", async () => {
    const { hoverItemLabel, hoverOwnFill, hoverSurfaceLabel } = await import("./hoverLabels");
    document.body.innerHTML = `<nav aria-label="Chats"><ul id="list"><li id="a">  Fix   the bug  </li><li id="b" class="row tight x"></li><li id="c" style="background: rgb(10, 10, 10)">x</li><li id="d" aria-selected="true" style="background: red">y</li></ul></nav><ol id="bare"></ol>`;
    const $ = (id: string) => document.getElementById(id)!;
    expect(hoverSurfaceLabel($("list"))).toBe("Chats");
    expect(hoverSurfaceLabel($("bare"))).toBe("ol");
    expect(hoverItemLabel($("a"))).toBe("“Fix the bug”");
    expect(hoverItemLabel($("b"))).toBe("li.row.tight");
    expect(hoverItemLabel(null)).toBe("nothing");
    const long = document.createElement("li");
    long.textContent = "x".repeat(45);
    expect(hoverItemLabel(long)).toBe(`“${"x".repeat(40)}…”`);
    expect([hoverOwnFill($("a")), hoverOwnFill($("c")), hoverOwnFill($("d"))]).toEqual([false, true, false]);
  });
});
