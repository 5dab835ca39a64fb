import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { invalidate, type ProjectSearchOptions, type ProjectSearchResult } from "../files";
import { mergeHits, recencyBonus, messagePreview, type Hit } from "./hits";
import { SearchView } from "./SearchView";
import { ProjectFileSearch } from "./ProjectFileSearch";
import { FileActionErrorToast } from "./FileActionErrorToast";
import { statusText, type FileSearchSnapshot } from "./fileSearchState";
import type { SearchServices } from "./searchViewState";

const NOW = 1_800_000_000_000;

interface Recorded {
  sessions: string[];
  projects: ProjectSearchOptions[];
  cancelledSessions: string[];
  cancelledProjects: string[];
}

function services(result: Partial<ProjectSearchResult> = {}, sessionHits: unknown[] = []): { services: SearchServices; seen: Recorded } {
  const seen: Recorded = { sessions: [], projects: [], cancelledSessions: [], cancelledProjects: [] };
  let n = 0;
  return {
    seen,
    services: {
      searchSessions: async ({ searchOwner }) => (seen.sessions.push(searchOwner), { hits: sessionHits, truncated: false }),
      cancelSessionSearch: async (owner) => void seen.cancelledSessions.push(owner),
      searchProject: async (options) => (seen.projects.push(options), { matches: [], truncated: false, ...result }),
      cancelProjectSearch: async (_cwd, id) => void seen.cancelledProjects.push(id),
      randomId: () => `id${++n}`,
      now: () => NOW,
    },
  };
}

const noop = () => {};
const baseProps = { open: true, projects: [], history: [], openSessions: [], onClose: noop, onOpenFile: noop, onOpenSession: noop, onOpenProject: noop };

