import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, render, waitFor } from "@testing-library/react";
import { linkPreviewModePref } from "../../settings";
import { FakeBridge, flush } from "../../harness/testing/fakeBridge";
import { MarkdownView } from "./MarkdownView";
import { CARD_CACHE_SIZE, cardCacheKeys, cardPreview, chipPreview, clearLinkPreviewCaches, markLinkCards, setImageReducer, reduceImage } from "./linkPreview";
import type { HastNode } from "./rehype";

const ICON = "data:image/png;base64,iVBORw0KGgo=";
let bridge: FakeBridge;
beforeEach(() => {
  clearLinkPreviewCaches();
  bridge = new FakeBridge().install();
  bridge.handle("fetch_link_preview", (args) =>
    String(args.url).includes("none")
      ? Promise.reject("Could not resolve link preview host")
      : { title: `Page ${new URL(String(args.url)).pathname}`, faviconDataUrl: ICON, description: "About it", siteName: "Docs", imageDataUrl: args.includeImage ? ICON : null },
  );
  setImageReducer(async (url, width) => `${url}#${width}`);
});
afterEach(() => {
  setImageReducer(reduceImage);
  localStorage.clear();
  delete window.__ORVEX__;
});

const t = (value: string): HastNode => ({ type: "text", value });
const a = (href: string, text = href): HastNode => ({ type: "element", tagName: "a", properties: { href }, children: [t(text)] });
const el = (tagName: string, ...children: HastNode[]): HastNode => ({ type: "element", tagName, properties: {}, children });

function marked(node: HastNode) {
  markLinkCards()(el("root", node));
  const cards: string[] = [];
  const walk = (n: HastNode, under: boolean) => {
    const card = n.properties?.dataLinkCard;
    if (card) cards.push(`${card}:${n.properties?.href}`);
    const row = Array.isArray(n.properties?.className) && (n.properties?.className as string[]).includes("link-cards-below");
    if (row && under) cards.push("row");
    n.children?.forEach((c) => walk(c, true));
  };
  walk(node, false);
  return cards;
}

describe("which links get cards", () => {
  it.each<[string, HastNode, string[]]>([
    ["a few words and the only link", el("p", t("Read "), a("https://d.example/one"), t("  \n")), ["inline:https://d.example/one"]],
    ["a link alone in a list item", el("li", a("https://d.example/li")), ["inline:https://d.example/li"]],
    ["48 characters before the link", el("p", t("x".repeat(48)), a("https://d.example/48")), ["inline:https://d.example/48"]],
    ["49 characters before the link", el("p", t("x".repeat(49)), a("https://d.example/49")), ["row", "below:https://d.example/49"]],
    [
      "two distinct links, one repeated",
      el("p", t("See "), a("https://d.example/a"), t(" and "), a("https://d.example/b"), t(" then "), a("https://d.example/a"), t(".")),
      ["row", "below:https://d.example/a", "below:https://d.example/b"],
    ],
    [
      "at most four cards below",
      el("p", ...["1", "2", "3", "4", "5"].flatMap((n) => [t(" x "), a(`https://d.example/${n}`)]), t(" end")),
      ["row", "below:https://d.example/1", "below:https://d.example/2", "below:https://d.example/3", "below:https://d.example/4"],
    ],
    ["a link in code", el("p", t("Run "), el("code", a("https://d.example/code"))), []],
    ["a link before the last one", el("p", a("https://d.example/first"), t(" or "), a("https://d.example/last")), ["row", "below:https://d.example/first", "below:https://d.example/last"]],
    ["a mail link", el("p", a("mailto:a@b.example")), []],
  ])("%s", (_name, node, want) => {
    expect(marked(node)).toEqual(want);
  });

  it("puts the row before the first block child and hides the copies", () => {
    const item = el("li", t("Links: "), a("https://d.example/x"), t(" more"), el("ul", el("li", t("child"))));
    markLinkCards()(el("root", item));
    expect(item.children?.map((c) => c.tagName ?? c.type)).toEqual(["text", "a", "text", "span", "ul"]);
    expect(item.children?.[3].children?.[0].properties).toMatchObject({ dataLinkCard: "below", tabIndex: -1, ariaHidden: "true" });
    expect(item.children?.[1].properties?.dataCardBelow).toBe("true");
  });
});

