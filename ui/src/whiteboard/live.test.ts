// A Whiteboard call made while no view is open: it opens the Whiteboard and
// waits 20 seconds for the view, then fails without drawing.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { onLiveWhiteboard, registerWhiteboardHandler, WHITEBOARD_WAIT_MS, type WhiteboardLiveHandler } from "./live";

const LATE = "The Whiteboard didn't open in time, so nothing was drawn. Try again.";
let ends: (() => void)[] = [];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const end of ends.splice(0)) end();
  vi.useRealTimers();
});

function view() {
  const drawn: string[] = [];
  const handler: WhiteboardLiveHandler = {
    draw: async (r) => (drawn.push(String(r.sheetId)), { added: 1 } as never),
    read: async () => ({}) as never,
  };
  return { drawn, register: () => ends.push(registerWhiteboardHandler(handler)) };
}

it("draws on a view that opens before the 20 seconds are up, opening the Whiteboard once", async () => {
  const v = view();
  const open = vi.fn();
  const call = onLiveWhiteboard(open, (h) => h.draw({ sheetId: "s1" } as never), LATE);
  expect(open).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(WHITEBOARD_WAIT_MS - 1);
  v.register();
  await expect(call).resolves.toEqual({ added: 1 });
  expect(v.drawn).toEqual(["s1"]);
});

it("fails with the late message at 20 seconds and never draws on a view that opens afterwards", async () => {
  const v = view();
  const open = vi.fn();
  const call = onLiveWhiteboard(open, (h) => h.draw({ sheetId: "s1" } as never), LATE);
  const failed = expect(call).rejects.toThrow(LATE);
  await vi.advanceTimersByTimeAsync(WHITEBOARD_WAIT_MS);
  await failed;
  v.register();
  await vi.runAllTimersAsync();
  expect(v.drawn).toEqual([]);
});

it("runs at once on an open view without opening it again", async () => {
  const v = view();
  v.register();
  const open = vi.fn();
  await expect(onLiveWhiteboard(open, (h) => h.draw({ sheetId: "s2" } as never), LATE)).resolves.toEqual({ added: 1 });
  expect(open).not.toHaveBeenCalled();
  expect(v.drawn).toEqual(["s2"]);
});
