import { describe, expect, it } from "vitest";
import { quoteProgramPath } from "./appCommand";

describe("the app command line", () => {
  it.each([
    ["/usr/bin/orvex", "/usr/bin/orvex"],
    ["/opt/it's here/orvex", "'/opt/it'\\''s here/orvex'"],
    ['C:\\Program Files\\Orvex "x"\\orvex.exe', '"C:\\Program Files\\Orvex x\\orvex.exe"'],
    ["orvex", "orvex"],
  ])("writes the program path %s as %s", (path, quoted) => {
    expect(quoteProgramPath(path)).toBe(quoted);
  });
});
