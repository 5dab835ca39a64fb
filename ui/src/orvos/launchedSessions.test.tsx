// The Sessions tab's list over the store's answers at the process boundary,
// and the overview's page stack, as a person sees them.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { resetSessionClientForTests, type SpawnedSession } from "../sessionStore";
import { defaultFilters } from "../sidebar";
import { launchedSessionCache, type LiveLaunchSession } from "./launchedSessions";
import { LaunchedSessionList } from "./views/LaunchedSessionList";
import { OverviewPageStack } from "./views/OverviewPageStack";

let bridge: FakeBridge;
const agent = { name: "Nova", projects: [{ path: "/p/shop", name: "Shop" }] };
const launch = (id: string, cwd = "/p/shop", title = `Task ${id}`): SpawnedSession => ({ sessionId: id, cwd, title, harness: "codex", model: "gpt-5" });
const stored = (id: string, extra: Record<string, unknown> = {}) => ({ id, cwd: "/p/shop", harness: "codex", model: "gpt-5", title: `Stored ${id}`, createdAt: 5, updatedAt: Date.now(), ...extra });

beforeEach(() => {
  resetSessionClientForTests();
  launchedSessionCache.clear();
  bridge = new FakeBridge().install();
  bridge.handle("session_get", () => null);
});
afterEach(() => {
  delete window.__ORVEX__;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const rows = () => [...document.querySelectorAll("[data-orvo-session]")].map((e) => (e as HTMLElement).dataset.orvoSession);
const settle = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

function list(props: Partial<Parameters<typeof LaunchedSessionList>[0]> & { launches: SpawnedSession[] }) {
  const all = { agent, sessions: [] as LiveLaunchSession[], onOpen: async () => undefined, ...props };
  return render(<LaunchedSessionList {...all} />);
}

describe("LaunchedSessionList", () => {
  it("resolves stored, deleted, live and unreadable launches, and filters them like the sidebar", async () => {
    bridge.handle("session_list_by_project", (args) => {
      if (args.cwd === "/p/broken") throw new Error("database is locked");
      return [stored("a"), stored("c", { archived: true })];
    });
    const live: LiveLaunchSession = { id: "d", cwd: "/p/shop", harness: "claude", title: "Live one", busy: true, blocks: [] };
    const launches = [launch("a"), launch("b"), launch("c"), launch("d"), launch("e", "/p/broken")];
    const view = list({ launches, sessions: [live] });
    await settle();
    expect(rows()).toEqual(["a", "c", "d", "e"]);
    expect(document.querySelector('[data-orvo-session="e"]')?.textContent).toContain("Status unavailable");
    expect(document.querySelector('[data-orvo-session="d"]')?.textContent).toContain("Live one");

    view.rerender(<LaunchedSessionList agent={agent} launches={launches} sessions={[live]} filters={{ ...defaultFilters(), showUnavailable: true }} onOpen={async () => undefined} />);
    expect(rows()).toEqual(["b"]);
    const gone = document.querySelector('[data-orvo-session="b"]') as HTMLElement;
    expect(gone.hasAttribute("data-orvo-session-unavailable") && gone.hasAttribute("inert")).toBe(true);
    expect(gone.textContent).toContain("Unavailable");

    view.rerender(<LaunchedSessionList agent={agent} launches={launches} sessions={[live]} filters={{ ...defaultFilters(), showArchived: true }} onOpen={async () => undefined} />);
    expect(rows()).toEqual(["c"]);
  });

  it.each([
    ["every launch deleted", "", defaultFilters(), "The sessions Nova started have since been deleted."],
    ["a search matching none", "zzz", defaultFilters(), "No sessions match this search."],
    ["a filter matching none", "", { ...defaultFilters(), time: "today" as const }, "No sessions match these filters."],
  ])("%s says so", async (_name, query, filters, text) => {
    bridge.handle("session_list_by_project", () => []);
    list({ launches: [launch("x")], query, filters });
    await settle();
    expect(document.querySelector("[data-launches-empty]")?.textContent).toBe(text);
  });

  it("a search for the project's name shows all of its launches", async () => {
    bridge.handle("session_list_by_project", (args) => (args.cwd === "/p/shop" ? [stored("a"), stored("b")] : [{ ...stored("z"), cwd: "/p/other" }]));
    list({ launches: [launch("a"), launch("b"), launch("z", "/p/other")], query: "shop" });
    await settle();
    expect(rows()).toEqual(["a", "b"]);
  });

  it("pages 32, 64, then 70 rows as the sentinel nears; a new search returns to 32 at the top", async () => {
    const observers: { callback: IntersectionObserverCallback; options?: IntersectionObserverInit }[] = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
          observers.push({ callback, options });
        }
        observe() {}
        disconnect() {}
      },
    );
    const ids = Array.from({ length: 70 }, (_, i) => `s${i}`);
    bridge.handle("session_list_by_project", () => ids.map((id) => stored(id, { title: `Fix ${id}` })));
    const scroller = document.createElement("div");
    scroller.style.overflowY = "auto";
    document.body.appendChild(scroller);
    const view = render(<LaunchedSessionList agent={agent} launches={ids.map((id) => launch(id))} sessions={[]} onOpen={async () => undefined} />, { container: scroller });
    await settle();
    expect(rows()).toHaveLength(32);
    expect(observers.at(-1)?.options?.rootMargin).toBe("240px");
    expect(observers.at(-1)?.options?.root === scroller).toBe(true);
    const near = () => act(() => observers.at(-1)!.callback([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
    await near();
    expect(rows()).toHaveLength(64);
    await near();
    expect(rows()).toHaveLength(70);
    expect(document.querySelector("[data-launches-sentinel]")).toBeNull();
    scroller.scrollTop = 500;
    view.rerender(<LaunchedSessionList agent={agent} launches={ids.map((id) => launch(id))} sessions={[]} query="fix" onOpen={async () => undefined} />);
    expect(rows()).toHaveLength(32);
    expect(scroller.scrollTop).toBe(0);
    scroller.remove();
  });

  it("a newer resolution drops an older one's late answer; a live launch not yet stored takes the current time", async () => {
    let release: (rows: unknown[]) => void = () => undefined;
    bridge.handle("session_list_by_project", (args) =>
      args.cwd === "/p/old" ? new Promise((resolve) => (release = resolve)) : [stored("n", { cwd: "/p/new" })],
    );
    const live: LiveLaunchSession = { id: "fresh", cwd: "/p/new", harness: "codex", title: "Just started", blocks: [] };
    const view = list({ launches: [launch("o", "/p/old")] });
    view.rerender(<LaunchedSessionList agent={agent} launches={[launch("n", "/p/new"), launch("fresh", "/p/new")]} sessions={[live]} onOpen={async () => undefined} />);
    await settle();
    release([stored("o", { cwd: "/p/old" })]);
    await settle();
    expect(rows()).toEqual(["n", "fresh"]);
    expect(launchedSessionCache.has("o")).toBe(false);
    expect(document.querySelector('[data-orvo-session="fresh"]')?.textContent).toMatch(/Just started.*now|now.*Just started/s);
  });

  it("an open that fails shows its message, or the plain text when it has none", async () => {
    bridge.handle("session_list_by_project", () => [stored("a")]);
    let failure: unknown = new Error("Session moved");
    list({ launches: [launch("a")], onOpen: async () => Promise.reject(failure) });
    await settle();
    fireEvent.click(screen.getByText("Stored a"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Session moved");
    failure = {};
    fireEvent.click(screen.getByText("Stored a"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Could not open this session.");
  });
});

describe("OverviewPageStack", () => {
  const layer = (key: string) => document.querySelector(`[data-overview-page="${key}"]`) as HTMLElement | null;
  const base = () => document.querySelector("[data-overview-base]") as HTMLElement;
  const frame = () => act(() => vi.advanceTimersByTime(20));
  const stack = (keys: string[]) => <OverviewPageStack pages={keys.map((key) => ({ key, node: <p>{key}</p> }))}>main</OverviewPageStack>;

  it("covers what lies under the top page, slides a popped page out and drops it after 280 ms unless it comes back", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    const view = render(stack([]));
    view.rerender(stack(["one", "two"]));
    await frame();
    expect([base().style.transform, base().style.opacity]).toEqual(["translateX(-18%)", "0"]);
    expect([layer("one")!.style.transform, layer("one")!.style.opacity]).toEqual(["translateX(-18%)", "0"]);
    expect(layer("two")!.style.transform).toBe("none");
    expect(base().hasAttribute("inert") && layer("one")!.hasAttribute("inert")).toBe(true);

    view.rerender(stack(["one"]));
    expect(layer("two")!.style.transform).toBe("translateX(100%)");
    expect(layer("one")!.style.transform).toBe("none");
    act(() => vi.advanceTimersByTime(279));
    expect(layer("two")).not.toBeNull();
    view.rerender(stack(["one", "two"]));
    act(() => vi.advanceTimersByTime(300));
    expect(layer("two")?.style.transform).toBe("none");

    view.rerender(stack(["one"]));
    act(() => vi.advanceTimersByTime(280));
    expect(layer("two")).toBeNull();
  });

  it("undoes a scroll of its own container at once", () => {
    render(stack(["one"]));
    const box = document.querySelector("[data-overview-stack]") as HTMLElement;
    box.scrollTop = 40;
    box.scrollLeft = 30;
    fireEvent.scroll(box);
    expect([box.scrollTop, box.scrollLeft]).toEqual([0, 0]);
  });
});
