import {
  boundsToRemember,
  createZenWindowController,
  validZenBounds,
  validZenRestore,
  validZenWiden,
  ZEN_BOUNDS_KEY,
  ZEN_LEAVE_LABEL,
  ZEN_PINNED_KEY,
  zenRestoreKey,
  zenWidenKey,
} from "./windowController";

type Answer = (args: Record<string, unknown>) => unknown;

// A page bridge standing in for the core's window commands.
function bridge(answers: Record<string, Answer>) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  window.__ORVEX__ = {
    invoke: async (name, args) => {
      calls.push([name, args as Record<string, unknown>]);
      const answer = answers[name];
      return answer ? answer(args as Record<string, unknown>) : null;
    },
    listen: () => () => {},
  };
  return calls;
}

function reducedMotion(on: boolean) {
  window.matchMedia = ((q: string) => ({ matches: on && q.includes("reduce"), media: q, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
}

const restore = { bounds: { x: 10, y: 20, width: 1000, height: 700 }, maximized: false };
const panel = { x: 1440, y: 0, width: 480, height: 1040 };

function host() {
  const root = document.createElement("div");
  const views: boolean[] = [];
  return { root, views, host: { showZen: (on: boolean) => views.push(on), fadeRoot: () => root } };
}

beforeEach(() => {
  localStorage.clear();
  reducedMotion(true);
});
afterEach(() => delete window.__ORVEX__);

describe("zen window records", () => {
  it("reads only valid stored values", () => {
    const bounds: Array<[unknown, boolean]> = [
      [{ x: 1, y: -2, width: 3, height: 4 }, true],
      [{ x: 1, y: 2, width: 0, height: 4 }, false],
      [{ x: 1.5, y: 2, width: 3, height: 4 }, false],
      [{ x: "1", y: 2, width: 3, height: 4 }, false],
      [[1, 2, 3, 4], false],
      [null, false],
    ];
    for (const [v, ok] of bounds) expect(validZenBounds(v) !== null, JSON.stringify(v)).toBe(ok);
    expect(validZenRestore({ bounds: panel, maximized: "yes" })).toBeNull();
    expect(validZenRestore({ bounds: panel, maximized: true })).toEqual({ bounds: panel, maximized: true });
    const widens: Array<[unknown, boolean]> = [[{ before: 480, after: 720 }, true], [{ before: 720, after: 720 }, false], [{ before: 0, after: 5 }, false], ["x", false]];
    for (const [v, ok] of widens) expect(validZenWiden(v) !== null, JSON.stringify(v)).toBe(ok);
  });

  it("remembers the un-widened panel only while it is still as widened", () => {
    const widen = { before: 480, after: 720 };
    const cases: Array<[number, number | null]> = [[720, 480], [722, 480], [718, 480], [723, null], [600, null]];
    for (const [width, want] of cases) {
      const left = { x: 1200, y: 0, width, height: 1040 };
      const out = boundsToRemember(left, widen);
      if (want === null) expect(out, String(width)).toBe(left);
      else expect(out, String(width)).toEqual({ x: 1200 + width - 480, y: 0, width: 480, height: 1040 });
    }
    expect(ZEN_LEAVE_LABEL).toBe("Leave Zen mode (Ctrl+Alt+Z)");
  });
});

describe("zen window controller", () => {
  it("enters with the remembered bounds, pins, widens for two chats and leaves back", async () => {
    localStorage.setItem(ZEN_BOUNDS_KEY, JSON.stringify(panel));
    localStorage.setItem(ZEN_PINNED_KEY, "1");
    const calls = bridge({
      zen_window_enter: () => restore,
      zen_window_widen: () => ({ before: 480, after: 720 }),
      zen_window_exit: () => ({ x: 1200, y: 0, width: 721, height: 1040 }),
    });
    const { views, host: h } = host();
    const zen = createZenWindowController(h, "w2");
    await zen.toggle();
    expect(zen.state().on).toBe(true);
    expect(JSON.parse(localStorage.getItem(zenRestoreKey("w2"))!)).toEqual(restore);
    await zen.setWantsWidth(true);
    await zen.leave();
    expect(calls.map(([n, a]) => [n, a])).toEqual([
      ["zen_window_enter", { remembered: panel, smooth: false }],
      ["zen_window_pin", { on: true }],
      ["zen_window_widen", { minWidth: 720, smooth: false }],
      ["zen_window_exit", { restore, smooth: false }],
    ]);
    expect(JSON.parse(localStorage.getItem(ZEN_BOUNDS_KEY)!)).toEqual({ x: 1441, y: 0, width: 480, height: 1040 });
    expect(localStorage.getItem(zenRestoreKey("w2"))).toBeNull();
    expect(localStorage.getItem(zenWidenKey("w2"))).toBeNull();
    expect(views).toEqual([true, false]);
    expect(zen.state()).toMatchObject({ on: false, busy: false, wantsWidth: false, widen: null });
  });

  it("switches back and logs when entering fails; invalid stored bounds count as absent", async () => {
    localStorage.setItem(ZEN_BOUNDS_KEY, '{"x":1,"y":2,"width":0,"height":3}');
    const calls = bridge({
      zen_window_enter: () => {
        throw "No screen found for the window.";
      },
    });
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { views, host: h } = host();
    const zen = createZenWindowController(h);
    await zen.enter();
    expect(calls[0]).toEqual(["zen_window_enter", { remembered: null, smooth: false }]);
    expect(errors).toHaveBeenCalledWith("Could not enter Zen mode:", "No screen found for the window.");
    expect(views).toEqual([true, false]);
    expect(zen.state().on).toBe(false);
    errors.mockRestore();
  });

  it("narrows when the wish goes, and keeps on top on request", async () => {
    const calls = bridge({ zen_window_enter: () => restore, zen_window_widen: () => ({ before: 480, after: 720 }), zen_window_narrow: () => true });
    const zen = createZenWindowController(host().host, "main");
    await zen.enter();
    await zen.setWantsWidth(true);
    await zen.setWantsWidth(false);
    await zen.togglePin();
    await zen.leave();
    const names = calls.map(([n]) => n);
    expect(names).toEqual(["zen_window_enter", "zen_window_widen", "zen_window_narrow", "zen_window_pin", "zen_window_exit"]);
    expect(calls[2][1]).toEqual({ widen: { before: 480, after: 720 }, smooth: false });
    expect(calls[3][1]).toEqual({ on: true });
    expect(localStorage.getItem(ZEN_PINNED_KEY)).toBe("1");
  });

  it("fades around the move unless reduced motion is preferred", async () => {
    reducedMotion(false);
    const seen: Array<string | null> = [];
    const { root, host: h } = host();
    bridge({
      zen_window_enter: (args) => {
        seen.push(root.getAttribute("data-zen-fade"), String(args.smooth));
        return restore;
      },
    });
    await createZenWindowController(h).enter();
    expect(seen).toEqual(["out", "true"]);
    expect(root.getAttribute("data-zen-fade")).toBe("in");
  });

  it("puts a window reloaded in zen mode back at once", async () => {
    localStorage.setItem(zenRestoreKey("main"), JSON.stringify(restore));
    localStorage.setItem(zenWidenKey("main"), JSON.stringify({ before: 480, after: 720 }));
    const calls = bridge({ zen_window_exit: () => ({ x: 1200, y: 0, width: 720, height: 1040 }) });
    const zen = createZenWindowController(host().host);
    await zen.restoreAfterReload();
    expect(calls).toEqual([["zen_window_exit", { restore, smooth: false }]]);
    expect(JSON.parse(localStorage.getItem(ZEN_BOUNDS_KEY)!)).toEqual({ x: 1440, y: 0, width: 480, height: 1040 });
    expect(localStorage.getItem(zenRestoreKey("main"))).toBeNull();
    expect(zen.state().on).toBe(false);
  });
});
