// What the page offers WebDriver automation of the diff viewer: opening one
// file's diff from the real core into a box of its own and scrolling it, timed
// to the painted frame, beside CodeMirror's own merge view of the same two
// texts. Loaded only into a page that automation controls.
import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { FileDiffView } from "../diff/FileDiffView";
import { gitFileDiff } from "../wrappers";

/** The steps of a scroll to the end: the worst, the mean and the 95th percentile, in milliseconds. */
export interface ScrollSteps {
  steps: number;
  /** The scrolled content's height in pixels. */
  height: number;
  worstMs: number;
  meanMs: number;
  p95Ms: number;
}

export interface GitAutomation {
  /** Milliseconds from opening the file's diff to the frame that shows its first rows. */
  openDiff(cwd: string, relative: string): Promise<{ ms: number; rows: number }>;
  /** Scrolls the open diff to its end a view height at a time; its steps in milliseconds. */
  scrollDiff(): Promise<ScrollSteps>;
  /** The same for the open merge view. */
  scrollMergeView(): Promise<ScrollSteps>;
  /**
   * The same for an empty box of the same size holding nothing but `height` pixels of blank content:
   * what the engine spends on a scroll step with nothing to draw, the least any viewer's step costs.
   */
  scrollBlank(height: number): Promise<ScrollSteps>;
  /** Milliseconds from building CodeMirror's merge view of the file's two texts to its first painted frame. */
  openMergeView(cwd: string, relative: string): Promise<{ ms: number }>;
  close(): void;
}

declare global {
  interface Window {
    __orvexGit?: GitAutomation;
  }
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())));

let box: HTMLElement | null = null;
let root: Root | null = null;
let destroyMerge: (() => void) | null = null;
let hidden: HTMLElement[] = [];

function freshBox(): HTMLElement {
  close();
  box = document.createElement("div");
  box.style.cssText = "position:fixed;inset:40px;z-index:100000;background:var(--color-background-base);overflow:hidden;display:flex;flex-direction:column";
  // The page's own views under the box are hidden while it is up: in the program a diff never lies
  // over other views, and the engine would paint them again beneath every scrolled frame (the
  // changes panel's history alone cost as much as the rows).
  hidden = [...document.body.children].filter((el): el is HTMLElement => el instanceof HTMLElement && el.style.visibility !== "hidden");
  for (const el of hidden) el.style.visibility = "hidden";
  document.body.appendChild(box);
  return box;
}

function close(): void {
  root?.unmount();
  root = null;
  destroyMerge?.();
  destroyMerge = null;
  box?.remove();
  box = null;
  for (const el of hidden) el.style.visibility = "";
  hidden = [];
}

/** The first frame at which `test` holds; fails with what the box shows after two minutes. */
async function until(test: () => boolean): Promise<number> {
  const giveUp = performance.now() + 120_000;
  for (;;) {
    const at = await frame();
    if (test()) return at;
    if (at > giveUp) throw new Error(`not drawn: ${box?.innerText.slice(0, 300) ?? "no box"}`);
  }
}

/**
 * Scrolls to the end a view height at a time; the worst and mean step. Each step moves the view in a
 * task after a painted frame, as a key or the wheel would, and lasts until the frame that paints the
 * view with a drawn row at its bottom edge (`row` names the rows' elements), so a viewer that shows
 * its rows a frame late is charged that frame.
 */
async function scrollToEnd(scroller: HTMLElement | null, row: string): Promise<ScrollSteps> {
  if (!scroller) return { steps: 0, height: 0, worstMs: 0, meanMs: 0, p95Ms: 0 };
  // The view's bottom edge, or the content's last pixels once the view reaches past them.
  const drawn = () => {
    const r = scroller.getBoundingClientRect();
    const y = Math.min(r.bottom, r.top + scroller.scrollHeight - scroller.scrollTop) - 10;
    return !!document.elementFromPoint(r.left + r.width / 4, y)?.closest(row);
  };
  const step = () =>
    new Promise<number>((resolve) => {
      // Added after the viewer's own listener, so this frame's check runs after the viewer's frame work.
      const onScroll = () => {
        scroller.removeEventListener("scroll", onScroll);
        let frames = 0;
        const check = (at: number) => (drawn() || ++frames > 120 ? resolve(at) : requestAnimationFrame(check));
        requestAnimationFrame(check);
      };
      scroller.addEventListener("scroll", onScroll);
      scroller.scrollTop += scroller.clientHeight;
    });
  // The task after the frame whose callbacks are running (it starts once that frame is painted).
  const painted = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
  const times: number[] = [];
  let last = await frame();
  while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
    await painted();
    const now = await step();
    times.push(now - last);
    last = now;
  }
  const sorted = [...times].sort((a, b) => a - b);
  const total = times.reduce((sum, t) => sum + t, 0);
  return { steps: times.length, height: scroller.scrollHeight, worstMs: sorted.at(-1) ?? 0, meanMs: times.length ? total / times.length : 0, p95Ms: sorted[Math.floor(0.95 * (sorted.length - 1))] ?? 0 };
}

export function exposeGitToAutomation(): void {
  window.__orvexGit = {
    async openDiff(cwd, relative) {
      const el = freshBox();
      const start = performance.now();
      root = createRoot(el);
      // As a click would: the update renders at once, not in a later task.
      flushSync(() => root!.render(createElement(FileDiffView, { cwd, path: relative })));
      const painted = await until(() => !!el.querySelector(".diff-review-line"));
      return { ms: painted - start, rows: el.querySelectorAll(".diff-review-row").length };
    },
    scrollDiff: () => scrollToEnd(box?.querySelector<HTMLElement>(".diff-review-scroll") ?? null, ".diff-review-row"),
    scrollMergeView: () => scrollToEnd(box?.querySelector<HTMLElement>(".cm-mergeView") ?? null, ".cm-line"),
    async scrollBlank(height) {
      const el = freshBox();
      const scroller = document.createElement("div");
      scroller.style.cssText = "flex:1 1 auto;min-height:0;overflow:auto";
      const content = document.createElement("div");
      content.dataset.blank = "";
      content.style.height = `${height}px`;
      scroller.appendChild(content);
      el.appendChild(scroller);
      await frame();
      return scrollToEnd(scroller, "[data-blank]");
    },
    async openMergeView(cwd, relative) {
      const [{ MergeView }, diff] = await Promise.all([import("@codemirror/merge"), gitFileDiff(cwd, relative)]);
      const el = freshBox();
      await frame();
      const start = performance.now();
      const view = new MergeView({ a: { doc: diff.original }, b: { doc: diff.current }, parent: el });
      destroyMerge = () => view.destroy();
      const painted = await until(() => !!el.querySelector(".cm-line"));
      return { ms: painted - start };
    },
    close,
  };
}
