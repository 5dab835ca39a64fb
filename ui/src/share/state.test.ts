import { describe, expect, it } from "vitest";
import { savePastedFiles, takeDrop } from "./state";

describe("staging files in the Share panel", () => {
  it("a pasted file over 20 MiB is refused before anything is saved", async () => {
    const big = new File([new Uint8Array(25_000_000)], "holiday.mov");
    await expect(savePastedFiles([big])).rejects.toThrow("holiday.mov is too big to paste. Use Files… instead.");
    const unnamed = new File([new Uint8Array(21 * 1024 * 1024)], "");
    await expect(savePastedFiles([unnamed])).rejects.toThrow("That file is too big to paste. Use Files… instead.");
  });

  it("two drops within 250 ms stage only the first", () => {
    expect(takeDrop(10_000)).toBe(true);
    expect(takeDrop(10_249)).toBe(false);
    expect(takeDrop(10_251)).toBe(true);
  });
});
