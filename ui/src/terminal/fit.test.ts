import { gridFor, stretchStep } from "./fit";

describe("fitting the grid", () => {
  const cell = { width: 8, height: 17 };

  it.each([
    ["shell rounds down", 805, 400, "shell", { cols: 100, rows: 23 }],
    ["tui rounds up", 805, 400, "tui", { cols: 101, rows: 24 }],
    ["an exact fit stays exact in tui", 800, 408, "tui", { cols: 100, rows: 24 }],
    ["at least 2 columns and 1 row", 9, 9, "shell", { cols: 2, rows: 1 }],
  ] as const)("%s", (_name, width, height, mode, grid) => {
    expect(gridFor(width, height, cell, mode)).toEqual(grid);
  });

  it("spreads leftover width as letter spacing and stretches rows, dropping a row that cannot shrink", () => {
    const step = stretchStep({ width: 805, height: 400 }, { cols: 101, rows: 24 }, cell, { letterSpacing: 0, lineHeight: 1 });
    expect(step.letterSpacing).toBeCloseTo((805 - 808) / 101);
    expect([step.lineHeight, step.dropRows, step.done]).toEqual([1, 1, false]);
    const grown = stretchStep({ width: 800, height: 400 }, { cols: 100, rows: 23 }, cell, { letterSpacing: 0, lineHeight: 1 });
    expect(grown.lineHeight).toBeCloseTo(400 / 391);
    expect(stretchStep({ width: 800.2, height: 391.3 }, { cols: 100, rows: 23 }, cell, { letterSpacing: 0, lineHeight: 1 }).done).toBe(true);
  });
});
