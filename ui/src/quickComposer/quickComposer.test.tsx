import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { localDay, QUICK_COMPOSER_KIND_KEY } from "../tasks";
import type { QuickLaunch } from "../sessionManager";
import { QuickComposer } from "./QuickComposer";
import { ATTACHMENTS_UNSUPPORTED } from "./launch";
import { stubResizeObserver } from "../test/domStubs";

beforeAll(() => {
  stubResizeObserver();
});

let bridge: FakeBridge;
beforeEach(() => {
  bridge = new FakeBridge().install();
  bridge.handle("tasks_upsert", ({ task }) => ({ ...(task as object), createdAt: 1, updatedAt: 1 }));
});
afterEach(() => {
  delete window.__ORVEX__;
  localStorage.clear();
});

const prompt = () => screen.getByLabelText("Prompt") as HTMLTextAreaElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const launch = (over: Partial<QuickLaunch> = {}): QuickLaunch => ({ prompt: "Port the parser", cwd: "/work/app", harness: "claude", model: "claude:claude-sonnet-4-6", runtimeMode: "supervised", reveal: false, ...over });

describe("the card as the draft dialog's editor", () => {
  it("edits the given launch and hands drafts and starts to its host, never to the core", async () => {
    const saved: QuickLaunch[] = [];
    const started: [QuickLaunch, boolean][] = [];
    render(<QuickComposer initialLaunch={launch({ intent: "plan", runtimeMode: "full-access" as never })} submitLabel="Save changes" onSubmitLaunch={async (l) => void saved.push(l)} onStartLaunch={async (l, reveal) => void started.push([l, reveal])} onDismiss={() => undefined} />);
    expect(prompt().value).toBe("/plan Port the parser");
    expect(screen.queryByText("Take screenshot…")).toBeNull();
    expect(screen.queryByRole("radiogroup", { name: "Create" })).toBeNull();
    expect(screen.queryByTitle("Drag to move")).toBeNull();
    await act(async () => void fireEvent.click(button("Save changes")));
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ prompt: "Port the parser", intent: "plan", cwd: "/work/app", harness: "claude", draft: true, reveal: false });
    // A saved draft clears the field; the host closes the dialog.
    fireEvent.change(prompt(), { target: { value: "Write the notes" } });
    await act(async () => void fireEvent.keyDown(prompt(), { key: "Enter", ctrlKey: true }));
    expect(started).toEqual([[expect.objectContaining({ prompt: "Write the notes", reveal: true }), true]]);
    expect(started[0][0].draft).toBeUndefined();
    fireEvent.change(prompt(), { target: { value: "/draft Later" } });
    expect(screen.queryByRole("button", { name: "Start" })).toBeNull();
    await act(async () => void fireEvent.keyDown(prompt(), { key: "Enter" }));
    expect(saved[1]).toMatchObject({ prompt: "Later", draft: true, reveal: false });
    expect(bridge.calls.some((c) => c.name === "quick_composer_submit")).toBe(false);
  });

  it("the project button shows the project's mark and the model button the tool's mark", () => {
    render(<QuickComposer initialLaunch={launch()} onSubmitLaunch={async () => undefined} />);
    expect(screen.getByTitle(/^Project \(/).querySelector(".project-icon")).not.toBeNull();
    expect(screen.getByTitle(/^Model \(/).querySelector(".session-harness-mark")?.getAttribute("title")).toBe("Claude Code");
  });

  it("offers the prompt improver (✨) in the dialog only, with its block reason for a too-short prompt", () => {
    const { unmount } = render(<QuickComposer initialLaunch={launch({ prompt: "fix" })} onSubmitLaunch={async () => undefined} />);
    const improve = button("Improve prompt");
    expect(improve.disabled).toBe(true);
    expect(improve.title).toBe("Write a few more words first");
    fireEvent.change(prompt(), { target: { value: "Port the parser to the new streaming API and keep the old one" } });
    expect(button("Improve prompt").disabled).toBe(false);
    unmount();
    render(<QuickComposer />);
    expect(screen.queryByRole("button", { name: "Improve prompt" })).toBeNull();
  });

  it.each([
    ["a new worktree's base", { workspaceMode: "worktree" as const, worktreeBase: "release" }, { workspaceMode: "worktree", worktreeBase: "release" }, null],
    ["the existing worktree it runs in", { worktreeCwd: "/work/app-fix" }, { worktreeCwd: "/work/app-fix" }, null],
    ["a worktree removed since", { worktreeCwd: "/work/app-gone" }, null, "This worktree is no longer available. Select another working copy."],
  ])("an edited draft keeps its working copy: %s", async (_name, fields, kept, error) => {
    bridge.handle("git_worktrees", () => ({ worktrees: [{ path: "/work/app", isMain: true, branch: "main", head: "0a1b2c3d" }, { path: "/work/app-fix", isMain: false, branch: "fix", head: "4e5f6a7b" }] }));
    const saved: QuickLaunch[] = [];
    render(<QuickComposer initialLaunch={launch(fields)} onSubmitLaunch={async (l) => void saved.push(l)} />);
    await act(async () => void fireEvent.click(button("Save to Draft")));
    if (kept) expect(saved[0]).toMatchObject(kept);
    else expect(saved).toEqual([]);
    if (error) expect(screen.getByText(error)).toBeTruthy();
  });

  it("the header chooses the draft's working copy: a new worktree from a chosen base, an existing one, back to the checkout", async () => {
    bridge.handle("git_worktrees", () => ({ worktrees: [{ path: "/work/app", isMain: true, branch: "main", head: "0a1b2c3d" }, { path: "/work/app-fix", branch: "fix", head: "4e5f6a7b", isMain: false }, { path: "/work/app-gone", branch: "gone", head: "8c9d0e1f", missing: true }] }));
    bridge.handle("git_branches", () => ({ current: "main", detached: false, branches: [{ name: "main", current: true, remote: false }, { name: "release/1.0", current: false, remote: false }] }));
    const saved: QuickLaunch[] = [];
    render(<QuickComposer initialLaunch={launch()} onSubmitLaunch={async (l) => void saved.push(l)} />);
    const workspace = await screen.findByRole("button", { name: "Workspace: Current checkout" });
    // In the checkout the branch shows beside it.
    await screen.findByText("main", { selector: ".branch-button-label" });
    fireEvent.click(workspace);
    fireEvent.click(screen.getByText("New worktree"));
    expect(screen.queryByText("main", { selector: ".branch-button-label" })).toBeNull();
    fireEvent.click(await screen.findByRole("button", { name: /^From main/ }));
    fireEvent.click(screen.getByText("release/1.0"));
    await act(async () => void fireEvent.click(button("Save to Draft")));
    expect(saved[0]).toMatchObject({ workspaceMode: "worktree", worktreeBase: "release/1.0" });

    // An existing worktree: only those neither main nor missing are offered.
    fireEvent.change(prompt(), { target: { value: "In the fix" } });
    fireEvent.click(screen.getByRole("button", { name: /^Workspace: / }));
    fireEvent.click(screen.getByText("Existing worktree…"));
    const rows = [...document.querySelectorAll("[data-existing-worktree]")].map((r) => r.getAttribute("data-existing-worktree"));
    expect(rows).toEqual(["/work/app-fix"]);
    await act(async () => void fireEvent.click(document.querySelector("[data-existing-worktree]")!));
    await act(async () => void fireEvent.click(button("Save to Draft")));
    expect(saved[1]).toMatchObject({ worktreeCwd: "/work/app-fix" });
    expect(saved[1].workspaceMode).toBeUndefined();
  });

  it("without a start handler every submit is a draft and no Start button shows; a refusal stays in the footer with the text", async () => {
    const onSubmitLaunch = vi.fn(async () => {
      throw new Error("Request ID already belongs to a different Todo");
    });
    render(<QuickComposer initialLaunch={launch()} onSubmitLaunch={onSubmitLaunch} />);
    expect(screen.queryByRole("button", { name: "Start" })).toBeNull();
    await act(async () => void fireEvent.keyDown(prompt(), { key: "Enter", ctrlKey: true }));
    expect(onSubmitLaunch).toHaveBeenCalledWith(expect.objectContaining({ draft: true, reveal: false }));
    expect(screen.getByText("Request ID already belongs to a different Todo")).toBeTruthy();
    expect(prompt().value).toBe("Port the parser");
  });

  it('"fx" with attachments shows the warning and sends nothing', async () => {
    const onSubmitLaunch = vi.fn(async () => undefined);
    const attachments = [{ id: "a1", name: "shot.png", mimeType: "image/png", kind: "image" as const, size: 3, path: "/tmp/shot.png" }];
    render(<QuickComposer initialLaunch={launch({ harness: "fx", model: "fx:default", attachments })} onSubmitLaunch={onSubmitLaunch} onStartLaunch={onSubmitLaunch} />);
    expect(screen.getByText(ATTACHMENTS_UNSUPPORTED)).toBeTruthy();
    expect(button("Save to Draft").disabled).toBe(true);
    expect(button("Start").disabled).toBe(true);
    await act(async () => void fireEvent.keyDown(prompt(), { key: "Enter" }));
    expect(onSubmitLaunch).not.toHaveBeenCalled();
    // Removing the file lifts the block.
    fireEvent.click(button("Remove shot.png"));
    expect(screen.queryByText(ATTACHMENTS_UNSUPPORTED)).toBeNull();
    expect(button("Save to Draft").disabled).toBe(false);
  });
});

