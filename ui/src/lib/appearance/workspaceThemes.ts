// The workspace theme presets, in menu order. Each has a dark and a light
// palette of seven surface colours and ten syntax colours.

export const PALETTE_COLOURS = ["surface", "panel", "panelSolid", "content", "accent", "link", "heading"] as const;
export const SYNTAX_COLOURS = [
  "keyword", "callable", "string", "type", "tag", "number", "comment", "property", "meta", "invalid",
] as const;

export type PaletteColour = (typeof PALETTE_COLOURS)[number];
export type SyntaxColour = (typeof SYNTAX_COLOURS)[number];

export interface ThemePalette extends Record<PaletteColour, string> {
  syntax: Record<SyntaxColour, string>;
}

export interface WorkspaceThemePreset {
  id: string;
  label: string;
  dark: ThemePalette;
  light: ThemePalette;
}

function palette(colours: string, syntax: string): ThemePalette {
  const c = colours.split(" ");
  const s = syntax.split(" ");
  return {
    ...(Object.fromEntries(PALETTE_COLOURS.map((key, i) => [key, c[i]])) as Record<PaletteColour, string>),
    syntax: Object.fromEntries(SYNTAX_COLOURS.map((key, i) => [key, s[i]])) as Record<SyntaxColour, string>,
  };
}

