import { describe, expect, it } from "vitest";
import { createParkedViewCache, measureView } from "./parkedViews";

const small = { nodes: 100, bytes: 1_000 };

describe("the parked-view cache", () => {
  it.each([
    ["a fifth hidden view", [small, small, small, small, small], ["b", "c", "d", "e"]],
    ["views past the node budget", [{ nodes: 30_000, bytes: 0 }, { nodes: 15_000, bytes: 0 }, { nodes: 10_000, bytes: 0 }], ["b", "c"]],
    ["views past 8 MiB of data", [{ nodes: 1, bytes: 5 * 1024 * 1024 }, { nodes: 1, bytes: 4 * 1024 * 1024 }], ["b"]],
    ["one view larger than the budget alone", [{ nodes: 60_000, bytes: 0 }, small], ["b"]],
  ])("drops the view parked longest ago for %s", (_what, sizes, kept) => {
    const cache = createParkedViewCache();
    const ids = ["a", "b", "c", "d", "e"].slice(0, sizes.length);
    ids.forEach((id, i) => cache.park(id, sizes[i]));
    expect(cache.kept()).toEqual(kept);
    expect(ids.filter((id) => !cache.alive(id))).toEqual(ids.filter((id) => !kept.includes(id)));
  });

  it("never drops a shown view, builds a dropped one again when shown, and parks it afresh", () => {
    const cache = createParkedViewCache();
    let heard = 0;
    cache.subscribe(() => heard++);
    cache.show("shown");
    for (const id of ["a", "b", "c", "d", "e"]) cache.park(id, small);
    expect([cache.alive("shown"), cache.alive("a"), heard]).toEqual([true, false, 1]);
    cache.show("a");
    expect([cache.alive("a"), heard]).toEqual([true, 2]);
    // Shown again, then parked: now the newest, so the next oldest goes.
    cache.park("a", small);
    expect(cache.kept()).toEqual(["c", "d", "e", "a"]);
    expect(cache.alive("b")).toBe(false);
    // A closed pane leaves the cache.
    cache.forget("c");
    expect(cache.kept()).toEqual(["d", "e", "a"]);
  });

  it("keeps to 10,000 nodes while the pressure switch is on, trimming at once and telling its listeners", () => {
    const cache = createParkedViewCache();
    const heard: number[] = [];
    cache.subscribe(() => heard.push(cache.nodeBudget()));
    for (const id of ["a", "b", "c"]) cache.park(id, { nodes: 4_000, bytes: 0 });
    expect(heard).toEqual([]);
    cache.setPressure(true);
    expect([cache.nodeBudget(), cache.kept()]).toEqual([10_000, ["b", "c"]]);
    cache.setPressure(true);
    cache.park("d", { nodes: 4_000, bytes: 0 });
    expect(cache.kept()).toEqual(["c", "d"]);
    cache.setPressure(false);
    expect([cache.nodeBudget(), cache.kept()]).toEqual([50_000, ["c", "d"]]);
    expect(heard).toEqual([10_000, 10_000, 50_000]);
    // Dropped views stay dropped until they are shown.
    expect(["a", "b"].map(cache.alive)).toEqual([false, false]);
  });

  it("measures a view's elements and its text and inline media as two bytes a character", () => {
    const root = document.createElement("div");
    root.innerHTML = `<p>hello</p><img src="data:image/png;base64,AAAA"><span><b>x</b></span>`;
    expect(measureView(root)).toEqual({ nodes: 4, bytes: 2 * ("hellox".length + "data:image/png;base64,AAAA".length) });
  });
});
