import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { OPEN_IN_BROWSER_EVENT } from "../terminal";
import {
  ARTIFACTS_CHANGED_EVENT,
  ArtifactReader,
  artifactPageUrl,
  collectArtifactCards,
  HtmlArtifactFrame,
  saveArtifact,
  useArtifact,
  withArtifactCard,
  withoutArtifactCard,
  type ArtifactRecord,
} from "./index";

const record = (id: string, over: Partial<ArtifactRecord> = {}): ArtifactRecord => ({ id, kind: "document", title: `Title ${id}`, body: `Body of ${id}`, createdAt: 1, updatedAt: 2, ...over });

describe("artifact cards of a session", () => {
  const a = { id: "a", kind: "html" as const, title: "Chart" };
  const b = { id: "b", kind: "document" as const, title: "Plan" };
  const session = { id: "s", blocks: [{ id: "u1", role: "user", artifactCards: [a, b] }, { id: "u2", role: "user" }, { id: "u3", artifactCards: [b] }] };

  it("withArtifactCard replaces a card of the same artifact and puts it last, leaving other blocks alone", () => {
    const revised = { ...a, title: "Chart v2" };
    const next = withArtifactCard(session, "u1", revised);
    expect(next.blocks[0]).toEqual({ id: "u1", role: "user", artifactCards: [b, revised] });
    expect(next.blocks[1]).toBe(session.blocks[1]);
    expect(withArtifactCard(session, "u2", a).blocks[1]).toEqual({ id: "u2", role: "user", artifactCards: [a] });
  });

  it("withoutArtifactCard drops every card of the id, an emptied list with it, and keeps the object when none is carried", () => {
    const next = withoutArtifactCard(session, "b");
    expect(next.blocks).toEqual([{ id: "u1", role: "user", artifactCards: [a] }, { id: "u2", role: "user" }, { id: "u3" }]);
    expect(next.blocks[1]).toBe(session.blocks[1]);
    expect(withoutArtifactCard(session, "nobody")).toBe(session);
  });

  it("collectArtifactCards keeps the first place and the last data of an id", () => {
    expect(collectArtifactCards([{ artifactCards: [a, b] }, { artifactCards: [{ ...a, title: "Later" }] }])).toEqual([{ ...a, title: "Later" }, b]);
  });

  it("an html artifact's page is on the artifact scheme", () => {
    expect(artifactPageUrl("page-1_A")).toBe("orvoartifact://localhost/page-1_A");
  });
});

