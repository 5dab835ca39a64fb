// Inbox media in an item's Markdown: one fetch for two elements of one
// address, images and videos by their bytes, and the plain link otherwise.
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { MarkdownView, registerInboxMediaView } from "../../chat";
import { FakeBridge } from "../../harness/testing/fakeBridge";
import { forgetInboxMediaForTest } from "../media";
import { InboxMedia, inboxMediaView } from "./InboxMedia";

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
const MP4 = new Uint8Array([0, 0, 0, 24, ...[..."ftypisom"].map((c) => c.charCodeAt(0))]);
let bridge: FakeBridge;
let made: string[];
let revoked: string[];

beforeEach(() => {
  forgetInboxMediaForTest();
  bridge = new FakeBridge().install();
  made = [];
  revoked = [];
  URL.createObjectURL = vi.fn((b: Blob) => (made.push(b.type), `blob:${made.length}`));
  URL.revokeObjectURL = vi.fn((u: string) => void revoked.push(u));
});
afterEach(() => {
  cleanup();
  delete window.__ORVEX__;
});

describe("InboxMedia", () => {
  it("fetches one address once for two elements and shows images and videos by their bytes", async () => {
    bridge.handle("fetch_inbox_media", ({ url }) => (String(url).endsWith(".mp4") ? MP4.slice().buffer : PNG.slice().buffer));
    const src = "https://github.com/user-attachments/assets/a";
    const { unmount } = render(
      <>
        <InboxMedia src={src} alt=" Screenshot " />
        <InboxMedia src={src} />
        <InboxMedia src="https://uploads.linear.app/clip.mp4" />
      </>,
    );
    await waitFor(() => expect(document.querySelectorAll("img.inbox-media")).toHaveLength(2));
    expect(bridge.commands("fetch_inbox_media")).toHaveLength(2);
    expect(screen.getByTitle("Screenshot").getAttribute("alt")).toBe(" Screenshot ");
    expect(screen.getAllByTitle("Image")).toHaveLength(1);
    await waitFor(() => expect(document.querySelector("video")).not.toBeNull());
    expect(made.sort()).toEqual(["image/png", "image/png", "video/mp4"]);
    unmount();
    expect(revoked).toHaveLength(3);
  });

  it("shows the link when the fetch fails or the bytes are no media", async () => {
    bridge.handle("fetch_inbox_media", ({ url }) => (String(url).endsWith("bad") ? Promise.reject(new Error("Could not fetch media")) : new TextEncoder().encode("<html>").buffer));
    render(
      <>
        <InboxMedia src="https://uploads.linear.app/bad" alt="broken" />
        <InboxMedia src="https://uploads.linear.app/page" />
      </>,
    );
    await screen.findByText("broken");
    await screen.findByText("https://uploads.linear.app/page");
    expect(made).toEqual([]);
  });

  it("takes media links and images of inbox Markdown, and leaves other text alone", async () => {
    registerInboxMediaView(inboxMediaView);
    bridge.handle("fetch_inbox_media", () => PNG.slice().buffer);
    render(<MarkdownView text={"![shot](https://github.com/user-attachments/assets/b)\n\n[page](https://github.com/acme/app/pull/1)"} inboxMedia />);
    await waitFor(() => expect(document.querySelector("img.inbox-media")).not.toBeNull());
    expect(bridge.commands("fetch_inbox_media").map((c) => c.args.url)).toEqual(["https://github.com/user-attachments/assets/b"]);
  });
});
