// What the page offers WebDriver automation of the search views: the search
// view or the "Search in files" panel shown on a layer of its own, against
// the real core, with the files and sessions they open recorded in
// `actions`. Loaded only into a page that automation controls.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { ProjectFileSearch } from "../ProjectFileSearch";
import { SearchView } from "../SearchView";

export interface SearchAutomation {
  /** Shows a view with the given props; null removes it. */
  show(view: "search" | "files" | null, props?: Record<string, unknown>): void;
  actions: unknown[][];
}

let mounted: { root: Root; host: HTMLElement } | null = null;

declare global {
  interface Window {
    __orvexSearch?: SearchAutomation;
  }
}

export function exposeSearchToAutomation(): void {
  const actions: unknown[][] = [];
  const record = (name: string) => (...args: unknown[]) => actions.push([name, ...args.filter((a) => typeof a !== "function" && !(a instanceof Event))]);
  window.__orvexSearch = {
    actions,
    show(view, props = {}) {
      if (!view) {
        mounted?.root.unmount();
        mounted?.host.remove();
        mounted = null;
        return;
      }
      if (!mounted) {
        const host = document.createElement("div");
        host.setAttribute("data-search-automation", "");
        host.style.cssText = "position:fixed;inset:0;z-index:55;";
        document.body.appendChild(host);
        mounted = { root: createRoot(host), host };
      }
      const close = () => record("close")();
      const element =
        view === "search"
          ? createElement(SearchView, {
              open: true,
              cwd: null,
              projects: [],
              history: [],
              openSessions: [],
              onClose: close,
              onOpenFile: record("openFile"),
              onOpenSession: record("openSession"),
              onOpenProject: record("openProject"),
              ...props,
            })
          : createElement(
              "div",
              { style: { position: "absolute", left: 0, top: 0, bottom: 0, width: "320px", background: "var(--color-background-base)", borderRight: "1px solid var(--color-stroke)" } },
              createElement(ProjectFileSearch, { cwd: null, onClose: close, onOpenFile: record("openFile"), ...props }),
            );
      mounted.root.render(element);
    },
  };
}