describe("loading and saving", () => {
  let bridge: FakeBridge;
  let stored: Map<string, ArtifactRecord>;
  beforeEach(() => {
    stored = new Map([["a", record("a")]]);
    bridge = new FakeBridge().install();
    bridge.handle("artifacts_get", (args) => stored.get(String(args.id)) ?? null);
    bridge.handle("artifacts_upsert", (args) => {
      const a = args.artifact as ArtifactRecord;
      if (a.title === "fail") throw "Content is too large";
      const saved = { ...record(a.id), ...a, updatedAt: 3 };
      stored.set(a.id, saved);
      return saved;
    });
    bridge.handle("artifacts_delete", (args) => {
      stored.delete(String(args.id));
      return null;
    });
  });
  afterEach(() => {
    cleanup();
    delete window.__ORVEX__;
  });

  it("a save announces itself and every useArtifact of the window reads again; a failed one announces nothing", async () => {
    const first = renderHook(() => useArtifact("a"));
    const second = renderHook(() => useArtifact("a"));
    await waitFor(() => expect(second.result.current.loaded).toBe(true));
    expect(first.result.current.artifact?.title).toBe("Title a");
    const heard = vi.fn();
    window.addEventListener(ARTIFACTS_CHANGED_EVENT, heard);
    await act(() => saveArtifact({ id: "a", kind: "document", title: "New", body: "x" }));
    await waitFor(() => expect(first.result.current.artifact?.title).toBe("New"));
    expect(second.result.current.artifact?.title).toBe("New");
    await expect(saveArtifact({ id: "a", kind: "document", title: "fail", body: "x" })).rejects.toBe("Content is too large");
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener(ARTIFACTS_CHANGED_EVENT, heard);
  });

  it("a failed load keeps the artifact last loaded and says so", async () => {
    const hook = renderHook(() => useArtifact("a"));
    await waitFor(() => expect(hook.result.current.artifact?.id).toBe("a"));
    bridge.handle("artifacts_get", () => {
      throw "database is locked";
    });
    act(() => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(hook.result.current.error).toBe("Could not load this document."));
    expect(hook.result.current.artifact?.id).toBe("a");
  });

  it("the reader shows, copies and deletes, then closes; a deleted artifact is no longer available", async () => {
    const onClose = vi.fn();
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const asked: string[] = [];
    bridge.handle("plugin:dialog|message", (args) => {
      asked.push(String(args.message));
      return "Delete";
    });
    render(<ArtifactReader id="a" onClose={onClose} />);
    expect(screen.getByText("Loading document…")).toBeTruthy();
    await screen.findByText("Body of a");
    fireEvent.click(screen.getByRole("button", { name: /Copy document/ }));
    await screen.findByText("Copied");
    expect(writeText).toHaveBeenCalledWith("Body of a");
    expect(document.querySelector("[data-artifact-reader] > [role=status]")?.textContent).toBe("Document copied");
    expect(screen.getByRole("button", { name: "Hide document" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Delete document/ }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(asked).toEqual(["Delete “Title a”?"]);
    act(() => void window.dispatchEvent(new Event("focus")));
    await screen.findByText("This document is no longer available.");
  });

  it("Escape closes the reader unless another view took the key; with onBack it goes back", async () => {
    const onClose = vi.fn();
    const onBack = vi.fn();
    render(<ArtifactReader id="a" onClose={onClose} onBack={onBack} />);
    await screen.findByText("Body of a");
    expect(screen.getByRole("button", { name: "Hide overview" })).toBeTruthy();
    const taken = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
    taken.preventDefault();
    window.dispatchEvent(taken);
    expect(onBack).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("the frame of an html artifact", () => {
  afterEach(() => {
    cleanup();
    document.documentElement.className = "";
  });
  const frameOf = () => document.querySelector("iframe[data-html-artifact]") as HTMLIFrameElement;
  const fromFrame = (data: unknown, source: MessageEventSource | null = frameOf().contentWindow) => act(() => void window.dispatchEvent(new MessageEvent("message", { data, source })));

  it("is sandboxed to scripts, sends no referrer and carries the version", () => {
    render(<HtmlArtifactFrame id="p1" title="Chart" version={17} />);
    const frame = frameOf();
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    expect(frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(frame.getAttribute("src")).toBe("orvoartifact://localhost/p1?v=17");
    expect(frame.title).toBe("Chart");
  });

  it("is 240 px until its page reports a height, never below 80, and ignores other windows and bad heights", () => {
    render(<HtmlArtifactFrame id="p1" title="Chart" version={1} />);
    expect(frameOf().style.height).toBe("240px");
    fromFrame({ type: "orvex:height", height: 500 }, window);
    fromFrame({ type: "orvex:height", height: "500" });
    fromFrame({ type: "orvex:height", height: Number.NaN });
    expect(frameOf().style.height).toBe("240px");
    fromFrame({ type: "orvex:height", height: 10 });
    expect(frameOf().style.height).toBe("80px");
    fromFrame({ type: "orvex:height", height: 300.2 });
    expect(frameOf().style.height).toBe("301px");
  });

  it("posts the theme again when the application switches between light and dark, and shows once ready", () => {
    render(<HtmlArtifactFrame id="p1" title="Chart" version={1} />);
    const post = vi.spyOn(frameOf().contentWindow!, "postMessage");
    expect(frameOf().style.opacity).toBe("0");
    fromFrame({ type: "orvex:ready" });
    expect(frameOf().style.opacity).toBe("1");
    expect(post.mock.calls.at(-1)?.[0]).toMatchObject({ type: "orvex:theme", scheme: "dark", vars: { "--radius": "10px" } });
    post.mockClear();
    act(() => document.documentElement.classList.add("theme-light"));
    return waitFor(() => expect(post.mock.calls.at(-1)?.[0]).toMatchObject({ type: "orvex:theme", scheme: "light" }));
  });

  it("opens a clicked web link only while the frame has the focus", () => {
    const opened: string[] = [];
    const onOpen = (e: Event) => opened.push((e as CustomEvent<string>).detail);
    window.addEventListener(OPEN_IN_BROWSER_EVENT, onOpen);
    localStorage.setItem("orvex.terminalLinkTarget", "orvex");
    render(<HtmlArtifactFrame id="p1" title="Chart" version={1} />);
    fromFrame({ type: "orvex:open-link", url: "https://example.com/a" });
    frameOf().tabIndex = 0;
    frameOf().focus();
    fromFrame({ type: "orvex:open-link", url: "mailto:a@b.test" });
    fromFrame({ type: "orvex:open-link", url: "HTTPS://example.com/b" });
    expect(opened).toEqual(["https://example.com/b"]);
    window.removeEventListener(OPEN_IN_BROWSER_EVENT, onOpen);
    localStorage.clear();
  });
});