describe("preview caches", () => {
  it("evicts the least recently used of 101 cards and asks a failed one again", async () => {
    for (let i = 0; i < CARD_CACHE_SIZE; i++) await cardPreview(`https://d.example/${i}`, 480);
    await cardPreview("https://d.example/0", 480);
    await cardPreview("https://d.example/new", 480);
    const keys = cardCacheKeys();
    expect(keys).toHaveLength(CARD_CACHE_SIZE);
    expect(keys).not.toContain("480 https://d.example/1");
    expect(keys).toContain("480 https://d.example/0");
    const asked = () => bridge.commands("fetch_link_preview").filter((c) => c.args.url === "https://d.example/none").length;
    await expect(cardPreview("https://d.example/none", 480)).rejects.toBeDefined();
    await expect(cardPreview("https://d.example/none", 480)).rejects.toBeDefined();
    await expect(chipPreview("https://d.example/none")).rejects.toBeDefined();
    expect(asked()).toBe(3);
  });

  it("reduces card images and asks chips without them", async () => {
    expect((await cardPreview("https://d.example/img", 960)).image).toBe(`${ICON}#960`);
    setImageReducer(async () => {
      throw new Error("Could not read the preview image");
    });
    const kept = await cardPreview("https://d.example/broken", 480);
    expect(kept.image).toBeUndefined();
    expect(kept.title).toBe("Page /broken");
    await chipPreview("https://d.example/chip");
    expect(bridge.commands("fetch_link_preview").at(-1)?.args).toEqual({ url: "https://d.example/chip" });
  });
});

describe("link previews always shown", () => {
  it("draws a card in place, cards below and chips", async () => {
    localStorage.setItem("orvex.linkPreviewMode", "always");
    const text = ["Read https://d.example/one", "", "The [guide](https://d.example/two) and [more](https://d.example/three) explain it.", "", "https://d.example/none"].join("\n");
    const { container } = render(<MarkdownView text={text} linkPreviews />);
    await waitFor(() => expect(container.querySelectorAll("[data-link-card]").length).toBe(3));
    const cards = [...container.querySelectorAll("[data-link-card]")].map((n) => n.getAttribute("href"));
    expect(cards).toEqual(["https://d.example/one", "https://d.example/two", "https://d.example/three"]);
    expect(container.querySelector('.link-cards-below [data-card-style="compact"]')).toBeTruthy();
    // The in-text links with cards below are chips; a failed lookup shows a chip in place of its card.
    await waitFor(() => expect(container.querySelector('[data-link-chip="https://d.example/none"]')).toBeTruthy());
    expect(container.querySelector('[data-link-chip="https://d.example/two"]')?.textContent).toBe("guide");
    await flush(2);
    expect(bridge.commands("fetch_link_preview").filter((c) => c.args.url === "https://d.example/one").every((c) => c.args.includeImage === true)).toBe(true);
  });

  it("shows plain links while streaming and with previews off; a stored mode 'x' reads hover", () => {
    localStorage.setItem("orvex.linkPreviewMode", "always");
    const { container, rerender } = render(<MarkdownView text="Read https://d.example/one" streaming linkPreviews />);
    expect(container.querySelector("[data-link-card], [data-link-chip]")).toBeNull();
    act(() => linkPreviewModePref.save("off"));
    rerender(<MarkdownView text="Read https://d.example/two" linkPreviews />);
    expect(container.querySelector("[data-link-card], [data-link-chip]")).toBeNull();
    expect(bridge.calls.some((c) => c.name === "fetch_link_preview")).toBe(false);
    localStorage.setItem("orvex.linkPreviewMode", "x");
    expect(linkPreviewModePref.load()).toBe("hover");
  });
});
