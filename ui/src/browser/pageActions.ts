// What the items of a tab's right-click menu do: open, copy, hand to the
// chat or the phone, drive the page, and describe the clicked element from
// the answer of `browser_context_element`.

import { call } from "./coreTabs";
import { openUrl } from "../lib/drag/opener";
import { consoleEntryText, picksText, shortAddress, type PickItem } from "./chatTexts";
import { openInBackgroundTab } from "./linkGestures";
import { consoleErrorsText, type ContextMenuTarget, type PageAction } from "./pageMenu";
import {
  addTextToChat,
  copyToClipboard,
  errorText,
  getBrowserState,
  openNewTab,
  pick,
  screenshotToChat,
  searchTheWeb,
  sendToPhone,
  showNotice,
} from "./store";
import { history } from "./pageControl";

export interface ElementAnswer {
  url?: string;
  title?: string;
  viewport?: { width: number; height: number };
  item?: PickItem;
  html?: string;
}

/** Asks the core once for the element under the right-click; a failure counts as none. */
export function requestContextElement(tab: number): Promise<ElementAnswer | null> {
  return call<ElementAnswer | null>("browser_context_element", { tab }).then(
    (answer) => (answer && typeof answer === "object" ? answer : null),
    () => null,
  );
}

export async function copyLabelled(text: string, label: string): Promise<void> {
  try {
    await copyToClipboard(text);
    showNotice(`${label} copied`);
  } catch {
    showNotice(`Couldn't copy the ${label.toLowerCase()}`, "error");
  }
}

function failing(run: Promise<unknown>): void {
  void run.catch((error: unknown) => showNotice(errorText(error), "error"));
}

function openInDefault(address: string): void {
  failing(openUrl(address));
}

function sendPhone(text: string, label: string): void {
  failing(sendToPhone(text.trim(), label));
}

/** The chat text of a link on a page: the link text in quotes and the address, or the address alone. */
export function linkChatText(page: string, link: string, linkText: string | undefined): string {
  const text = linkText?.trim();
  return `Link on ${shortAddress(page)}:\n${text ? `"${text}" → ${link}` : link}`;
}

export async function runPageAction(action: PageAction, target: ContextMenuTarget, element: Promise<ElementAnswer | null>): Promise<void> {
  const state = getBrowserState();
  const tab = state.tabs.find((t) => t.id === target.tab);
  if (!tab) return;
  const page = target.pageUrl || tab.url;
  const link = target.linkUrl ?? "";
  const source = target.sourceUrl ?? "";
  const selection = target.selection?.trim() ?? "";
  const withElement = async (use: (answer: ElementAnswer & { item: PickItem }) => void | Promise<void>) => {
    const answer = await element;
    if (!answer?.item) {
      showNotice("Couldn't find the clicked element", "error");
      return;
    }
    await use(answer as ElementAnswer & { item: PickItem });
  };
  switch (action) {
    case "openLinkNewTab":
      openNewTab(link);
      return;
    case "openLinkBackground":
      openInBackgroundTab(link);
      return;
    case "openLinkDefault":
      return openInDefault(link);
    case "copyLink":
      return copyLabelled(link, "Link");
    case "addLink":
      addTextToChat("Link", shortAddress(link, 60), linkChatText(page, link, target.linkText));
      return;
    case "sendLink":
      return sendPhone(link, "Link");
    case "openImageNewTab":
      openNewTab(source);
      return;
    case "copyImage":
      return copyLabelled(source, "Image address");
    case "addImage": {
      const answer = await element;
      const rect = answer?.item?.rect;
      if (rect && rect.width >= 1 && rect.height >= 1) return screenshotToChat(tab.id, { ...rect });
      addTextToChat("Image", shortAddress(source, 60), `Image on ${shortAddress(page)}: ${source}`);
      return;
    }
    case "sendImage":
      return sendPhone(source, "Image address");
    case "copySelection":
      return copyLabelled(selection, "Text");
    case "searchSelection":
      searchTheWeb(selection);
      return;
    case "addSelection":
      addTextToChat("Selection", shortAddress(page, 60), `Selected text on ${shortAddress(page)}:\n${selection}`);
      return;
    case "sendSelection":
      return sendPhone(selection, "Text");
    case "copySelector":
      return withElement((a) => copyLabelled(a.item.path ?? "", "Selector"));
    case "copyHtml":
      return withElement((a) => copyLabelled(a.html ?? "", "HTML"));
    case "addElement":
      return withElement((a) => {
        addTextToChat("Element", `<${a.item.tag ?? "element"}>`, picksText({ url: a.url, title: a.title, viewport: a.viewport }, [a.item]));
      });
    case "addConsoleErrors": {
      const { count, text } = consoleErrorsText(tab.console, (row) => consoleEntryText(row, tab.url));
      if (count) addTextToChat("Console errors", String(count), text);
      return;
    }
    case "clearSiteData":
      try {
        await call("browser_page_action", { tab: tab.id, action: "clearSiteData" });
        showNotice("Site data cleared");
      } catch (error) {
        showNotice(errorText(error), "error");
      }
      return;
    case "inspect":
      return failing(call("browser_devtools", { tab: tab.id }));
    case "print":
      return failing(call("browser_page_action", { tab: tab.id, action: "print" }));
    case "back":
    case "forward":
    case "reload":
    case "hardReload":
      return history(tab.id, action);
    case "pick":
      return pick(tab.id, "element");
    case "screenshotArea":
      return pick(tab.id, "area");
    case "screenshotPage":
      return screenshotToChat(tab.id, null);
    case "addPage":
      addTextToChat("Page", shortAddress(page, 60), `Browser page: ${tab.title ? `${tab.title} · ` : ""}${page}`);
      return;
    case "sendPage":
      return sendPhone(page, "Page");
    case "copyPage":
      return copyLabelled(page, "Address");
    case "openPageDefault":
      return openInDefault(page);
  }
}
