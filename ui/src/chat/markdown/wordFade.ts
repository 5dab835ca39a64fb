// The rehype step of the word fade: every word of the text is wrapped in a
// span the stylesheet fades in until it is marked settled. White space stays
// text; links, code, preformatted text, SVG, maths and keys are left alone.

import type { HastNode } from "./rehype";

const SKIP = new Set(["a", "code", "pre", "svg", "math", "kbd"]);

function wrap(node: HastNode): void {
  if (!node.children) return;
  let wrapped = false;
  const out: HastNode[] = [];
  for (const child of node.children) {
    if (child.type === "text" && child.value) {
      for (const part of child.value.split(/(\s+)/)) {
        if (!part) continue;
        if (/^\s+$/.test(part)) out.push({ type: "text", value: part });
        else {
          out.push({ type: "element", tagName: "span", properties: { dataWordFade: "" }, children: [{ type: "text", value: part }] });
          wrapped = true;
        }
      }
      continue;
    }
    if (child.type === "element" && !SKIP.has(child.tagName ?? "")) wrap(child);
    out.push(child);
  }
  node.children = out;
  if (wrapped && node.type === "element") {
    const props = (node.properties ??= {});
    const cls = Array.isArray(props.className) ? props.className : typeof props.className === "string" ? [props.className] : [];
    if (!cls.includes("word-fade-content")) props.className = [...cls, "word-fade-content"];
  }
}

export function rehypeWordFade() {
  return (tree: HastNode) => wrap(tree);
}

/** The fade's rhythm without the paced reveal: it follows the average gap between growths of the text. */
export class FadeRhythm {
  private average = 160;
  private last = 0;

  grow(now: number): void {
    if (this.last) this.average = 0.7 * this.average + 0.3 * Math.min(now - this.last, 1000);
    this.last = now;
  }

  get durationMs(): number {
    return Math.min(400, Math.max(120, 3 * this.average));
  }
}

export const FADE_EASE = "cubic-bezier(0.33, 0.53, 0.67, 1)";
export const PACED_FADE_HOLD_MS = 320;
