import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { prefs } from "../lib/preferences";
import { setEffectWorkerFactory, renderBackgroundEffect, type EffectWorker } from "./effectClient";
import { effectCacheKeys } from "./effectClient";
import {
  moveProjectChatBackground,
  orvoChatBackground,
  PROJECT_BACKGROUNDS_KEY,
  readProjectChatBackground,
  removeOrvoChatBackground,
  writeProjectChatBackground,
} from "./projectBackgrounds";

let bridge: FakeBridge;
const store = (map: unknown) => localStorage.setItem(PROJECT_BACKGROUNDS_KEY, JSON.stringify(map));
const stored = () => JSON.parse(localStorage.getItem(PROJECT_BACKGROUNDS_KEY) ?? "{}");

beforeEach(() => {
  localStorage.clear();
  bridge = new FakeBridge().install();
});

describe("project background entries", () => {
  it("reads legacy, partial and invalid fields with their fallbacks", () => {
    prefs.chatBackgroundEmptyOpacity.save(0.2);
    prefs.chatBackgroundSessionOpacity.save(0.4);
    prefs.chatBackgroundScope.save("empty");
    store({
      legacy: { path: "/l.png", opacity: 0.9 },
      partial: { path: "/p.png", emptyOpacity: 0.3, scope: "sometimes", effect: "sparkle" },
      bare: { path: " /b.png " },
      blank: { path: "  " },
    });
    expect(readProjectChatBackground("legacy")).toMatchObject({ emptyOpacity: 0.65, sessionOpacity: 0.65 });
    expect(readProjectChatBackground("partial")).toEqual({ path: "/p.png", emptyOpacity: 0.3, sessionOpacity: 0.3, scope: "empty", effect: "none" });
    expect(readProjectChatBackground("bare")).toMatchObject({ path: "/b.png", emptyOpacity: 0.2, sessionOpacity: 0.4 });
    expect(readProjectChatBackground("blank")).toBeNull();
    localStorage.setItem(PROJECT_BACKGROUNDS_KEY, "{broken");
    expect(readProjectChatBackground("legacy")).toBeNull();
  });

  it("writes clamped values and a valid scope, and moves without overwriting", () => {
    writeProjectChatBackground("a", { path: "/a.png", emptyOpacity: 2, sessionOpacity: 0, scope: "x" as never, effect: "halftone" });
    expect(stored().a).toEqual({ path: "/a.png", emptyOpacity: 0.65, sessionOpacity: 0.05, scope: "all", effect: "halftone" });
    writeProjectChatBackground("b", { path: "/b.png", emptyOpacity: 0.3, sessionOpacity: 0.3, scope: "empty", effect: "none" });
    moveProjectChatBackground("a", "b");
    expect(Object.keys(stored())).toEqual(["b"]);
    expect(stored().b.path).toBe("/b.png");
  });

  it("gives orvos the fixed look and removes their image", async () => {
    writeProjectChatBackground("orvo:o1", { path: "/o.png", emptyOpacity: 0.5, sessionOpacity: 0.5, scope: "empty", effect: "none" });
    expect(orvoChatBackground("o1")).toEqual({ path: "/o.png", emptyOpacity: 0.24, sessionOpacity: 0.24, scope: "all", effect: "gradient-blur" });
    bridge.handle("remove_project_chat_background", () => null);
    await removeOrvoChatBackground("o1");
    expect(orvoChatBackground("o1")).toBeNull();
    expect(bridge.commands("remove_project_chat_background").map((c) => c.args)).toEqual([{ project: "orvo:o1" }]);
  });
});

describe("the effects client", () => {
  it("loads a source once, caches one dither rendering for both schemes and drops failures", async () => {
    const sent: Record<string, unknown>[] = [];
    let failNext = false;
    const worker: EffectWorker = {
      onmessage: null,
      postMessage(message: unknown) {
        const m = message as Record<string, unknown>;
        sent.push(m);
        queueMicrotask(() => {
          const reply = m.kind === "load" ? { id: m.id } : failNext ? { id: m.id, error: "Background source is not loaded." } : { id: m.id, result: new Blob(["png"]) };
          worker.onmessage?.({ data: reply } as MessageEvent);
        });
      },
    };
    setEffectWorkerFactory(() => worker);
    globalThis.fetch = (async () => new Response(new Uint8Array([1, 2, 3]))) as typeof fetch;
    await renderBackgroundEffect("/a.png?v=1", "asset://a", "dither", true);
    await renderBackgroundEffect("/a.png?v=1", "asset://a", "dither", false);
    expect(sent.map((m) => m.kind)).toEqual(["load", "render"]);
    expect(sent[1]).toMatchObject({ effect: "dither", light: false });
    failNext = true;
    await expect(renderBackgroundEffect("/a.png?v=1", "asset://a", "halftone", true)).rejects.toThrow("Background source is not loaded.");
    await Promise.resolve();
    expect(effectCacheKeys().renderings).toEqual(["/a.png?v=1:dither:false"]);
    failNext = false;
    for (const v of [2, 3, 4]) await renderBackgroundEffect(`/a.png?v=${v}`, "asset://a", "none", false);
    expect(effectCacheKeys().loads).toEqual(["/a.png?v=2", "/a.png?v=3", "/a.png?v=4"]);
    setEffectWorkerFactory(null);
  });
});
