import { iconLabel, iconSvg, iconsOf, searchIcons } from "./icons";

describe("whiteboard icons", () => {
  const home = [["path", { d: "M1 1", stroke: "currentColor", strokeWidth: 2, key: "0" }]] as const;
  const module = { Home01Icon: home, Home01FreeIcons: home, House: home, ArrowUpRightIcon: [["path", { d: "M2 2" }]], notAnIcon: 3 };

  it("lists each icon once by the words of its name and finds it by every word", () => {
    const icons = iconsOf(module as never);
    expect(icons.map((i) => i.label)).toEqual(["arrow up right", "home 01"]);
    expect(iconLabel("AiBrain01Icon")).toBe("ai brain 01");
    expect(searchIcons(icons, "right up").map((i) => i.label)).toEqual(["arrow up right"]);
    expect(searchIcons(icons, "home zzz")).toEqual([]);
    const many = Array.from({ length: 300 }, (_, n) => ({ label: `icon ${n}`, nodes: [] }));
    expect(searchIcons(many, "icon")).toHaveLength(240);
  });

  it("draws the icon's strokes in the chosen colour at width 1.5", () => {
    expect(iconSvg({ label: "home", nodes: home }, "#e03131")).toBe(
      '<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 24 24" fill="none" color="#e03131"><path d="M1 1" stroke="#e03131" stroke-width="1.5"/></svg>',
    );
  });
});