describe("where the work runs", () => {
  const workIn = () => screen.getByRole("button", { name: /^Work in / }) as HTMLButtonElement;
  const pick = (label: string) => {
    fireEvent.click(workIn());
    fireEvent.click(screen.getByText(label));
  };

  it('"Remote" sends remote control for Claude; the choice is bound to the harness and project and cleared after a send', async () => {
    const saved: QuickLaunch[] = [];
    render(<QuickComposer initialLaunch={launch()} onSubmitLaunch={async (l) => void saved.push(l)} />);
    expect(workIn().getAttribute("aria-label")).toBe("Work in This computer");
    fireEvent.click(workIn());
    expect(screen.getByText("Runs here; continue it from your phone")).toBeTruthy();
    expect(screen.getByText("Runs in the provider's cloud")).toBeTruthy();
    fireEvent.click(screen.getByText("Remote"));
    expect(workIn().getAttribute("aria-label")).toBe("Work in Remote");
    await act(async () => void fireEvent.click(button("Save to Draft")));
    expect(saved[0]).toMatchObject({ harness: "claude", remoteControl: true });
    // The override went with the send: the next one follows the stored preference (local).
    fireEvent.change(prompt(), { target: { value: "Again" } });
    await act(async () => void fireEvent.click(button("Save to Draft")));
    expect(saved[1]).toMatchObject({ remoteControl: false });
  });

  it("a draft that carries remote control starts local and remote; another harness drops the choice", async () => {
    const saved: QuickLaunch[] = [];
    render(<QuickComposer initialLaunch={launch({ harness: "codex", model: "codex:gpt-5", remoteControl: true })} onSubmitLaunch={async (l) => void saved.push(l)} />);
    // Codex has no remote control: only this computer and the cloud.
    fireEvent.click(workIn());
    expect(screen.queryByText("Remote")).toBeNull();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await act(async () => void fireEvent.click(button("Save to Draft")));
    expect(saved[0].remoteControl).toBeUndefined();
  });

  it("Cloud shows the controller's panel and note, renames Start, and a refused launch keeps the prompt with the reason in the footer", async () => {
    const started = vi.fn(async () => undefined);
    const saved: QuickLaunch[] = [];
    render(<QuickComposer initialLaunch={launch({ harness: "codex", model: "codex:gpt-5" })} onSubmitLaunch={async (l) => void saved.push(l)} onStartLaunch={started} />);
    pick("Cloud");
    expect(workIn().getAttribute("aria-label")).toBe("Work in Cloud");
    expect(document.querySelector("[data-cloud-launch-panel=codex]")).not.toBeNull();
    expect(screen.getByText("Save to Draft keeps a local Session Manager draft. Only Start launches a Cloud task.")).toBeTruthy();
    expect(button("Start cloud task")).toBeTruthy();
    expect(button("Save to Draft").title).toBe("Save this as a local Session Manager draft; it will not start a cloud task");
    await act(async () => void fireEvent.click(button("Start cloud task")));
    expect(started).not.toHaveBeenCalled();
    expect(screen.getAllByText("Enter your Codex cloud environment ID. Codex needs one to start a cloud task.").length).toBeGreaterThan(0);
    expect(prompt().value).toBe("Port the parser");
    // A draft is saved locally and the controller returns to local.
    await act(async () => void fireEvent.click(button("Save to Draft")));
    expect(saved).toHaveLength(1);
    expect(workIn().getAttribute("aria-label")).toBe("Work in This computer");
    expect(document.querySelector("[data-cloud-launch-panel]")).toBeNull();
  });

  it("off the project checkout the cloud refuses with its reason; the attach menu's toggle turns the cloud on and off", async () => {
    bridge.handle("git_worktrees", () => ({ worktrees: [{ path: "/work/app", isMain: true }, { path: "/work/app-fix" }] }));
    const started = vi.fn(async () => undefined);
    render(<QuickComposer initialLaunch={launch({ workspaceMode: "worktree", worktreeBase: "main" })} onSubmitLaunch={async () => undefined} onStartLaunch={started} />);
    fireEvent.click(button("Add files or choose a mode"));
    const toggle = screen.getByRole("menuitemcheckbox", { name: "Cloud session" });
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(toggle);
    expect(workIn().getAttribute("aria-label")).toBe("Work in Cloud");
    expect(screen.getByRole("status").textContent).toBe("Cloud tasks cannot use the selected local worktree. Switch to the project checkout to start Cloud.");
    await act(async () => void fireEvent.keyDown(prompt(), { key: "Enter" }));
    expect(started).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toBe("Cloud tasks cannot use the selected local worktree. Switch to the project checkout to start Cloud.");
    fireEvent.click(button("Add files or choose a mode"));
    fireEvent.click(screen.getByRole("menuitemcheckbox", { name: "Cloud session" }));
    expect(workIn().getAttribute("aria-label")).toBe("Work in This computer");
  });
});

