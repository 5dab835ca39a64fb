import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import type { AttachmentScan, SavedAttachmentFile } from "../files";
import {
  dateBounds,
  deletedNotice,
  deleteWarning,
  displayName,
  filterByDate,
  formatBytes,
  groupFiles,
  parseDay,
  SavedFilesStore,
  viewFiles,
  withoutDeleted,
} from "./savedFiles";
import { SavedFilesPage } from "./SavedFilesPage";

const DAY = 24 * 3600 * 1000;
const file = (name: string, over: Partial<SavedAttachmentFile> = {}): SavedAttachmentFile => ({
  path: `/tmp/orvex-1/orvex-attachments/${name}`,
  name,
  size: 1000,
  modifiedMs: 1_700_000_000_000,
  store: "pasted",
  sessionIds: [],
  ...over,
});
const session = (id: string, updatedAt: number, over = {}) => ({ id, title: `Chat ${id}`, cwd: `/home/u/${id}-project`, harness: "claude", updatedAt, archived: false, ...over });
const scanOf = (files: SavedAttachmentFile[], sessions = [session("a", 10), session("b", 20)]): AttachmentScan => ({
  pastedRoot: "/tmp/orvex-1/orvex-attachments",
  interactiveRoot: "/data/interactive-attachments",
  files,
  sessions,
});

let bridge: FakeBridge;
beforeEach(() => {
  bridge = new FakeBridge().install();
});
afterEach(() => cleanup());

