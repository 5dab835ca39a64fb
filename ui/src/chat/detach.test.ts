import { describe, expect, it } from "vitest";
import { detachedNodeCount, holdTranscriptDetach, TurnDetacher } from "./detach";

function rect(top: number, height: number): DOMRect {
  return { top, bottom: top + height, height, left: 0, right: 100, width: 100, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
}

/** A scroller showing 0..600 and rows 500 px high laid out one after another. */
function setup(count: number) {
  const scroller = document.createElement("div");
  Object.defineProperty(scroller, "clientHeight", { value: 600 });
  Object.defineProperty(scroller, "clientWidth", { value: 400 });
  scroller.getBoundingClientRect = () => rect(0, 600);
  document.body.appendChild(scroller);
  const d = new TurnDetacher(() => scroller);
  const rows = Array.from({ length: count }, (_, i) => {
    const row = document.createElement("div");
    row.getBoundingClientRect = () => rect(-(count - 1 - i) * 500, 500);
    const holder = document.createElement("div");
    holder.innerHTML = "<p><b>x</b></p>";
    scroller.appendChild(row);
    d.register(`t${i}`, row, holder);
    return { row, holder };
  });
  return { d, rows };
}

describe("TurnDetacher", () => {
  it("detaches rows more than a screen (at least 800 px) away, keeping their height, and brings them back", () => {
    const { d, rows } = setup(6);
    d.liveId = "t5";
    d.measure();
    // Row i's bottom lies at -(5 - i) * 500 + 500: rows 0..2 end above -800.
    expect(rows.map((r) => r.row.hasAttribute("data-history-height"))).toEqual([true, true, true, false, false, false]);
    expect(rows[0].row.style.height).toBe("500px");
    expect(rows[0].holder.parentNode).toBeNull();
    expect(detachedNodeCount()).toBe(9);
    // A changed row returns at once.
    d.markChanged("t1");
    expect(rows[1].holder.parentNode).toBe(rows[1].row);
    // A hold restores everything until released.
    const release = holdTranscriptDetach();
    expect(rows.every((r) => r.holder.parentNode === r.row && !r.row.hasAttribute("data-history-height"))).toBe(true);
    d.measure();
    expect(rows[0].holder.parentNode).toBe(rows[0].row);
    release();
    d.measure();
    expect(rows[0].holder.parentNode).toBeNull();
    d.suspended = true;
    d.measure();
    expect(rows[0].holder.parentNode).toBe(rows[0].row);
    d.dispose();
  });
});
