// What the page offers WebDriver automation of the search views: the search
// view or the "Search in files" panel shown on a layer of its own, against
// the real core, with the files and sessions they open recorded in
// `actions`. Loaded only into a page that automation controls.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { AttachmentChip, ContextMenu, Dialog, FileIcon, PendingAttachmentChip } from "../../files";
import { FileActionErrorToast } from "../FileActionErrorToast";
import { ProjectFileSearch } from "../ProjectFileSearch";
import { SearchView } from "../SearchView";

export interface SearchAutomation {
  /** Shows a view with the given props; null removes it. */
  show(view: "search" | "files" | "pieces" | null, props?: Record<string, unknown>): void;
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
        view === "pieces"
          ? pieces(record, props)
          : view === "search"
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

// The shared file pieces side by side: a context menu with a submenu, file
// icons, attachment chips, a dialog and the file action alert.
function pieces(record: (name: string) => (...args: unknown[]) => void, props: Record<string, unknown>) {
  const h = createElement;
  const names = ["package.json", "main.ts", "App.tsx", "README.md", "Cargo.toml", "styles.css", "photo.png", "notes.txt"];
  return h(
    "div",
    { style: { position: "absolute", inset: 0, padding: "24px", display: "flex", flexDirection: "column", gap: "16px", background: "var(--color-background-base)" } },
    h("div", { style: { display: "flex", gap: "12px", alignItems: "center" } }, ...names.map((name) => h("span", { key: name, style: { display: "inline-flex", gap: "4px", alignItems: "center", fontSize: "12px" } }, h(FileIcon, { name }), name)), h(FileIcon, { name: "src", isDir: true }), h(FileIcon, { name: "node_modules", isDir: true, isOpen: true })),
    h("div", { style: { display: "flex", gap: "8px", alignItems: "center" } },
      h(AttachmentChip, { attachment: { kind: "file", name: "report.pdf", path: "/tmp/report.pdf" }, onRemove: record("remove") }),
      h(AttachmentChip, { attachment: { kind: "file", name: "Design notes", text: "Some notes" } }),
      h(AttachmentChip, { attachment: { kind: "file", name: "src", path: "/tmp/src", mimeType: "inode/directory" } }),
      h(PendingAttachmentChip, { name: "upload.png" })),
    h(ContextMenu, {
      x: 40,
      y: 140,
      header: "main.ts",
      items: [
        { kind: "item", id: "open", label: "Open", shortcut: "Enter" },
        { kind: "item", id: "reveal", label: "Reveal in file manager", description: "Shows the file selected" },
        { kind: "sep" },
        { kind: "item", id: "open-with", label: "Open with", submenu: [{ kind: "item", id: "code", label: "Visual Studio Code" }, { kind: "item", id: "zed", label: "Zed" }] },
        { kind: "item", id: "copy", label: "Copy path", count: 2, checked: true },
        { kind: "item", id: "rename", label: "Rename", disabled: true },
        { kind: "item", id: "delete", label: "Delete", danger: true },
      ],
      onPick: record("pick"),
      onClose: record("menuClose"),
    }),
    props.dialog ? h(Dialog, { title: "Design notes", description: "A note attached to the message", size: "sm", onClose: record("dialogClose") }, h("p", null, "Some notes")) : null,
    h(FileActionErrorToast, { message: "/tmp/locked.txt: Permission denied (os error 13)", onDismiss: record("dismiss") }),
  );
}
