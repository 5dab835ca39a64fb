import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render, waitFor } from "@testing-library/react";
import { FakeBridge } from "../../harness/testing/fakeBridge";
import { MarkdownView } from "./MarkdownView";

const ICON = "data:image/png;base64,iVBORw0KGgo=";
let bridge: FakeBridge;
beforeEach(() => {
  bridge = new FakeBridge().install();
  bridge.handle("fetch_link_preview", (args) =>
    String(args.url).includes("none")
      ? Promise.reject("Could not resolve link preview host")
      : { title: `Page ${new URL(String(args.url)).pathname}`, faviconDataUrl: ICON, description: "About it", siteName: "Docs", imageDataUrl: null },
  );
});
afterEach(() => {
  localStorage.clear();
  delete window.__ORVEX__;
});

describe("link previews always shown", () => {
  it("turns a link ending its paragraph into a card and others into chips, at most four cards", async () => {
    localStorage.setItem("orvex.linkPreviewMode", "always");
    const text = [
      "Read https://d.example/one",
      "",
      "The [guide](https://d.example/two) explains it.",
      "",
      "- https://d.example/three",
      "- https://d.example/four",
      "- https://d.example/five",
      "- https://d.example/six",
      "",
      "https://d.example/none",
    ].join("\n");
    const { container } = render(<MarkdownView text={text} linkPreviews />);
    await waitFor(() => expect(container.querySelectorAll("[data-link-card-view]").length).toBe(4));
    const cards = [...container.querySelectorAll("[data-link-card-view]")].map((a) => a.getAttribute("href"));
    expect(cards).toEqual(["https://d.example/one", "https://d.example/three", "https://d.example/four", "https://d.example/five"]);
    await waitFor(() => expect(container.querySelectorAll("[data-link-chip]").length).toBe(2));
    expect(container.querySelector('[data-link-chip="https://d.example/two"]')?.textContent).toBe("Page /two");
    // Past the four cards a standing link is a chip; a failed lookup leaves the link as written.
    expect(container.querySelector('[data-link-chip="https://d.example/six"]')).toBeTruthy();
    expect(container.querySelector('a[href="https://d.example/none"]')?.textContent).toBe("https://d.example/none");
    expect(bridge.calls.filter((c) => c.name === "fetch_link_preview").every((c) => c.args.includeImage === false)).toBe(true);
  });

  it("shows plain links while streaming and with previews off", () => {
    localStorage.setItem("orvex.linkPreviewMode", "always");
    const { container, rerender } = render(<MarkdownView text="Read https://d.example/one" streaming linkPreviews />);
    expect(container.querySelector("[data-link-card-view], [data-link-chip]")).toBeNull();
    localStorage.setItem("orvex.linkPreviewMode", "off");
    rerender(<MarkdownView text="Read https://d.example/two" linkPreviews />);
    expect(container.querySelector("[data-link-card-view], [data-link-chip]")).toBeNull();
    expect(bridge.calls.some((c) => c.name === "fetch_link_preview")).toBe(false);
  });
});
