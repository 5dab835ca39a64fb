import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { classifyInboxMedia, forgetInboxMediaForTest, INBOX_MEDIA_CACHE_BYTES, inboxMediaCacheSizeForTest, isInboxMediaUrl, loadInboxMedia, rememberInboxMedia } from "./media";

const bytesOf = (...parts: (string | number[])[]) => new Uint8Array(parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : p)));

describe("inbox media", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    forgetInboxMediaForTest();
    bridge = new FakeBridge().install();
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("knows GitHub's and Linear's media addresses", () => {
    const cases: [string, boolean][] = [
      ["https://github.com/user-attachments/assets/abc", true],
      ["https://github.com/o/r/assets/123/x.png", true],
      ["https://github.com/o/r/assets/12a/x.png", false],
      ["https://github.com/o/r/assets", false],
      ["https://private-user-images.githubusercontent.com/x.png", true],
      ["https://uploads.linear.app/x", true],
      ["https://user:pw@uploads.linear.app/x", false],
      ["http://uploads.linear.app/x", false],
      ["https://uploads.linear.app/a/%2E%2E/x", false],
      ["https://github-production-user-asset-6210df.s3.amazonaws.com/x", false],
      ["not a url", false],
    ];
    for (const [url, media] of cases) expect(isInboxMediaUrl(url), url).toBe(media);
  });

  it("tells images from videos by their first bytes", () => {
    expect(classifyInboxMedia(bytesOf([0, 0, 0, 0x1c], "ftypavif", [0, 0]))).toEqual({ kind: "image", mime: "image/avif" });
    expect(classifyInboxMedia(bytesOf([0, 0, 0, 0x1c], "ftypisom", [0, 0]))).toEqual({ kind: "video", mime: "video/mp4" });
    expect(classifyInboxMedia(bytesOf([0, 0, 0, 0x1c], "ftypqt  ", [0, 0]))).toEqual({ kind: "video", mime: "video/quicktime" });
    expect(classifyInboxMedia(bytesOf([0x1a, 0x45, 0xdf, 0xa3, 1]))).toEqual({ kind: "video", mime: "video/webm" });
    expect(classifyInboxMedia(bytesOf("<html>"))).toBeNull();
  });

  it("shares one call per address, caches answers and tries again after a failure", async () => {
    let answer: (v: ArrayBuffer) => void = () => {};
    bridge.handle("fetch_inbox_media", () => new Promise<ArrayBuffer>((r) => (answer = r)));
    const a = loadInboxMedia("https://uploads.linear.app/x ");
    const b = loadInboxMedia("https://uploads.linear.app/x");
    await flush();
    answer(new Uint8Array([1, 2, 3]).buffer);
    expect(await a).toEqual(await b);
    expect(await loadInboxMedia("https://uploads.linear.app/x")).toEqual(new Uint8Array([1, 2, 3]));
    expect(bridge.commands("fetch_inbox_media")).toHaveLength(1);

    bridge.handle("fetch_inbox_media", () => Promise.reject(new Error("Could not fetch media")));
    await expect(loadInboxMedia("https://uploads.linear.app/y")).rejects.toThrow("Could not fetch media");
    await expect(loadInboxMedia("https://uploads.linear.app/y")).rejects.toThrow("Could not fetch media");
    expect(bridge.commands("fetch_inbox_media")).toHaveLength(3);
  });

  it("keeps at most 32 MiB, dropping the least recently used", () => {
    const half = new Uint8Array(INBOX_MEDIA_CACHE_BYTES / 2);
    rememberInboxMedia("a", half);
    rememberInboxMedia("b", half);
    rememberInboxMedia("c", new Uint8Array(1));
    expect(inboxMediaCacheSizeForTest()).toBe(INBOX_MEDIA_CACHE_BYTES / 2 + 1);
    rememberInboxMedia("big", new Uint8Array(INBOX_MEDIA_CACHE_BYTES + 1));
    expect(inboxMediaCacheSizeForTest()).toBe(INBOX_MEDIA_CACHE_BYTES / 2 + 1);
  });
});
