// Focus and Zen on a real workspace store, with a page bridge answering the
// core's window commands (or failing them where a test asks).
import { createWorkspaceActions } from "./actions";
import { createSessionTab } from "../workspace";
import { createModeStore, type ModeStore } from "./modes";
import { createProjectActions } from "./projectActions";
import type { WindowActions } from "./windowActions";
import { createSessionActions } from "./sessionActions";
import { newSession, type Session } from "../workspace";
import { createWorkspaceStore } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { createViewStore } from "../workspace";

let enterFails = false;
const calls: string[] = [];

beforeEach(() => {
  localStorage.clear();
  calls.length = 0;
  enterFails = false;
  window.matchMedia = ((q: string) => ({ matches: q.includes("reduce"), media: q, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
  window.__ORVEX__ = {
    invoke: async (name: string) => {
      calls.push(name);
      if (name === "zen_window_enter") {
        if (enterFails) throw "Could not move the window.";
        return { bounds: { x: 0, y: 0, width: 1200, height: 800 }, maximized: false };
      }
      if (name === "zen_window_exit") return { x: 1200, y: 0, width: 400, height: 1000 };
      if (name === "session_get") return null;
      return null;
    },
    listen: () => () => {},
  } as never;
});

function setup(sessions: Session[]) {
  const tab = createSessionTab(sessions[0].id);
  const store = createWorkspaceStore(testWorkspaceState([tab], sessions));
  const tabs = createWorkspaceActions(store);
  const sessionActions = createSessionActions(store, tabs);
  const root: WindowActions = { store, tabs, sessions: sessionActions, projects: createProjectActions(store, tabs, sessionActions), views: createViewStore() };
  const modes: ModeStore = createModeStore(root);
  return { store, modes };
}

const chat = (id: string, cwd: string, busy = false): Session => ({ ...newSession({ id, cwd }), busy, blocks: [{ id: `${id}-u`, role: "user", text: "hi" }] as never });
const setBusy = (store: ReturnType<typeof setup>["store"], id: string, busy: boolean) =>
  store.set({ sessions: store.get().sessions.map((s) => (s.id === id ? { ...s, busy } : s)) });

describe("Focus mode", () => {
  it("takes the working chats in list order, adds chats that start working, and not one removed while it works", () => {
    const { store, modes } = setup([chat("a", "/p"), chat("b", "/q", true), chat("c", "/p", true)]);
    modes.observe();
    modes.toggleFocusMode();
    expect(modes.get().focusGrid.columns).toEqual([["b"], ["c"]]);
    setBusy(store, "a", true);
    modes.observe();
    expect(modes.get().focusGrid.columns.flat()).toEqual(["b", "c", "a"]);
    modes.removeFromGrid("c");
    modes.observe();
    expect(modes.get().focusGrid.columns.flat()).toEqual(["b", "a"]);
    setBusy(store, "c", false);
    modes.observe();
    setBusy(store, "c", true);
    modes.observe();
    expect(modes.get().focusGrid.columns.flat()).toEqual(["b", "a", "c"]);
    expect(JSON.parse(localStorage.getItem("orvex.focusGrid.v1")!).columns.flat()).toEqual(["b", "a", "c"]);
  });

  it("gives the project folder back on leaving, and removing the focused chat focuses the nearest of its project", () => {
    const { store, modes } = setup([chat("a", "/p", true), chat("b", "/q", true), chat("c", "/p", true)]);
    modes.observe();
    modes.toggleFocusMode();
    modes.focusGridChat("b");
    modes.observe();
    expect(store.get().projectCwd).toBe("/q");
    modes.focusGridChat("a");
    modes.removeFromGrid("a");
    expect(modes.focusedGridChat()).toBe("c");
    modes.toggleFocusMode();
    expect(modes.get().focus).toBe(false);
    expect(store.get().projectCwd).toBe("/p");
  });
});

describe("Zen mode", () => {
  it("starts with the focused chat, leaves back to the workspace, and a failed enter changes nothing", async () => {
    const { modes } = setup([chat("a", "/p"), chat("b", "/p", true)]);
    await modes.toggleZen();
    expect(modes.get()).toMatchObject({ zen: true, focus: true, zenGrid: { columns: [["a"]], overflow: [] } });
    expect(JSON.parse(localStorage.getItem("orvex.zenRestore.v1:main")!)).toEqual({ bounds: { x: 0, y: 0, width: 1200, height: 800 }, maximized: false });
    await modes.toggleZen();
    expect(modes.get()).toMatchObject({ zen: false, focus: false });
    expect(calls).toEqual(["zen_window_enter", "zen_window_exit"]);
    expect(localStorage.getItem("orvex.zenBounds.v1")).toBe(JSON.stringify({ x: 1200, y: 0, width: 400, height: 1000 }));

    enterFails = true;
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await modes.toggleZen();
    expect(errors).toHaveBeenCalledWith("Could not enter Zen mode:", "Could not move the window.");
    errors.mockRestore();
    expect(modes.get()).toMatchObject({ zen: false, focus: false });
  });

  it("entered from Focus and left, adds its chats to the Focus grid and stays in Focus; the focus toggle leaves both", async () => {
    const { modes } = setup([chat("a", "/p", true), chat("b", "/p")]);
    modes.observe();
    modes.toggleFocusMode();
    await modes.toggleZen();
    expect(modes.get().zenGrid.columns).toEqual([["a"]]);
    await modes.showInZen(1, "b");
    expect(modes.get().zenGrid.columns).toEqual([["a"], ["b"]]);
    await modes.toggleZen();
    expect(modes.get()).toMatchObject({ zen: false, focus: true });
    expect(modes.get().focusGrid.columns.flat()).toEqual(["a", "b"]);
    await modes.toggleZen();
    modes.toggleFocusMode();
    await vi.waitFor(() => expect(modes.get()).toMatchObject({ zen: false, focus: false }));
  });
});
