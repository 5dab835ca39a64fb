import { applyDrawOps, borderPoint, type Element } from "./drawer";

const ctx = { fontFamily: 5, now: 1000, random: () => 0.5 };
const byId = (elements: Element[], id: string) => elements.find((e) => e.id === id)!;

describe("agent drawing", () => {
  it("binds an arrow between two new boxes 8 px outside each border", () => {
    const result = applyDrawOps([], {
      add: [
        { type: "rectangle", id: "a", x: 0, y: 0, width: 100, height: 50, label: "A" },
        { type: "rectangle", id: "b", x: 300, y: 0, width: 100, height: 50 },
        { type: "arrow", from: "a", to: "b" },
      ],
    }, ctx);
    expect(result.summary).toBe("Drew 3");
    const arrow = byId(result.elements, "arrow");
    expect([arrow.x, arrow.y]).toEqual([108, 25]);
    expect(arrow.points).toEqual([[0, 0], [184, 0]]);
    expect(arrow.startBinding?.elementId).toBe("a");
    expect(arrow.endBinding?.elementId).toBe("b");
    expect(byId(result.elements, "a").boundElements?.map((b) => b.id)).toEqual(["a-label", "arrow"]);
    expect(byId(result.elements, "a-label").containerId).toBe("a");

    const again = applyDrawOps(result.elements, { add: [{ type: "ellipse", id: "a" }, { type: "arrow", from: "a", to: "b" }] }, ctx);
    expect(again.added).toEqual(["a-2", "arrow-2"]);
    // The second arrow joins the new "a-2" to the existing "b", so it is placed but not bound.
    expect(byId(again.elements, "arrow-2").startBinding).toBeNull();
  });

  it("finds border points of ellipses and diamonds", () => {
    expect(borderPoint({ type: "ellipse", x: 0, y: 0, width: 100, height: 100 }, { x: 50, y: 500 }, 0)).toEqual({ x: 50, y: 100 });
    const d = borderPoint({ type: "diamond", x: 0, y: 0, width: 100, height: 100 }, { x: 500, y: 500 }, 0);
    expect(d.x).toBeCloseTo(75);
    expect(d.y).toBeCloseTo(75);
  });

  it("removes, updates and clears, counting what it skipped", () => {
    const base = applyDrawOps([], { add: [{ type: "rectangle", id: "box", label: "old" }, { type: "text", id: "note", text: "n" }] }, ctx).elements;
    const changed = applyDrawOps(base, { update: [{ id: "box", x: 50, label: "new", strokeColor: "#e03131" }, { id: "nope" }], remove: ["note", "missing"] }, ctx);
    expect(changed.summary).toBe("Changed 1, removed 1, skipped 2");
    expect(byId(changed.elements, "box").x).toBe(50);
    expect(byId(changed.elements, "box-label").text).toBe("new");
    expect(byId(changed.elements, "box-label").strokeColor).toBe("#e03131");
    expect(byId(changed.elements, "note").isDeleted).toBe(true);
    expect(byId(base, "note").isDeleted).toBe(false);

    const cleared = applyDrawOps(base, { clear: true }, ctx);
    expect(cleared.summary).toBe("Removed 2");
    expect(cleared.elements.every((e) => e.isDeleted)).toBe(true);
    expect(applyDrawOps(base, { remove: ["missing"] }, ctx).summary).toBe("Nothing to change");
  });

  it("places a connector by coordinates, from a named shape, and skips one it cannot place", () => {
    const base = applyDrawOps([], { add: [{ type: "rectangle", id: "r", x: 0, y: 0, width: 100, height: 100 }] }, ctx).elements;
    const result = applyDrawOps(base, { add: [{ type: "line", from: "r", x: 0, y: 0, endX: 50, endY: 400 }, { type: "arrow", from: "r" }] }, ctx);
    const line = byId(result.elements, "line");
    expect([line.x, line.y]).toEqual([50, 108]);
    expect(result.summary).toBe("Drew 1, skipped 1");
  });
});
