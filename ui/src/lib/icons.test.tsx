import { render } from "@testing-library/react";
import { createRef } from "react";
import * as Icons from "./icons";

const markup = (Icon: Icons.IconComponent) => render(<Icon />).container.innerHTML;

describe("icon set", () => {
  it("names each icon and draws it with a 1.75 stroke by default", () => {
    const { container } = render(<Icons.Search size={14} />);
    const svg = container.querySelector("svg")!;
    expect(Icons.Search.displayName).toBe("Search");
    expect(svg.getAttribute("width")).toBe("14");
    expect(container.innerHTML).toContain('stroke-width="1.75"');
    expect(render(<Icons.Search strokeWidth={2} />).container.innerHTML).toContain('stroke-width="2"');
  });

  it("forwards the reference", () => {
    const ref = createRef<SVGSVGElement>();
    render(<Icons.Folder ref={ref} />);
    expect(ref.current?.tagName.toLowerCase()).toBe("svg");
  });

  it.each([
    ["AlertCircle", "CircleAlert"],
    ["ArrowLeft", "ChevronLeft"],
    ["ArrowUp", "ChevronUp"],
    ["Loader", "LoaderCircle"],
    ["Palette", "Whiteboard"],
  ] as const)("%s and %s share a glyph", (a, b) => {
    expect(markup(Icons[a])).toBe(markup(Icons[b]));
  });

  it("draws the fold glyphs itself", () => {
    const fold = render(<Icons.FoldVertical />).container.innerHTML;
    expect(fold).toContain("M2 12h2M8 12h2M14 12h2M20 12h2");
    expect(fold).toContain("M7 2l5 5 5-5M7 22l5-5 5 5");
    expect(fold).toContain('stroke-width="1.5"');
    expect(render(<Icons.UnfoldVertical />).container.innerHTML).toContain("M7 7l5-5 5 5M7 17l5 5 5-5");
  });
});