export const WORKSPACE_THEMES: readonly WorkspaceThemePreset[] = [
  {
    id: "default",
    label: "Default",
    dark: palette(
      "#0d0d0d #060606 #141414 #ebebeb #4da3f5 #7dd3fc #f9a8c9",
      "#569cd6 #dcdcaa #ce9178 #4ec9b0 #569cd6 #b5cea8 #6a9955 #9cdcfe #dcdcaa #f44747",
    ),
    light: palette(
      "#f5f5f5 #ffffff #ffffff #2e2e2e #4da3f5 #0866c6 #be185d",
      "#0000ff #795e26 #a31515 #267f99 #800000 #098658 #008000 #001080 #795e26 #cd3131",
    ),
  },
  {
    id: "harbor",
    label: "Harbor",
    dark: palette(
      "#0b1018 #060a10 #121a26 #dbe4f0 #5b9cf2 #8cc4ff #a3b6ff",
      "#bb9af7 #7aa2f7 #9ece6a #2ac3de #f7768e #ff9e64 #6b7599 #73daca #89ddff #ff7a93",
    ),
    light: palette(
      "#eef2f7 #ffffff #ffffff #1b2533 #2f6fd0 #1f5fbf #3b4fb8",
      "#7847bd #2e7de9 #587539 #007197 #c64343 #b15c00 #6c7594 #387068 #006a83 #c64343",
    ),
  },
  {
    id: "moss",
    label: "Moss",
    dark: palette(
      "#0d110e #070a08 #151b17 #dde5dc #6fbf73 #9ad6a0 #c3d98a",
      "#e67e80 #a7c080 #dbbc7f #83c092 #e69875 #d699b6 #859289 #7fbbb3 #9da9a0 #f85552",
    ),
    light: palette(
      "#f1f4ee #ffffff #ffffff #1f2a20 #3d8a45 #2e7a3a #5d7a1c",
      "#e0444a #5f7a00 #9a7400 #2b8a65 #c4621a #a3529b #7a8778 #2f7fae #6e7a70 #d0353b",
    ),
  },
  {
    id: "ember",
    label: "Ember",
    dark: palette(
      "#120e0c #0a0706 #1c1613 #ecdfd6 #f08a4b #f6b07c #f3a37a",
      "#fe8019 #8ec07c #b8bb26 #fabd2f #fb4934 #d3869b #928374 #83a598 #a89984 #ff6b5b",
    ),
    light: palette(
      "#f7f2ee #ffffff #ffffff #2d211b #c75c1e #b4501a #a8461f",
      "#af3a03 #427b58 #79740e #b57614 #9d0006 #8f3f71 #7c6f64 #076678 #665c54 #cc241d",
    ),
  },
  {
    id: "orchid",
    label: "Orchid",
    dark: palette(
      "#110d16 #09070c #1a1522 #e6def0 #b57cf0 #cfa6ff #f2a2d6",
      "#cba6f7 #89b4fa #a6e3a1 #f9e2af #f38ba8 #fab387 #7f849c #b4befe #94e2d5 #ff8fab",
    ),
    light: palette(
      "#f4f0f8 #ffffff #ffffff #261e33 #8048c8 #6f3bb8 #a83a85",
      "#8839ef #1e66f5 #2f7d1e #b06a00 #d20f39 #c94f05 #7c7f93 #5a65d6 #137a85 #d20f39",
    ),
  },
  {
    id: "tidepool",
    label: "Tidepool",
    dark: palette(
      "#0a1213 #050a0b #111c1e #d8e8e8 #3fc1b5 #7fdcd3 #8ad0e8",
      "#f28f6b #5fd4e0 #a8e6a1 #ffd580 #7fdcd3 #c4a7ff #6f8d8f #8ad0e8 #8aa3a4 #ff7a7a",
    ),
    light: palette(
      "#edf5f5 #ffffff #ffffff #162a2b #138a80 #0f7a71 #1d6f8f",
      "#c2502b #0b7a8a #3c7d2a #8a6500 #0f7a71 #6b4fc4 #6b8285 #1d6f8f #5b7072 #c82828",
    ),
  },
  {
    id: "dune",
    label: "Dune",
    dark: palette(
      "#13110d #0b0a07 #1d1a14 #ebe3d2 #d9b25c #e8cc8a #e5a86c",
      "#957fb8 #7e9cd8 #98bb6c #7aa89f #e46876 #d27e99 #8a8170 #e6c384 #a6a69c #ff5d62",
    ),
    light: palette(
      "#f6f1e7 #fffdf8 #fffdf8 #2e2819 #a57d1e #8c6914 #9c5a1c",
      "#624c83 #4d699b #6f894e #597b75 #c84053 #b35b79 #7d7465 #8c6914 #716e61 #e82424",
    ),
  },
  {
    id: "rosewood",
    label: "Rosewood",
    dark: palette(
      "#140e10 #0b0809 #1e1518 #efdfe3 #e7798f #f2a6b4 #f0b38a",
      "#eb6f92 #ebbcba #f6c177 #9ccfd8 #e7798f #ea9a97 #7d7891 #c4a7e7 #908caa #ff5c7a",
    ),
    light: palette(
      "#f8f0f2 #ffffff #ffffff #2f1f24 #c0405c #a8344f #a3502a",
      "#b4637a #b0605c #a86a0f #286983 #c0405c #9a4d2a #797593 #7a5f9b #6e6a86 #b4233c",
    ),
  },
  {
    id: "glacier",
    label: "Glacier",
    dark: palette(
      "#0e1114 #080a0c #161a1e #e1e7ec #7fb4d9 #a7d0ec #b9c8e8",
      "#81a1c1 #88c0d0 #a3be8c #8fbcbb #d08770 #b48ead #7b88a1 #a7c2dc #7f97b8 #bf616a",
    ),
    light: palette(
      "#f2f5f8 #ffffff #ffffff #20262d #3a7aa8 #2d6a96 #44598f",
      "#3a6d9f #2b7a8c #4f7a34 #2a7a76 #b25a2e #7b4f8a #6b7689 #44598f #5a6a80 #b0353f",
    ),
  },
  {
    id: "arcade",
    label: "Arcade",
    dark: palette(
      "#0f0b1a #08060f #181229 #ece6ff #ff5fd2 #5ff2ff #ffd35f",
      "#ff5fd2 #5ff2ff #ffd35f #b38cff #ff8f5f #f97e72 #7d71a8 #72f1b8 #8d86c9 #ff4f6d",
    ),
    light: palette(
      "#f5f2fc #ffffff #ffffff #231a3a #c2189a #0a7f90 #9a6608",
      "#c2189a #0a7f90 #8a5a00 #6a3fd1 #c2410c #c2304a #7a6f99 #0f7a55 #6b6390 #c81e3a",
    ),
  },
  {
    id: "ink",
    label: "Ink",
    dark: palette(
      "#000000 #000000 #0a0a0a #f5f5f5 #7aa7ff #9cc0ff #ffffff",
      "#7aa7ff #ffffff #a8a8a8 #d6d6d6 #7aa7ff #9cc0ff #7a7a7a #d6d6d6 #8f8f8f #ff6b6b",
    ),
    light: palette(
      "#ffffff #ffffff #ffffff #000000 #0050d8 #0040b0 #000000",
      "#0050d8 #000000 #5a5a5a #333333 #0050d8 #0040b0 #767676 #2a2a2a #6a6a6a #c00000",
    ),
  },
];

export function workspaceThemeById(id: string): WorkspaceThemePreset {
  return WORKSPACE_THEMES.find((theme) => theme.id === id) ?? WORKSPACE_THEMES[0];
}

function kebab(name: string): string {
  return name.replace(/[A-Z]/g, (letter) => "-" + letter.toLowerCase());
}

/** The 34 custom properties a preset writes: "--wt-" mode "-" token. */
export function workspaceThemeProperties(theme: WorkspaceThemePreset): Array<[string, string]> {
  const properties: Array<[string, string]> = [];
  for (const mode of ["dark", "light"] as const) {
    const colours = theme[mode];
    for (const key of PALETTE_COLOURS) properties.push([`--wt-${mode}-${kebab(key)}`, colours[key]]);
    for (const key of SYNTAX_COLOURS) properties.push([`--wt-${mode}-syntax-${key}`, colours.syntax[key]]);
  }
  return properties;
}

export const WORKSPACE_THEME_PROPERTY_NAMES: readonly string[] = workspaceThemeProperties(WORKSPACE_THEMES[0]).map(
  ([name]) => name,
);
