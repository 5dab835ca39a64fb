import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { clickupClient, readTask } from "./client";
import { gatherTaskForAgent } from "./gather";
import { createClickupStore } from "./store";
import { FakeClickup } from "./testing/fakeClickup";
import { addFiles, NewTaskPanel, TaskPanel } from "./views/TaskPanel";

let core: FakeClickup;
const MB = 1_048_576;

beforeEach(() => {
  core = new FakeClickup().install();
  core.lists.set("9001", { id: "9001", name: "Sprint", statuses: [{ status: "to do", type: "open", color: "#888", orderindex: 0 }] });
  core.tasks = [{ id: "t1", name: "Ship it", listId: "9001", markdownDescription: "  Do the thing.  " }];
});

describe("gathering a task for an agent", () => {
  it("downloads the first ten attachments and names the rest", async () => {
    core.attachments.set("t1", [
      ...Array.from({ length: 12 }, (_, i) => ({ id: `a${i}`, title: `f${i}.txt`, url: `https://x/a${i}`, size: MB })),
      { id: "huge", title: "big.iso", url: "https://x/huge", size: 21 * MB },
    ]);
    core.brokenDownloads.add("a3");
    const { prompt, paths } = await gatherTaskForAgent(clickupClient, readTask((await clickupClient.task("t1")) as never));
    expect(core.calls("clickup_download_attachment").map((c) => c.args.attachmentId)).toEqual(Array.from({ length: 10 }, (_, i) => `a${i}`));
    expect(paths).toHaveLength(9);
    const lines = prompt.split("\n");
    expect(lines.slice(0, 3)).toEqual(["# Ship it", "", "Do the thing."]);
    expect(lines.filter((l) => l.startsWith("File: ["))).toEqual(["File: [f3.txt](https://x/a3)", "File: [f10.txt](https://x/a10)", "File: [f11.txt](https://x/a11)", "File: [big.iso](https://x/huge)"]);
    expect(lines.find((l) => l.startsWith("Attached files: "))).toBe(`Attached files: ${["f0", "f1", "f2", "f4", "f5", "f6", "f7", "f8", "f9"].map((n) => `${n}.txt`).join(", ")}`);
  });
});

