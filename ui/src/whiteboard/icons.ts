// The icon set offered on the whiteboard: the free Hugeicons, named by the
// words of their export names, searched by every typed word, and drawn as a
// 96-pixel SVG in the chosen stroke colour.

export type IconNode = readonly [string, Record<string, string | number>];
export interface SheetIcon {
  label: string;
  nodes: readonly IconNode[];
}

export const MAX_ICON_RESULTS = 240;

/** "Home01Icon" reads "home 01". */
export function iconLabel(exportName: string): string {
  return exportName
    .replace(/Icon$/, "")
    .replace(/([a-z])([A-Z0-9])/g, "$1 $2")
    .replace(/([0-9])([A-Za-z])/g, "$1 $2")
    .toLowerCase();
}

/** One entry per distinct icon of the module (its aliases left out). */
export function iconsOf(module: Record<string, unknown>): SheetIcon[] {
  const seen = new Set<unknown>();
  const out: SheetIcon[] = [];
  for (const [name, value] of Object.entries(module)) {
    if (!name.endsWith("Icon") || !Array.isArray(value) || seen.has(value)) continue;
    seen.add(value);
    out.push({ label: iconLabel(name), nodes: value as IconNode[] });
  }
  return out.sort((a, b) => a.label.localeCompare(b.label));
}

/** Icons whose label holds every typed word, at most 240. */
export function searchIcons(icons: readonly SheetIcon[], query: string): SheetIcon[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  const out: SheetIcon[] = [];
  for (const icon of icons) {
    if (words.every((w) => icon.label.includes(w))) out.push(icon);
    if (out.length === MAX_ICON_RESULTS) break;
  }
  return out;
}

const kebab = (name: string) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
const escape = (value: string) => value.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

/** The icon as an SVG document: 96 × 96, its strokes in `colour` at width 1.5. */
export function iconSvg(icon: SheetIcon, colour: string): string {
  const parts = icon.nodes.map(([tag, attrs]) => {
    const list = Object.entries(attrs)
      .filter(([key]) => key !== "key")
      .map(([key, value]) => {
        let v = String(value);
        if (key === "strokeWidth") v = "1.5";
        if (v === "currentColor") v = colour;
        return `${kebab(key)}="${escape(v)}"`;
      });
    return `<${tag} ${list.join(" ")}/>`;
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 24 24" fill="none" color="${escape(colour)}">${parts.join("")}</svg>`;
}
