import { describe, expect, it } from "vitest";
import { shortDescription } from "./description";

describe("the panel's short description", () => {
  it.each([
    ["six short lines keep four", "one\ntwo\nthree\nfour\nfive\nsix", { text: "one\ntwo\nthree\nfour", images: 0, shortened: true }],
    ["three lines need no cut", "one\n\ntwo\nthree", { text: "one\ntwo\nthree", images: 0, shortened: false }],
    ["marks go, link text stays", "## Title\n> quoted **bold**\n- [x] done\n1. see [docs](https://x.test/d)", { text: "Title\nquoted bold\ndone\nsee docs", images: 0, shortened: false }],
    ["images are counted, tags too", "Look ![a](a.png) <img src=b.png> <video src=c.mp4></video>", { text: "Look", images: 3, shortened: true }],
    ["media only leaves no text", "![a](a.png)", { text: "", images: 1, shortened: true }],
    ["code, comments and details go", "before\n```ts\nconst x = 1;\n```\n<!-- hidden -->\n<details><summary>s</summary>inner</details>\nafter", { text: "before\nafter", images: 0, shortened: true }],
    ["table rows and rules go", "| a | b |\n|---|---|\n| 1 | 2 |\n---\ntext", { text: "text", images: 0, shortened: true }],
  ])("%s", (_name, input, expected) => {
    expect(shortDescription(input)).toEqual(expected);
  });

  it("cuts at 360 characters with an ellipsis", () => {
    const long = "é".repeat(400);
    const short = shortDescription(long);
    expect([...short.text]).toHaveLength(361);
    expect(short.text.endsWith("…")).toBe(true);
    expect(short.shortened).toBe(true);
  });
});
