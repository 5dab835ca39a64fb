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
});