describe("the card's task kind", () => {
  const upserts = () => bridge.calls.filter((c) => c.name === "tasks_upsert").map((c) => (c.args as { task: Record<string, unknown> }).task);

  it("saves the first non-blank line as the title and the rest as the body, with the form's fields", async () => {
    localStorage.setItem(QUICK_COMPOSER_KIND_KEY, "task");
    render(<QuickComposer />);
    expect(prompt().placeholder).toBe("Task title (Shift+Enter for a description)…");
    expect(prompt().disabled).toBe(false);
    expect(screen.getByText("New task")).toBeTruthy();
    const status = () => screen.getByRole("radiogroup", { name: "Status" });
    const radios = () => within(status()).getAllByRole("radio");
    const chosen = () => radios().find((r) => r.getAttribute("aria-checked") === "true")!;
    // Only the chosen status shows its label; the arrows move through them and wrap.
    expect(chosen().textContent).toBe("Todo");
    expect(radios().filter((r) => r.textContent).length).toBe(1);
    fireEvent.keyDown(chosen(), { key: "ArrowLeft" });
    expect(chosen().getAttribute("aria-label")).toBe("Completed");
    fireEvent.keyDown(chosen(), { key: "ArrowRight" });
    fireEvent.keyDown(chosen(), { key: "ArrowRight" });
    fireEvent.keyDown(chosen(), { key: "ArrowRight" });
    expect(chosen().textContent).toBe("Blocked");
    expect(status().contains(document.activeElement)).toBe(true);
    const focus = screen.getByRole("button", { name: "Focus" });
    expect(focus.title).toBe("Add to today's focus (change the day after)");
    fireEvent.click(focus);
    const day = screen.getByLabelText("Focus day") as HTMLInputElement;
    expect(day.value).toBe(localDay());
    expect(day.min).toBe(localDay());
    fireEvent.click(screen.getByRole("button", { name: "Remove focus day" }));
    expect(screen.queryByLabelText("Focus day")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Focus" }));
    const tags = screen.getByLabelText("Tags, separated by spaces or commas") as HTMLInputElement;
    expect(tags.placeholder).toBe("Tags");
    fireEvent.change(tags, { target: { value: "#ui, auth" } });
    fireEvent.change(prompt(), { target: { value: "\n## Plan\nstep one\nstep two" } });
    await act(async () => void fireEvent.keyDown(prompt(), { key: "Enter" }));
    await flush();
    expect(upserts()).toEqual([expect.objectContaining({ title: "Plan", body: "step one\nstep two", status: "blocked", tags: ["ui", "auth"], focusDate: localDay(), projectCwd: null })]);
    // Saved: the text, focus date and tags are cleared, the status kept.
    expect(prompt().value).toBe("");
    expect((screen.getByLabelText("Tags, separated by spaces or commas") as HTMLInputElement).value).toBe("");
    expect(screen.queryByLabelText("Focus day")).toBeNull();
    expect(screen.getByRole("button", { name: "Focus" })).toBeTruthy();
    expect(chosen().textContent).toBe("Blocked");
  });

  it("never opens the command search, offers Personal first in the project picker, and a blank text saves nothing", async () => {
    localStorage.setItem(QUICK_COMPOSER_KIND_KEY, "task");
    render(<QuickComposer />);
    fireEvent.change(prompt(), { target: { value: "/pl", selectionStart: 3 } });
    expect(screen.queryByRole("listbox", { name: "Commands" })).toBeNull();
    expect(button("Save task").disabled).toBe(false);
    fireEvent.change(prompt(), { target: { value: "  \n# \n" } });
    expect(button("Save task").disabled).toBe(true);
    await act(async () => void fireEvent.keyDown(prompt(), { key: "Enter" }));
    expect(upserts()).toEqual([]);
    fireEvent.click(screen.getByTitle(/^Project/));
    expect(screen.getByText("Not tied to a project")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Find a project"), { target: { value: "pers" } });
    expect(screen.getByText("Not tied to a project")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Find a project"), { target: { value: "zzz" } });
    expect(screen.queryByText("Not tied to a project")).toBeNull();
    expect(screen.getByText("No matches")).toBeTruthy();
  });

  it('"Create" switches kinds and stores the choice; an unknown stored value opens a session card', () => {
    localStorage.setItem(QUICK_COMPOSER_KIND_KEY, "later");
    render(<QuickComposer />);
    expect(screen.getByRole("radio", { name: "Session" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("radio", { name: "Task" }));
    expect(localStorage.getItem(QUICK_COMPOSER_KIND_KEY)).toBe("task");
    expect(screen.getByRole("button", { name: "Save task" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save to Draft" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Session" }));
    expect(localStorage.getItem(QUICK_COMPOSER_KIND_KEY)).toBe("session");
    expect(screen.getByRole("button", { name: "Save to Draft" })).toBeTruthy();
  });
});
