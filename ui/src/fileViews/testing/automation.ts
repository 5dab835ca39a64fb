// What the page offers WebDriver automation of the file editor: the text of
// an open file's editor, and placing its cursor. Loaded only into a page that
// automation controls.
import { forEachDiagnostic } from "@codemirror/lint";
import { openEditors } from "../FileEditor";
import { stripTicksOf, type StripTick } from "../scrollStrip";

export interface FileViewsAutomation {
  text(path: string): string | null;
  place(path: string, anchor: number, head?: number): boolean;
  diagnostics(path: string): string[];
  ticks(path: string): StripTick[];
  selection(path: string): { anchor: number; head: number } | null;
}

declare global {
  interface Window {
    __orvexFiles?: FileViewsAutomation;
  }
}

export function exposeFileViewsToAutomation(): void {
  window.__orvexFiles = {
    text: (path) => openEditors.get(path)?.state.doc.toString() ?? null,
    place(path, anchor, head) {
      const view = openEditors.get(path);
      if (!view) return false;
      view.focus();
      view.dispatch({ selection: { anchor, head: head ?? anchor } });
      return true;
    },
    diagnostics(path) {
      const view = openEditors.get(path);
      const out: string[] = [];
      if (view) forEachDiagnostic(view.state, (d) => out.push(d.message));
      return out;
    },
    selection(path) {
      const main = openEditors.get(path)?.state.selection.main;
      return main ? { anchor: main.anchor, head: main.head } : null;
    },
    ticks(path) {
      const view = openEditors.get(path);
      return view ? stripTicksOf(view) : [];
    },
  };
}
