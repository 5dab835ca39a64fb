import { act, render, screen } from "@testing-library/react";
import { Suspense } from "react";
import { lazyView, preloadWhenIdle, ViewErrorBoundary } from "./lazyView";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const Hello = ({ name }: { name: string }) => <p>hello {name}</p>;

describe("lazyView", () => {
  it("loads a suspending view's module once for two quick opens and shows it in both", async () => {
    const pending = deferred<typeof Hello>();
    const loader = vi.fn(() => pending.promise);
    const View = lazyView(loader, { suspense: false });
    render(
      <Suspense fallback={<p>loading</p>}>
        <View name="a" />
        <View name="b" />
      </Suspense>,
    );
    void View.preload();
    expect(screen.getByText("loading")).toBeTruthy();
    await act(async () => pending.resolve(Hello));
    expect(screen.getByText("hello a")).toBeTruthy();
    expect(screen.getByText("hello b")).toBeTruthy();
    expect(loader).toHaveBeenCalledTimes(1);
    expect(View.loaded()).toBe(true);
  });

  it("retries a failed load on the next use, in both modes", async () => {
    for (const suspense of [true, false]) {
      let attempt = 0;
      const loader = vi.fn(() => (++attempt === 1 ? Promise.reject(new Error("offline")) : Promise.resolve(Hello)));
      const View = lazyView(loader, { suspense });
      const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
      const first = render(
        <ViewErrorBoundary>
          <Suspense fallback={null}>
            <View name="x" />
          </Suspense>
        </ViewErrorBoundary>,
      );
      await act(async () => {
        await new Promise((r) => setTimeout(r, 0));
      });
      expect(screen.queryByText("hello x")).toBeNull();
      first.unmount();
      // Opening a suspending view starts its load again; a placeholder view retries on mount.
      if (!suspense) void View.preload().catch(() => undefined);
      const second = render(
        <Suspense fallback={null}>
          <View name="y" />
        </Suspense>,
      );
      await act(async () => {
        await new Promise((r) => setTimeout(r, 0));
      });
      errors.mockRestore();
      expect(screen.getByText("hello y"), `suspense ${suspense}`).toBeTruthy();
      expect(loader).toHaveBeenCalledTimes(2);
      second.unmount();
    }
  });
});

describe("preloadWhenIdle", () => {
  it("runs the preloads after two frames and an idle period, none when cancelled before, ignoring failures", () => {
    const frames: FrameRequestCallback[] = [];
    const idles: IdleRequestCallback[] = [];
    const raf = vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(cb));
    const idle = vi.fn((cb: IdleRequestCallback) => idles.push(cb));
    (window as unknown as { requestIdleCallback: unknown }).requestIdleCallback = idle;
    try {
      const ran: string[] = [];
      const runFrame = () => frames.shift()!(0);
      preloadWhenIdle([() => (ran.push("a"), Promise.reject(new Error("x"))), () => (ran.push("b"), Promise.resolve())]);
      runFrame();
      expect(idles).toHaveLength(0);
      runFrame();
      expect(idle).toHaveBeenCalledWith(expect.any(Function), { timeout: 1000 });
      expect(ran).toEqual([]);
      idles.shift()!({ didTimeout: false, timeRemaining: () => 10 });
      expect(ran).toEqual(["a", "b"]);

      const cancel = preloadWhenIdle([() => (ran.push("c"), Promise.resolve())]);
      runFrame();
      cancel();
      while (frames.length) runFrame();
      while (idles.length) idles.shift()!({ didTimeout: false, timeRemaining: () => 10 });
      expect(ran).toEqual(["a", "b"]);
    } finally {
      raf.mockRestore();
      delete (window as unknown as { requestIdleCallback?: unknown }).requestIdleCallback;
    }
  });
});

describe("the lazy view table", () => {
  it("gives each registered view its table mode and leaves the others out", async () => {
    const { LAZY_VIEWS, lazyViewOf, preloadLazyView, registerLazyView } = await import("./lazyViews");
    expect(LAZY_VIEWS).toHaveLength(19);
    expect(new Set(LAZY_VIEWS.map((v) => v.name)).size).toBe(19);
    // Not registered: nothing to draw and a preload that loads nothing.
    expect(lazyViewOf("whiteboard")).toBeNull();
    await expect(preloadLazyView("whiteboard")).resolves.toBeNull();

    const loader = vi.fn(() => Promise.resolve(Hello));
    const Board = registerLazyView("session board", loader);
    expect(registerLazyView("session board", () => Promise.reject(new Error("second")))).toBe(Board);
    expect(lazyViewOf("session board")).toBe(Board);
    // Placeholder mode: nothing while loading, no Suspense needed around it.
    render(<Board name="board" />);
    expect(screen.queryByText("hello board")).toBeNull();
    await act(async () => {
      await preloadLazyView("session board");
    });
    expect(screen.getByText("hello board")).toBeTruthy();
    expect(loader).toHaveBeenCalledTimes(1);

    // Suspending mode for a suspending entry.
    const pending = deferred<typeof Hello>();
    const Notes = registerLazyView("notes", () => pending.promise);
    render(
      <Suspense fallback={<p>waiting</p>}>
        <Notes name="notes" />
      </Suspense>,
    );
    expect(screen.getByText("waiting")).toBeTruthy();
    await act(async () => pending.resolve(Hello));
    expect(screen.getByText("hello notes")).toBeTruthy();
  });
});
