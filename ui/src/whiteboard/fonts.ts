// The fonts a sheet's text can use: the drawing library's own families and
// five extra ones. The extras join the library's font table under their ids,
// so that it names their faces (fontFiles.ts) when it measures and draws
// text; they are loaded once, at 20 px, before a sheet opens.

import { FONT_FAMILY } from "@excalidraw/excalidraw";
import { addExtraFaces } from "./fontFiles";

/** Fonts offered for new and selected text, in the menu's order. */
export const WHITEBOARD_FONTS: readonly { id: number; name: string; family: string; extra?: true }[] = [
  { id: 5, name: "Excalifont", family: "Excalifont" },
  { id: 101, name: "Kalam", family: "Kalam", extra: true },
  { id: 102, name: "Shantell Sans", family: "Shantell Sans", extra: true },
  { id: 103, name: "Caveat", family: "Caveat", extra: true },
  { id: 104, name: "Geist", family: "Geist Sans", extra: true },
  { id: 105, name: "Geist Mono", family: "Geist Mono", extra: true },
  { id: 6, name: "Nunito", family: "Nunito" },
  { id: 8, name: "Comic Shanns", family: "Comic Shanns" },
  { id: 7, name: "Lilita One", family: "Lilita One" },
  { id: 9, name: "Liberation Sans", family: "Liberation Sans" },
  { id: 3, name: "Cascadia", family: "Cascadia" },
  { id: 1, name: "Virgil", family: "Virgil" },
];

/** The font of new text on a new sheet. */
export const DEFAULT_FONT = 102;

const EXTRA_FONTS = WHITEBOARD_FONTS.filter((f) => f.extra);

/** Adds the extra families to the library's font table; a name it already has keeps its id. */
export function addExtraFonts(table: Record<string, number> = FONT_FAMILY as Record<string, number>): void {
  for (const font of EXTRA_FONTS) table[font.family] ??= font.id;
}

let loading: Promise<void> | null = null;

/** Loads the extra fonts once per run; a font that fails to load leaves its text in a fallback face. */
export function loadExtraFonts(): Promise<void> {
  addExtraFonts();
  addExtraFaces();
  loading ??= Promise.all(EXTRA_FONTS.map((f) => document.fonts.load(`20px "${f.family}"`).catch(() => []))).then(() => undefined);
  return loading;
}

