// The items of a browser tab's right-click menu, built from what was
// clicked: link, image and selection groups followed by the developer group,
// or, on the bare page, the page menu.

import { shortenText } from "./chatTexts";

export interface ContextMenuTarget {
  tab: number;
  x: number;
  y: number;
  kind?: string;
  pageUrl?: string;
  linkUrl?: string;
  linkText?: string;
  sourceUrl?: string;
  selection?: string;
}

export type PageAction =
  | "openLinkNewTab" | "openLinkBackground" | "openLinkDefault" | "copyLink" | "addLink" | "sendLink"
  | "openImageNewTab" | "copyImage" | "addImage" | "sendImage"
  | "copySelection" | "searchSelection" | "addSelection" | "sendSelection"
  | "copySelector" | "copyHtml" | "addElement" | "addConsoleErrors" | "clearSiteData" | "inspect"
  | "back" | "forward" | "reload" | "hardReload" | "pick" | "screenshotPage" | "screenshotArea" | "addPage" | "sendPage"
  | "copyPage" | "openPageDefault" | "print";

export interface PageMenuItem {
  action: PageAction;
  label: string;
  shortcut?: string;
  disabled?: boolean;
  danger?: boolean;
  count?: number;
}

export type PageMenuEntry = PageMenuItem | { separator: true } | { submenu: "Developer"; items: PageMenuItem[] };

export const PAGE_MENU_WIDTH = 248;

const item = (action: PageAction, label: string, extra: Partial<PageMenuItem> = {}): PageMenuItem => ({ action, label, ...extra });

function developerGroup(errors: number): PageMenuEntry[] {
  return [
    {
      submenu: "Developer",
      items: [
        item("copySelector", "Copy element selector"),
        item("copyHtml", "Copy element HTML"),
        item("addElement", "Add element to chat"),
        item("addConsoleErrors", "Add console errors to chat", errors ? { count: errors } : { disabled: true }),
        item("clearSiteData", "Clear site data and reload", { danger: true }),
      ],
    },
    item("inspect", "Inspect", { shortcut: "F12" }),
  ];
}

function joined(groups: PageMenuEntry[][]): PageMenuEntry[] {
  return groups.flatMap((group, i) => (i === 0 ? group : [{ separator: true } as const, ...group]));
}

/** The menu for a right-click target; `errors` is the tab's count of console errors. */
export function pageMenuEntries(target: ContextMenuTarget, errors: number): PageMenuEntry[] {
  const groups: PageMenuEntry[][] = [];
  if (target.linkUrl)
    groups.push([
      item("openLinkNewTab", "Open link in new tab"),
      item("openLinkBackground", "Open link in background tab"),
      item("openLinkDefault", "Open link in default browser"),
      item("copyLink", "Copy link address"),
      item("addLink", "Add link to chat"),
      item("sendLink", "Send link to phone"),
    ]);
  if (target.kind === "image" && target.sourceUrl)
    groups.push([
      item("openImageNewTab", "Open image in new tab"),
      item("copyImage", "Copy image address"),
      item("addImage", "Add image to chat"),
      item("sendImage", "Send image address to phone"),
    ]);
  const selection = target.selection?.trim() ?? "";
  if (selection)
    groups.push([
      item("copySelection", "Copy", { shortcut: "Ctrl+C" }),
      item("searchSelection", `Search the web for “${shortenText(selection, 24)}”`),
      item("addSelection", "Add selection to chat"),
      item("sendSelection", "Send selection to phone"),
    ]);
  if (groups.length) return joined([...groups, developerGroup(errors)]);
  return joined([
    [
      item("back", "Back", { shortcut: "Alt+←" }),
      item("forward", "Forward", { shortcut: "Alt+→" }),
      item("reload", "Reload", { shortcut: "Ctrl+R" }),
      item("hardReload", "Reload without cache", { shortcut: "Ctrl+Shift+R" }),
    ],
    [
      item("pick", "Pick and comment"),
      item("screenshotPage", "Screenshot visible page"),
      item("screenshotArea", "Screenshot an area"),
      item("addPage", "Add page address to chat"),
      item("sendPage", "Send page to phone"),
    ],
    developerGroup(errors),
    [item("copyPage", "Copy page address"), item("openPageDefault", "Open page in default browser"), item("print", "Print…", { shortcut: "Ctrl+P" })],
  ]);
}

/** The last 20 error rows as console entry texts, separated by empty lines. */
export function consoleErrorsText<T extends { level: string }>(rows: T[], entryText: (row: T) => string): { count: number; text: string } {
  const errors = rows.filter((r) => r.level === "error");
  return { count: errors.length, text: errors.slice(-20).map(entryText).join("\n\n") };
}
