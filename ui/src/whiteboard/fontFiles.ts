// The files of the sheets' extra text fonts (Latin letters, embedded in the
// page's assets) and their faces: added to the document for drawing, and
// written into an exported SVG so that it shows in the same faces elsewhere.
// The page may not fetch its own assets, so an export takes the files from
// modules of their own that carry them inline, loaded only then.

// The same files twice, as the bundler wants literal lists: their addresses, and modules that carry them inline.
const urls = import.meta.glob(
  [
    "../../node_modules/@fontsource/{kalam,shantell-sans,caveat}/files/*-latin-400-normal.woff2",
    "../../node_modules/@fontsource/{kalam,shantell-sans,caveat}/files/*-latin-ext-400-normal.woff2",
    "../../node_modules/@fontsource-variable/{geist,geist-mono}/files/*-latin-wght-normal.woff2",
    "../../node_modules/@fontsource-variable/geist/files/geist-latin-ext-wght-normal.woff2",
  ],
  { query: "?url", import: "default", eager: true },
) as Record<string, string>;
const inline = import.meta.glob(
  [
    "../../node_modules/@fontsource/{kalam,shantell-sans,caveat}/files/*-latin-400-normal.woff2",
    "../../node_modules/@fontsource/{kalam,shantell-sans,caveat}/files/*-latin-ext-400-normal.woff2",
    "../../node_modules/@fontsource-variable/{geist,geist-mono}/files/*-latin-wght-normal.woff2",
    "../../node_modules/@fontsource-variable/geist/files/geist-latin-ext-wght-normal.woff2",
  ],
  { query: "?inline", import: "default" },
) as Record<string, () => Promise<string>>;

const LATIN = "U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD";
const LATIN_EXT = "U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF";

export interface ExtraFace {
  family: string;
  /** The file's path among the fonts' packages. */
  file: string;
  url: string;
  weight: string;
  unicodeRange: string;
}

const fileOf = (name: string): { file: string; url: string } => {
  const found = Object.entries(urls).find(([path]) => path.endsWith(`/${name}`));
  if (!found) throw new Error(`Font file ${name} is missing.`);
  return { file: found[0], url: found[1] };
};

/** A font's Latin face and, where it has one, its Latin Extended face. */
const faces = (family: string, file: (subset: string) => string, weight: string, extended = true): ExtraFace[] => [
  { family, ...fileOf(file("latin")), weight, unicodeRange: LATIN },
  ...(extended ? [{ family, ...fileOf(file("latin-ext")), weight, unicodeRange: LATIN_EXT }] : []),
];

/** The faces of each extra font, by its id in the sheets. */
export const EXTRA_FACES: Readonly<Record<number, readonly ExtraFace[]>> = {
  101: faces("Kalam", (s) => `kalam-${s}-400-normal.woff2`, "400"),
  102: faces("Shantell Sans", (s) => `shantell-sans-${s}-400-normal.woff2`, "400"),
  103: faces("Caveat", (s) => `caveat-${s}-400-normal.woff2`, "400"),
  104: faces("Geist Sans", (s) => `geist-${s}-wght-normal.woff2`, "100 900"),
  105: faces("Geist Mono", (s) => `geist-mono-${s}-wght-normal.woff2`, "100 900", false),
};

let added = false;

/** Adds the extra faces to the document once; the browser fetches a file when text needs it. */
export function addExtraFaces(): void {
  if (added || typeof FontFace === "undefined") return;
  added = true;
  for (const list of Object.values(EXTRA_FACES))
    for (const f of list) document.fonts.add(new FontFace(f.family, `url("${f.url}") format("woff2")`, { weight: f.weight, style: "normal", display: "swap", unicodeRange: f.unicodeRange }));
}

/** The face's file as a data address, from its inline module. */
const inlineData = (face: ExtraFace): Promise<string> => inline[face.file]();

/** @font-face rules, with the files inlined, for the extra fonts among `fontIds`; "" when none is. */
export async function extraFaceCss(fontIds: Iterable<number>, dataOf: (face: ExtraFace) => Promise<string> = inlineData): Promise<string> {
  const used = [...new Set(fontIds)].flatMap((id) => EXTRA_FACES[id] ?? []);
  const rules = await Promise.all(
    used.map(async (f) => `@font-face { font-family: "${f.family}"; font-style: normal; font-weight: ${f.weight}; src: url(${await dataOf(f)}) format("woff2"); unicode-range: ${f.unicodeRange}; }`),
  );
  return rules.join("\n");
}