describe("saved files", () => {
  it("names, sizes and groups files, a shared file under its most recent chat", () => {
    expect(displayName(file("123-456-Screen-Shot.png"))).toBe("Screen-Shot.png");
    expect(displayName(file("123-456-"))).toBe("123-456-");
    expect(displayName(file("report.PDF", { store: "interactive" }))).toBe("Claude copy (.pdf)");
    expect(displayName(file("notes.", { store: "interactive" }))).toBe("Claude copy");
    expect([0, 1023, 1024, 2.5 * 1024 * 1024, 15 * 1024 * 1024, 5 * 1024 ** 4].map(formatBytes)).toEqual(["0 B", "1023 B", "1.0 KB", "2.5 MB", "15 MB", "5120 GB"]);

    const views = viewFiles(
      scanOf([
        file("1-1-shared.png", { sessionIds: ["a", "b"], modifiedMs: 3 }),
        file("1-2-only-a.png", { sessionIds: ["a"], modifiedMs: 5 }),
        file("copy.txt", { store: "interactive", sessionIds: ["gone"], modifiedMs: 9 }),
      ]),
    );
    const byChat = groupFiles(views, "chat");
    expect(byChat.map((g) => [g.title, g.files.map((f) => f.name)])).toEqual([
      ["Chat a", ["only-a.png"]],
      ["Chat b", ["shared.png"]],
      ["Not linked to a chat", ["Claude copy (.txt)"]],
    ]);
    expect(groupFiles(views, "project").map((g) => [g.title, g.subtitle])).toEqual([
      ["a-project", "~/a-project"],
      ["b-project", "~/b-project"],
      ["Not linked to a chat", "From deleted chats, unsent drafts and other places"],
    ]);
    expect(deleteWarning([views[0].file], 'from "Chat b"')).toBe(
      'Delete this file from "Chat b"?\nThese images disappear from the chats that show them.\n1 is also shown in another chat.\nThis cannot be undone.',
    );
  });

  it("filters by calendar days from today's midnight", () => {
    const now = new Date(2025, 5, 15, 14, 0);
    const midnight = new Date(2025, 5, 15).getTime();
    const at = (days: number) => new Date(2025, 5, 15 - days).getTime();
    const views = viewFiles(scanOf([file("29.png", { modifiedMs: at(29) }), file("30.png", { modifiedMs: at(30) }), file("today.png", { modifiedMs: midnight + 1 })]));
    const names = (preset: Parameters<typeof dateBounds>[0]["preset"], from = "", to = "") => filterByDate(views, { preset, from, to }, now).map((f) => f.file.name);
    expect(names("older-30")).toEqual(["30.png"]);
    expect(names("last-30")).toEqual(["29.png", "today.png"]);
    expect(names("today")).toEqual(["today.png"]);
    expect(names("custom", "2025-06-15", "2025-05-16")).toEqual(names("custom", "2025-05-16", "2025-06-15"));
    expect(parseDay("2025-02-30")).toBeNull();
    expect(dateBounds({ preset: "custom", from: "2025-02-30", to: "" }, now)).toEqual({});
  });

  it("deletes without scanning again and reports what went", async () => {
    const files = [file("1-1-a.png", { size: 1024 * 1024, sessionIds: ["a"] }), file("1-2-b.png", { size: 1024 * 1024 }), file("1-3-c.png", { size: 512 * 1024 }), file("1-4-d.png")];
    bridge.handle("attachment_storage_scan", () => scanOf(files));
    bridge.handle("attachment_storage_delete", (args) => {
      const paths = (args as { paths: string[] }).paths;
      return { deleted: paths.slice(0, 3), freedBytes: 2.5 * 1024 * 1024, failed: paths.slice(3).map((path) => ({ path, message: "File not found" })) };
    });
    const store = new SavedFilesStore();
    await store.refresh();
    const asked: string[] = [];
    await store.delete(files, "saved by Orvex (all of them)", async (message) => (asked.push(message), true));
    expect(asked[0].split("\n")[0]).toBe("Delete 4 files saved by Orvex (all of them)?");
    expect(bridge.commands("attachment_storage_scan")).toHaveLength(1);
    const state = store.get();
    expect(state.scan.status === "ready" && state.scan.scan.files.map((f) => f.name)).toEqual(["1-4-d.png"]);
    expect(state.scan.status === "ready" && state.scan.scan.sessions).toEqual([]);
    expect(state.notice).toEqual({ tone: "error", text: "Deleted 3 files, freed 2.5 MB. 1 file couldn't be deleted (in use or already gone)." });
    expect(deletedNotice(3, 2.5 * 1024 * 1024, 0)).toEqual({ tone: "info", text: "Deleted 3 files, freed 2.5 MB." });
    expect(withoutDeleted(scanOf(files), []).sessions.map((s) => s.id)).toEqual(["a"]);
  });

  it("shows 24 tiles of a bigger group until asked for all", async () => {
    const files = Array.from({ length: 25 }, (_, i) => file(`1-${i}-f${i}.txt`, { sessionIds: ["a"], modifiedMs: 1000 + i }));
    bridge.handle("attachment_storage_scan", () => scanOf(files));
    const host = { cwd: "", recents: [], sessions: [], onOpenSession: vi.fn(), onArchiveSession: vi.fn(), onDeleteSession: vi.fn(), onOpenWhatsNew: vi.fn() };
    render(<SavedFilesPage host={host} header={null} />);
    await act(() => flush());
    expect(document.querySelector("[data-saved-files-totals]")?.textContent).toBe("25 files · 24 KB (pasted 24 KB, Claude copies 0 B)");
    expect(document.querySelectorAll("[data-saved-file]")).toHaveLength(24);
    fireEvent.click(screen.getByText("Show all 25"));
    expect(document.querySelectorAll("[data-saved-file]")).toHaveLength(25);
    fireEvent.click(screen.getByText("Chat a"));
    expect(host.onOpenSession).toHaveBeenCalledWith("a");
  });

  it("starts a chat group's header with its agent tool's icon, for a known tool only", async () => {
    const files = [file("1-1-a.png", { sessionIds: ["a"] }), file("1-2-b.png", { sessionIds: ["b"] }), file("1-3-c.png")];
    bridge.handle("attachment_storage_scan", () => scanOf(files, [session("a", 10, { harness: "codex" }), session("b", 20, { harness: "made-up" })]));
    const host = { cwd: "", recents: [], sessions: [], onOpenSession: vi.fn(), onArchiveSession: vi.fn(), onDeleteSession: vi.fn(), onOpenWhatsNew: vi.fn() };
    render(<SavedFilesPage host={host} header={null} />);
    await act(() => flush());
    const heads = [...document.querySelectorAll(".saved-files-group-head")];
    const tools = heads.map((h) => h.firstElementChild?.getAttribute("data-saved-group-tool") ?? null);
    const titles = heads.map((h) => h.querySelector(".saved-files-group-title")?.textContent);
    expect(Object.fromEntries(titles.map((t, i) => [t, tools[i]]))).toEqual({ "Chat a": "codex", "Chat b": null, [titles.find((t) => !t?.startsWith("Chat"))!]: null });
    expect(document.querySelector("[data-saved-group-tool=codex]")?.getAttribute("title")).toBe("Codex");
  });
});
