import { colourQueryAnswer, parseColour, terminalTheme } from "./colours";

describe("colour queries", () => {
  it.each([
    [11, "?", { r: 0x1d, g: 0x24, b: 0x28 }, "\x1b]11;rgb:1d1d/2424/2828\x1b\\"],
    [10, "?;extra", { r: 255, g: 0, b: 10 }, "\x1b]10;rgb:ffff/0000/0a0a\x1b\\"],
    [12, "rgb:0000/0000/0000", { r: 1, g: 2, b: 3 }, null],
    [11, "", { r: 1, g: 2, b: 3 }, null],
  ])("OSC %d %j", (osc, payload, colour, answer) => {
    expect(colourQueryAnswer(osc, payload, colour)).toBe(answer);
  });

  it.each([
    ["#abc", { r: 0xaa, g: 0xbb, b: 0xcc }],
    ["#1d2428", { r: 0x1d, g: 0x24, b: 0x28 }],
    ["#1d242880", { r: 0x1d, g: 0x24, b: 0x28 }],
    ["rgb(232, 238, 242)", { r: 232, g: 238, b: 242 }],
    ["rgba(1, 2, 3, 0.5)", { r: 1, g: 2, b: 3 }],
    ["color(srgb 1 0.5 0)", { r: 255, g: 128, b: 0 }],
    ["hsl(240 0% 9%)", null],
  ])("reads %j", (text, rgb) => {
    expect(parseColour(text)).toEqual(rgb);
  });

  it("falls back to the fixed colours of each scheme", () => {
    expect(terminalTheme(false)).toMatchObject({ foreground: "#e8eef2", cursor: "#4da3f5", cursorAccent: "#000000", red: "#f87171" });
    expect(terminalTheme(true)).toMatchObject({ foreground: "#2e2e2e", cursor: "#4078f2", cursorAccent: "#ffffff", red: "#e45649" });
    expect(terminalTheme(true).background).toBe("#00000000");
  });
});
