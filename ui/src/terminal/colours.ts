// The emulator's colours for the light and dark schemes, and the answers to
// the colour queries programs send (OSC 10, 11 and 12: foreground, background
// and cursor colour), taken from the page's own colours.

export interface TerminalTheme {
  background: string;
  foreground: string;
  cursor: string;
  cursorAccent: string;
  selectionBackground: string;
  selectionInactiveBackground: string;
  black: string;
  red: string;
  green: string;
  yellow: string;
  blue: string;
  magenta: string;
  cyan: string;
  white: string;
  brightBlack: string;
  brightRed: string;
  brightGreen: string;
  brightYellow: string;
  brightBlue: string;
  brightMagenta: string;
  brightCyan: string;
  brightWhite: string;
}

type AnsiColours = Omit<
  TerminalTheme,
  "background" | "foreground" | "cursor" | "cursorAccent" | "selectionBackground" | "selectionInactiveBackground"
>;

const ANSI_DARK: AnsiColours = {
  black: "#1d2428",
  red: "#f87171",
  green: "#4ade80",
  yellow: "#fbbf24",
  blue: "#60a5fa",
  magenta: "#c084fc",
  cyan: "#22d3ee",
  white: "#e8eef2",
  brightBlack: "#64748b",
  brightRed: "#fca5a5",
  brightGreen: "#86efac",
  brightYellow: "#fde68a",
  brightBlue: "#93c5fd",
  brightMagenta: "#d8b4fe",
  brightCyan: "#67e8f9",
  brightWhite: "#f8fafc",
};

const ANSI_LIGHT: AnsiColours = {
  black: "#383a42",
  red: "#e45649",
  green: "#50a14f",
  yellow: "#c18401",
  blue: "#4078f2",
  magenta: "#a626a4",
  cyan: "#0184bc",
  white: "#fafafa",
  brightBlack: "#7c8591",
  brightRed: "#df6b60",
  brightGreen: "#68b567",
  brightYellow: "#d19a2f",
  brightBlue: "#5c89f5",
  brightMagenta: "#b54bb3",
  brightCyan: "#1f9cc9",
  brightWhite: "#ffffff",
};

/** The page colours a terminal takes, with the values used when a variable gives none. */
const PAGE_COLOURS = {
  content: { variable: "--color-content", light: "#2e2e2e", dark: "#e8eef2" },
  background: { variable: "--color-background-base", light: "#fafafa", dark: "#1d2428" },
  accent: { variable: "--color-accent", light: "#4078f2", dark: "#4da3f5" },
} as const;
type PageColour = keyof typeof PAGE_COLOURS;

export function isLightPage(): boolean {
  return typeof document !== "undefined" && document.documentElement.classList.contains("theme-light");
}

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** Reads "#rgb", "#rrggbb" (alpha ignored), "rgb(…)"/"rgba(…)" and "color(srgb …)"; null otherwise. */
export function parseColour(text: string): Rgb | null {
  const value = text.trim().toLowerCase();
  const hex = /^#([0-9a-f]{3,8})$/.exec(value);
  if (hex) {
    const digits = hex[1];
    if (digits.length === 3 || digits.length === 4) {
      const [r, g, b] = [...digits.slice(0, 3)].map((d) => parseInt(d + d, 16));
      return { r, g, b };
    }
    if (digits.length === 6 || digits.length === 8) {
      return { r: parseInt(digits.slice(0, 2), 16), g: parseInt(digits.slice(2, 4), 16), b: parseInt(digits.slice(4, 6), 16) };
    }
    return null;
  }
  const rgb = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/.exec(value);
  if (rgb) return { r: channel(Number(rgb[1])), g: channel(Number(rgb[2])), b: channel(Number(rgb[3])) };
  const srgb = /^color\(srgb\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)/.exec(value);
  if (srgb) return { r: channel(Number(srgb[1]) * 255), g: channel(Number(srgb[2]) * 255), b: channel(Number(srgb[3]) * 255) };
  return null;
}

function channel(value: number): number {
  return Math.max(0, Math.min(255, Math.round(value)));
}

export function rgbHex({ r, g, b }: Rgb): string {
  return "#" + [r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("");
}

let probe: HTMLElement | null = null;

/** A page colour as the browser resolves it, or the fixed light or dark value. */
export function pageColour(name: PageColour, light = isLightPage()): Rgb {
  const spec = PAGE_COLOURS[name];
  const fallback = parseColour(light ? spec.light : spec.dark)!;
  if (typeof document === "undefined" || !document.body) return fallback;
  const declared = getComputedStyle(document.documentElement).getPropertyValue(spec.variable).trim();
  if (!declared) return fallback;
  const direct = parseColour(declared);
  if (direct) return direct;
  if (!probe || !probe.isConnected) {
    probe = document.createElement("span");
    probe.style.display = "none";
    document.body.appendChild(probe);
  }
  probe.style.color = "";
  probe.style.color = `var(${spec.variable})`;
  return parseColour(getComputedStyle(probe).color) ?? fallback;
}

/** The emulator's theme for the scheme the page shows now. */
export function terminalTheme(light = isLightPage()): TerminalTheme {
  return {
    background: "#00000000",
    foreground: rgbHex(pageColour("content", light)),
    cursor: rgbHex(pageColour("accent", light)),
    cursorAccent: light ? "#ffffff" : "#000000",
    selectionBackground: light ? "rgba(0,0,0,0.18)" : "rgba(255,255,255,0.18)",
    selectionInactiveBackground: light ? "rgba(0,0,0,0.08)" : "rgba(255,255,255,0.08)",
    ...(light ? ANSI_LIGHT : ANSI_DARK),
  };
}

/** The page colour each colour query asks for. */
export const COLOUR_QUERIES: Readonly<Record<10 | 11 | 12, PageColour>> = { 10: "content", 11: "background", 12: "accent" };

/**
 * The answer to a colour query: ESC ] number ;rgb:RRRR/GGGG/BBBB ESC \, each
 * component's two hex digits written twice; null when the payload is not a
 * query (it starts with "?" only for queries).
 */
export function colourQueryAnswer(osc: number, payload: string, colour: Rgb): string | null {
  if (!payload.startsWith("?")) return null;
  const twice = (c: number) => {
    const hex = channel(c).toString(16).padStart(2, "0");
    return hex + hex;
  };
  return `\x1b]${osc};rgb:${twice(colour.r)}/${twice(colour.g)}/${twice(colour.b)}\x1b\\`;
}
