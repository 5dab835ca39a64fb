import { describe, expect, it } from "vitest";
import { readMinimalList, readPhoneApps } from "./client";

describe("the PC-control answers", () => {
  it("keeps the phone apps with an id and a name", () => {
    expect(
      readPhoneApps({
        apps: [
          { id: "orvex", name: "Orvex", detail: "This app" },
          { id: "", name: "No id" },
          { id: "x", name: 5 },
          { id: "t", name: "Tool" },
          "junk",
        ],
      }),
    ).toEqual([
      { id: "orvex", name: "Orvex", detail: "This app" },
      { id: "t", name: "Tool", detail: "" },
    ]);
    expect(readPhoneApps(null)).toEqual([]);
  });

  it("reads minimal mode's list, running apps and state", () => {
    expect(
      readMinimalList({
        apps: [{ name: "Term", exe: "xterm" }, { name: "", exe: "x" }],
        running: [{ name: "vim", exe: "vim", title: "" }, { name: "gimp", exe: "gimp", title: "Untitled" }, { exe: "nameless" }],
        active: "true",
      }),
    ).toEqual({
      apps: [{ name: "Term", exe: "xterm" }],
      running: [
        { name: "vim", exe: "vim", title: null },
        { name: "gimp", exe: "gimp", title: "Untitled" },
      ],
      active: false,
    });
    expect(readMinimalList({ active: true }).active).toBe(true);
  });
});
