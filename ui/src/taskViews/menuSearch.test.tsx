import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { TasksView } from "./views/TasksView";
import { stubResizeObserver } from "../test/domStubs";

beforeAll(() => {
  stubResizeObserver();
  window.matchMedia ??= ((query: string) => ({ matches: false, media: query, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
});

const task = (id: string, projectCwd: string | null, tags: string[]) => ({ id, title: id, body: "", status: "todo", tags, projectCwd, focusDays: [], subtasks: [], createdAt: 1, updatedAt: 2 });

beforeEach(() => {
  const bridge = new FakeBridge().install();
  bridge.handle("tasks_list", () => [task("a", "/work/apps/web app", ["ui", "auth"]), task("b", "/work/site", ["release notes"]), task("c", null, [])]);
});
afterEach(() => {
  delete window.__ORVEX__;
  localStorage.clear();
});

async function openMenu(pill: RegExp) {
  render(<TasksView cwd="/work/site" recents={["/work/apps/web app", "/work/site"]} onClose={() => undefined} />);
  for (let i = 0; i < 4; i++) await act(async () => void (await flush()));
  fireEvent.click(screen.getAllByRole("button").find((b) => pill.test(b.textContent ?? ""))!);
  return screen.getByRole("menu");
}
const rows = (menu: HTMLElement) => within(menu).queryAllByRole("menuitem").map((m) => m.getAttribute("aria-label"));

describe("the Task Manager's searchable filter menus", () => {
  it.each([
    ["the project menu by name or path, a space typed into the field", /^Project/, "Search projects…", "web a", ["web app, 1"]],
    ["the project menu by path", /^Project/, "Search projects…", "/work/site", ["site, 1"]],
    ["the tag menu", /^Tag/, "Search tags…", "NOTES", ["#release-notes, 1"]],
    ["a query that matches nothing", /^Tag/, "Search tags…", "zzz", ["No matches"]],
  ])("%s", async (_name, pill, label, query, expected) => {
    const menu = await openMenu(pill);
    const field = within(menu).getByLabelText(label) as HTMLInputElement;
    // Keys typed in the field stay there: a space picks nothing.
    fireEvent.keyDown(field, { key: " " });
    expect(screen.getByRole("menu")).toBe(menu);
    fireEvent.change(field, { target: { value: query } });
    expect(rows(menu)).toEqual(expected);
    // A blank query shows every entry again.
    fireEvent.change(field, { target: { value: " " } });
    expect(rows(menu).length).toBeGreaterThan(expected.length);
  });

  it("the tag field reads Add tag filter…, and the status menu has no search field", async () => {
    const menu = await openMenu(/^Tag/);
    expect((within(menu).getByLabelText("Search tags…") as HTMLInputElement).placeholder).toBe("Add tag filter…");
    fireEvent.keyDown(menu, { key: "Escape" });
    fireEvent.click(screen.getAllByRole("button").find((b) => /^Status/.test(b.textContent ?? ""))!);
    expect(within(screen.getByRole("menu")).queryByRole("textbox")).toBeNull();
  });
});
