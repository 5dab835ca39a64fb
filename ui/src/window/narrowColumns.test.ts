import { describe, expect, it } from "vitest";
import { CHAT_MIN_WIDTH, columnsForWidth, DEFAULT_COLUMN_WIDTHS, type ShownColumns } from "./narrowColumns";

const all: ShownColumns = { rail: "full", sidebar: true, sidePanel: true };

describe("the columns beside the chat in a narrow window", () => {
  it.each([
    // [window width, what the user has open, what is drawn]
    [1600, all, all],
    [1200, all, all],
    [1120, all, all],
    [1119, all, { rail: "full", sidebar: true, sidePanel: false }],
    [900, all, { rail: "full", sidebar: true, sidePanel: false }],
    [800, all, { rail: "compact", sidebar: true, sidePanel: false }],
    [720, all, { rail: "compact", sidebar: true, sidePanel: false }],
    [600, all, { rail: "compact", sidebar: false, sidePanel: false }],
    // Without a rail the session list has no drawer to close into, so it stays.
    [600, { rail: "none", sidebar: true, sidePanel: false }, { rail: "none", sidebar: true, sidePanel: false }],
    // What the user closed stays closed; what fits stays open.
    [900, { rail: "full", sidebar: false, sidePanel: true }, { rail: "full", sidebar: false, sidePanel: true }],
    [720, { rail: "compact", sidebar: true, sidePanel: true }, { rail: "compact", sidebar: true, sidePanel: false }],
  ] as const)("at %i px", (width, wanted, shown) => {
    expect(columnsForWidth(width, wanted, DEFAULT_COLUMN_WIDTHS)).toEqual(shown);
  });

  it("makes room for the Browser panel beside the chat too", () => {
    expect(columnsForWidth(1600, all, DEFAULT_COLUMN_WIDTHS, 520)).toEqual({ rail: "full", sidebar: true, sidePanel: false });
    expect(columnsForWidth(1200, all, DEFAULT_COLUMN_WIDTHS, 520)).toEqual({ rail: "compact", sidebar: true, sidePanel: false });
    expect(columnsForWidth(900, all, DEFAULT_COLUMN_WIDTHS, 520)).toEqual({ rail: "compact", sidebar: false, sidePanel: false });
  });

  it("leaves the chat its width wherever the columns can give it", () => {
    for (let width = 700; width <= 1600; width += 10) {
      const shown = columnsForWidth(width, all, DEFAULT_COLUMN_WIDTHS);
      const used = (shown.rail === "full" ? 200 : shown.rail === "compact" ? 48 : 0) + (shown.sidebar ? 260 : 0) + (shown.sidePanel ? 300 : 0);
      expect(width - used).toBeGreaterThanOrEqual(CHAT_MIN_WIDTH);
    }
  });
});