beforeEach(() => {
  invalidate();
  const bridge = new FakeBridge().install();
  bridge.handle("list_project_files", (args) => [
    { name: "main.ts", path: `${args.cwd}/src/main.ts`, relative: "src/main.ts" },
    { name: "README.md", path: `${args.cwd}/README.md`, relative: "README.md" },
  ]);
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const type = (text: string) => fireEvent.change(screen.getByLabelText("Search"), { target: { value: text } });
const rows = () => [...document.querySelectorAll("[data-search-row]")].map((r) => `${r.getAttribute("data-kind")}:${r.textContent}`);

describe("search hits", () => {
  it("gives recency bonuses and previews", () => {
    expect(recencyBonus(NaN, NOW)).toBe(0);
    expect(recencyBonus(0, NOW)).toBe(0);
    expect(recencyBonus(NOW + 5, NOW)).toBe(24);
    expect(recencyBonus(NOW - 3.5 * 24 * 3600 * 1000, NOW)).toBe(12);
    expect(recencyBonus(NOW - 30 * 24 * 3600 * 1000, NOW)).toBe(0);
    expect(messagePreview(`${"a ".repeat(40)}needle${" b".repeat(40)}`, "NEEDLE")).toMatch(/^….{42}needle.{42}…$/);
    expect(messagePreview("short\n\n text", "zzz")).toBe("short text");
  });

  it("keeps a file hit and a content hit of the same file, and cuts kinds to the scope", () => {
    const hits: Hit[] = [
      { kind: "file", id: "file:/p/a.ts", path: "/p/a.ts", relative: "a.ts", name: "a.ts", score: 5, positions: [] },
      { kind: "content", id: "content:/p/a.ts:1:1", path: "/p/a.ts", relative: "a.ts", name: "a.ts", line: 1, column: 1, preview: "x" },
      ...Array.from({ length: 10 }, (_, i): Hit => ({ kind: "project", id: `project:/q${i}`, path: `/q${i}`, name: `q${i}`, score: i, positions: [] })),
    ];
    const all = mergeHits(hits, "All");
    expect(all.map((h) => h.kind)).toEqual(["file", "content", ...Array(6).fill("project")]);
    expect(all[2].id).toBe("project:/q9");
    expect(mergeHits(hits, "Conversations")).toEqual([]);
    expect(mergeHits(hits, "Projects")).toHaveLength(10);
  });
});

describe("SearchView", () => {
  it("shows the empty text for a blank query and starts one search pair 200 ms after the last keystroke", async () => {
    const { services: s, seen } = services();
    render(<SearchView {...baseProps} cwd="/p" services={s} />);
    expect(screen.getByText("Find files, conversations, messages, and projects.")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(500));
    expect(seen.sessions).toEqual([]);
    for (const text of ["m", "ma", "mai", "main"]) {
      type(text);
      await act(async () => vi.advanceTimersByTime(50));
    }
    expect(seen.projects).toEqual([]);
    await act(async () => vi.advanceTimersByTime(150));
    expect(seen.sessions).toEqual(["id1"]);
    expect(seen.projects).toEqual([{ cwd: "/p", query: "main", searchId: "id2" }]);
    expect(seen.cancelledSessions).toEqual([]);
    expect(rows()).toContain("file:main.tssrc/main.ts");
  });

  it("cancels a running pair when the scope changes, and runs no core search for Projects", async () => {
    const { services: s, seen } = services();
    s.searchProject = (options) => (seen.projects.push(options), new Promise(() => {}));
    render(<SearchView {...baseProps} cwd="/p" projects={[{ path: "/home/me/mainframe" }]} services={s} />);
    type("main");
    await act(async () => vi.advanceTimersByTime(200));
    expect(seen.projects).toHaveLength(1);
    fireEvent.click(screen.getByRole("tab", { name: "Projects" }));
    expect(seen.cancelledSessions).toEqual(["id1"]);
    expect(seen.cancelledProjects).toEqual(["id2"]);
    await act(async () => vi.advanceTimersByTime(400));
    expect(seen.projects).toHaveLength(1);
    expect(seen.sessions).toHaveLength(1);
    expect(rows()).toEqual(["project:mainframe~/mainframe"]);
  });

  it("gives no file rows and no content search for the home folder, and shows a truncated answer's note", async () => {
    const { services: s, seen } = services({
      matches: [{ path: "/p/src/main.ts", relative: "src/main.ts", line: 3, column: 5, preview: "let main = 1;  " }],
      truncated: true,
    });
    const view = render(<SearchView {...baseProps} cwd="~" services={s} />);
    type("main");
    await act(async () => vi.advanceTimersByTime(200));
    expect(seen.projects).toEqual([]);
    expect(rows().filter((r) => r.startsWith("file"))).toEqual([]);
    view.rerender(<SearchView {...baseProps} cwd="/p" services={s} />);
    await act(async () => vi.advanceTimersByTime(200));
    expect(screen.getByText("Results limited to the first matches")).toBeTruthy();
    expect(rows()).toContain("content:let main = 1;src/main.ts:3");
  });

  it("opens the active row with Enter and closes on Escape", async () => {
    const onOpenFile = vi.fn();
    const onClose = vi.fn();
    const { services: s } = services();
    render(<SearchView {...baseProps} cwd="/p" services={s} onOpenFile={onOpenFile} onClose={onClose} />);
    await act(async () => vi.advanceTimersByTime(10));
    type("readme");
    fireEvent.keyDown(screen.getByLabelText("Search"), { key: "Enter" });
    expect(onOpenFile).toHaveBeenCalledWith("/p/README.md", undefined, { exact: true });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe("ProjectFileSearch", () => {
  const snapshot = (over: Partial<FileSearchSnapshot>): FileSearchSnapshot => ({
    query: "x", caseSensitive: false, wholeWord: false, regex: false, include: "", exclude: "", matches: [], truncated: false, error: null, running: false, ...over,
  });
  const match = (path: string, line: number) => ({ path, relative: path.slice(3), line, column: 1, preview: "x" });

  it("counts results and files", () => {
    expect(statusText(snapshot({ matches: [match("/p/a", 1), match("/p/a", 2), match("/p/b", 1)], truncated: true }))).toBe("3 results in 2 files (limited)");
    expect(statusText(snapshot({ matches: [match("/p/a", 1)] }))).toBe("1 result in 1 file");
    expect(statusText(snapshot({}))).toBe("No results");
    expect(statusText(snapshot({ query: "  " }))).toBe("Type to search across the project");
  });

  it("shows the no-folder text, searches with trimmed options and lists unmarked matches of an invalid pattern", async () => {
    const search = vi.fn(async (_o: ProjectSearchOptions) => ({ matches: [{ path: "/p/a.ts", relative: "a.ts", line: 2, column: 1, preview: "a (b" }], truncated: false }));
    const view = render(<ProjectFileSearch cwd="~" onOpenFile={noop} onClose={noop} search={search} />);
    expect(screen.getByText("No project folder")).toBeTruthy();
    view.rerender(<ProjectFileSearch cwd="/p" onOpenFile={noop} onClose={noop} search={search} />);
    expect(screen.getByText("Type to search across the project")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Use regular expression"));
    fireEvent.change(screen.getByLabelText("files to include"), { target: { value: " src " } });
    fireEvent.change(screen.getByLabelText("Search"), { target: { value: " (b " } });
    expect((screen.getByLabelText("Search") as HTMLInputElement).value).toBe(" (b ");
    await act(async () => vi.advanceTimersByTime(200));
    expect(search).toHaveBeenCalledTimes(1);
    expect(search.mock.calls[0][0]).toEqual({ cwd: "/p", query: "(b", searchId: expect.any(String), caseSensitive: false, wholeWord: false, regex: true, include: "src" });
    expect(screen.getByText("1 result in 1 file")).toBeTruthy();
    expect(document.querySelector(".file-search-preview")?.textContent).toBe("a (b");
    expect(document.querySelector(".file-search-preview mark")).toBeNull();
  });
});

describe("FileActionErrorToast", () => {
  it("shows the message and dismisses", () => {
    const onDismiss = vi.fn();
    render(<FileActionErrorToast message="/p/a.txt: Permission denied (os error 13)" onDismiss={onDismiss} />);
    expect(screen.getByRole("alert").textContent).toContain("Permission denied");
    fireEvent.click(screen.getByLabelText("Dismiss file action error"));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});
