// The inline style of one highlighted token: its colours as the variables the
// code views' styles read, and the theme's own variables.

import type { CSSProperties } from "react";
import type { HighlightTokens } from "./highlightCache";

type Token = HighlightTokens["tokens"][number][number];

export function tokenStyle(t: Token): CSSProperties {
  const style: Record<string, string> = {};
  const html = (t.htmlStyle ?? {}) as Record<string, string>;
  const color = t.color ?? html.color;
  const background = t.bgColor ?? html["background-color"];
  if (color) style["--sdm-c"] = color;
  if (background) style["--sdm-tbg"] = background;
  for (const [k, v] of Object.entries(html)) if (k.startsWith("--")) style[k] = v;
  return style as CSSProperties;
}