describe("the panels", () => {
  it.each([
    ["a folder", { mimeType: "inode/directory", size: 0, path: "/d" }, "Folders can't be attached."],
    ["a 30 MB file", { mimeType: "video/mp4", size: 30_000_000, path: "/v.mp4" }, "Files must be 25 MB or smaller."],
    ["a file of exactly 25 MB", { mimeType: "video/mp4", size: 26_214_400, path: "/v.mp4" }, null],
  ])("adding %s", (_n, file, message) => {
    const result = addFiles([], [{ id: "x", name: "x", kind: "file", ...file } as never]);
    expect(result.message).toBe(message);
    expect(result.files).toHaveLength(message ? 0 : 1);
  });

  it("saves only a change, shows Saved, and keeps read-only lists unsaved", async () => {
    const store = createClickupStore();
    const task = await clickupClient.task("t1");
    const view = (readOnly: boolean) => (
      <TaskPanel store={store} task={task} listName="Sprint" meta={null} members={[]} readOnly={readOnly} saving={false} agents={[]} onHandOver={async () => undefined} onClose={() => undefined} />
    );
    const { rerender } = render(view(false));
    const save = screen.getByRole("button", { name: "Save changes" });
    expect(save).toHaveProperty("disabled", true);
    const name = screen.getByLabelText("Name");
    fireEvent.change(name, { target: { value: "Ship it now" } });
    expect(save).toHaveProperty("disabled", false);
    fireEvent.change(name, { target: { value: "Ship it" } });
    expect(save).toHaveProperty("disabled", true);
    fireEvent.change(name, { target: { value: "  " } });
    expect(save).toHaveProperty("disabled", true);
    fireEvent.change(name, { target: { value: "Ship it now" } });
    await act(async () => fireEvent.click(save));
    await waitFor(() => expect(screen.getByRole("status").textContent).toBe("Saved"));
    expect(core.calls("clickup_update_task")[0].args.input).toEqual({ name: "Ship it now" });
    rerender(view(true));
    expect(screen.getByText("You can view this list but not edit it.")).toBeTruthy();
    expect(screen.queryByLabelText("Write a comment")).toBeNull();
  });

  it("takes files dropped on the panel with their paths", async () => {
    core.bridge.handle("inspect_paths", (a) => (a.paths as string[]).map((path) => ({ path, name: path.split("/").pop(), isDir: false, size: 3 })));
    render(<NewTaskPanel store={createClickupStore()} lists={[{ id: "9001", name: "Sprint" }]} firstList="9001" onClose={() => undefined} />);
    await act(async () => core.bridge.emit("orvex://drag-drop", { type: "drop", paths: ["/home/me/notes.md"], x: 0, y: 0 }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Remove notes.md" })).toBeTruthy());
  });

  it("keeps ten files, reports the one that failed and retries it alone", async () => {
    const store = createClickupStore();
    const picked = Array.from({ length: 12 }, (_, i) => `/home/me/file${i}.txt`);
    core.bridge.handle("plugin:dialog|open", () => [...picked, "/home/me/folder", "/home/me/huge.iso"]);
    core.bridge.handle("inspect_paths", (a) =>
      (a.paths as string[]).map((path) => ({ path, name: path.split("/").pop(), isDir: path.endsWith("folder"), size: path.endsWith(".iso") ? 30_000_000 : 5 })),
    );
    render(<NewTaskPanel store={store} lists={[{ id: "9001", name: "Sprint" }]} firstList="9001" onClose={() => undefined} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Attach files" })));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Up to 10 files per task."));
    // Three of them stay: the rest removed.
    for (let i = 3; i < 10; i++) fireEvent.click(screen.getByRole("button", { name: `Remove file${i}.txt` }));
    core.failingUploads.add("file1.txt");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "With files" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create task" })));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Task created. 1 of 3 files didn't upload."));
    expect(core.calls("clickup_upload_attachment")).toHaveLength(3);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry failed" })));
    await waitFor(() => expect(core.calls("clickup_upload_attachment")).toHaveLength(4));
    expect(core.calls("clickup_upload_attachment")[3].args).toMatchObject({ name: "file1.txt", path: "/home/me/file1.txt", data: null, mime: "text/plain" });
  });

  it("dates are picked from a month of days, the due date not before the start, and cleared with \"Clear\"", async () => {
    const store = createClickupStore();
    render(<NewTaskPanel store={store} lists={[{ id: "9001", name: "Sprint" }]} firstList="9001" onClose={() => undefined} />);
    const picker = (label: string) => screen.getByRole("dialog", { name: label });
    const month = (label: string) => picker(label).querySelector(".clickup-date-head span")!.textContent!;
    // Steps the shown month until it is `target` ("January 2027").
    const showMonth = (label: string, target: string) => {
      for (let i = 0; i < 600 && month(label) !== target; i++)
        fireEvent.click(screen.getByRole("button", { name: Date.parse(`1 ${month(label)}`) < Date.parse(`1 ${target}`) ? "Later month" : "Earlier month" }));
      expect(month(label)).toBe(target);
    };
    const day = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

    fireEvent.click(screen.getByRole("button", { name: "Start date: No date" }));
    expect(picker("Start date").querySelector("input")).toBeNull();
    showMonth("Start date", "January 2027");
    // January 2027 begins on a Friday: four blanks before the 1st in a week from Monday.
    expect([...picker("Start date").querySelectorAll(".clickup-date-grid > *")].slice(7, 12).map((c) => c.textContent)).toEqual(["", "", "", "", "1"]);
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
    fireEvent.click(day("3 Jan 2027"));
    expect(screen.getByRole("button", { name: "Start date: 3 Jan 2027" })).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();

    // The due date's picker opens at the start's month; earlier days cannot be picked.
    fireEvent.click(screen.getByRole("button", { name: "Due date: No date" }));
    expect(month("Due date")).toBe("January 2027");
    expect(["1 Jan 2027", "2 Jan 2027", "3 Jan 2027", "4 Jan 2027"].map((n) => day(n).disabled)).toEqual([true, true, false, false]);
    fireEvent.click(screen.getByRole("button", { name: "Earlier month" }));
    expect(month("Due date")).toBe("December 2026");
    expect(day("31 Dec 2026").disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Later month" }));
    fireEvent.click(screen.getByRole("button", { name: "Later month" }));
    fireEvent.click(day("1 Feb 2027"));
    expect(screen.getByRole("button", { name: "Due date: 1 Feb 2027" })).toBeTruthy();

    // Reopened at its own month with its day pressed; "Clear" removes it.
    fireEvent.click(screen.getByRole("button", { name: "Due date: 1 Feb 2027" }));
    expect(month("Due date")).toBe("February 2027");
    expect(day("1 Feb 2027").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(screen.getByRole("button", { name: "Due date: No date" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a stored due date before the start date is flagged and keeps the task from saving", async () => {
    core.tasks = [{ id: "t2", name: "Backwards", listId: "9001", startDate: new Date(2027, 0, 10).getTime(), dueDate: new Date(2027, 0, 3).getTime() }];
    const task = await clickupClient.task("t2");
    render(<TaskPanel store={createClickupStore()} task={task} listName="Sprint" meta={null} members={[]} readOnly={false} saving={false} agents={[]} onHandOver={async () => undefined} onClose={() => undefined} />);
    expect(screen.getByRole("alert").textContent).toBe("Due date is before the start date.");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Forwards" } });
    expect(screen.getByRole("button", { name: "Save changes" })).toHaveProperty("disabled", true);
  });

  it("a status choice of more than seven entries can be searched", async () => {
    core.lists.set("9001", { id: "9001", name: "Sprint", statuses: Array.from({ length: 9 }, (_, i) => ({ status: `step ${i}`, type: "custom", color: "#888", orderindex: i })) });
    render(<NewTaskPanel store={createClickupStore()} lists={[{ id: "9001", name: "Sprint" }]} firstList="9001" onClose={() => undefined} />);
    const search = await screen.findByRole("searchbox", { name: "Search statuses" });
    fireEvent.change(search, { target: { value: "step 7" } });
    const options = () => [...search.closest("label")!.querySelector("select")!.options].map((o) => o.value);
    expect(options()).toEqual(["step 0", "step 7"]);
    expect(screen.queryByRole("searchbox", { name: "Search lists" })).toBeNull();
  });

  it("\"Continue in a session…\" turns the menu into the project's chats, with Back", async () => {
    const task = readTask((await clickupClient.task("t1")) as never);
    const handed: string[] = [];
    const agents = [{ id: "session", label: "New session" }];
    const { rerender } = render(<TaskPanel store={createClickupStore()} task={task} listName="Sprint" meta={null} members={[]} readOnly={false} saving={false} agents={agents} chatChoices={null} onHandOver={async (t) => void handed.push(t)} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Start session" }));
    const cont = screen.getByRole("menuitem", { name: "Continue in a session…" }) as HTMLButtonElement;
    expect(cont.disabled).toBe(true);
    expect(cont.title).toBe("Link a project in ClickUp setup first");
    rerender(<TaskPanel store={createClickupStore()} task={task} listName="Sprint" meta={null} members={[]} readOnly={false} saving={false} agents={agents} chatChoices={{ heading: "Continue in a chat in acme", chats: [{ id: "chat:c1", label: "Fix login" }] }} onHandOver={async (t) => void handed.push(t)} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("menuitem", { name: "Continue in a session…" }));
    expect(screen.getByRole("menu", { name: "Continue in a chat in acme" })).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: "‹ Back" }));
    expect(screen.getByRole("menuitem", { name: "New session" })).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: "Continue in a session…" }));
    await act(async () => fireEvent.click(screen.getByRole("menuitem", { name: "Fix login" })));
    expect(handed).toEqual(["chat:c1"]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("pasted files go up as data; closing the panel starts no further upload", async () => {
    const store = createClickupStore();
    const { unmount } = render(<NewTaskPanel store={store} lists={[{ id: "9001", name: "Sprint" }]} firstList="9001" onClose={() => undefined} />);
    const pasted = [new File(["one"], "one.txt", { type: "text/plain" }), new File(["two"], "two.txt", { type: "text/plain" }), new File([new Uint8Array(26_214_401)], "big.bin")];
    await act(async () => fireEvent.paste(screen.getByRole("complementary", { name: "New task" }), { clipboardData: { files: pasted, items: [] } }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Files must be 25 MB or smaller."));
    expect(screen.getByText(/one\.txt/)).toBeTruthy();
    let release: () => void = () => undefined;
    core.bridge.handle("clickup_upload_attachment", () => new Promise((r) => (release = () => r({ id: "att" }))));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Pasted" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create task" })));
    await waitFor(() => expect(core.calls("clickup_upload_attachment")).toHaveLength(1));
    expect(core.calls("clickup_upload_attachment")[0].args).toMatchObject({ name: "one.txt", path: null, data: btoa("one"), mime: "text/plain" });
    unmount();
    await act(async () => release());
    await act(async () => undefined);
    expect(core.calls("clickup_upload_attachment")).toHaveLength(1);
  });
});
