// The "Pull request details" dialog over the real helper path: the range
// context at the bridge, Claude's helper prompt answered by the test.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { registerHarnessAdapter } from "../harness/client";
import type { HarnessAdapter } from "../harness/types";
import { setHarnessAvailability } from "../harness/modelRegistry";
import { setGitInvoker } from "../harness/gitContext";
import { invoke } from "../bridge/core";
import { prefs } from "../lib/preferences";
import type { PullRequestContent } from "../git";
import { EDITED_NOT_APPLIED, PullRequestDetailsDialog } from "./views/PullRequestDetailsDialog";

let bridge: FakeBridge;
let reply: (text: string) => void = () => undefined;
const draft = { title: "Add login", body: "Add login\nmore", base: "main", head: "login-form" };
const settle = async () => {
  for (let i = 0; i < 6; i++) await act(flush);
};

beforeEach(() => {
  setGitInvoker(invoke as never);
  bridge = new FakeBridge().install();
  bridge.handle("git_range_context", () => ({ base: "main", head: "login-form", commitSummary: "Add login", diffSummary: "", diffPatch: "" }));
  prefs.aiHelper.save({ mode: "custom", primary: { provider: "claude" } } as never);
  setHarnessAvailability({ claude: true });
  registerHarnessAdapter({ id: "claude", runHelperPrompt: () => new Promise<string>((r) => (reply = r)) } as unknown as HarnessAdapter);
});
afterEach(cleanup);

function open(onCreate: (c: PullRequestContent) => Promise<void> = async () => undefined, pushed = false) {
  let closed = 0;
  render(<PullRequestDetailsDialog cwd="/p" draft={draft} error={"The helper failed.\nTry later."} pushed={pushed} onCreate={onCreate} onClose={() => closed++} />);
  return { closed: () => closed };
}

describe("the pull request details dialog", () => {
  it("limits the title to 256 characters, needs a title that is not blank, and sends it trimmed with the description as typed", async () => {
    const sent: PullRequestContent[] = [];
    const dialog = open(async (c) => void sent.push(c), true);
    expect(screen.getByText("Your branch was pushed to origin/login-form. No pull request was created.")).toBeTruthy();
    const title = screen.getByLabelText("Title") as HTMLInputElement;
    const create = screen.getByRole("button", { name: "Create pull request" }) as HTMLButtonElement;
    fireEvent.change(title, { target: { value: "x".repeat(257) } });
    expect(title.value).toHaveLength(256);
    fireEvent.change(title, { target: { value: "   " } });
    expect(create.disabled).toBe(true);
    fireEvent.change(title, { target: { value: "  Add the login form  " } });
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "  Body as typed\n" } });
    fireEvent.click(create);
    await settle();
    expect(sent).toEqual([{ title: "Add the login form", body: "  Body as typed\n", base: "main", head: "login-form" }]);
    expect(dialog.closed()).toBe(1);
  });

  it("a failed creation shows its message and keeps the fields", async () => {
    const dialog = open(async () => Promise.reject(new Error("Pull request title cannot be empty")));
    fireEvent.click(screen.getByRole("button", { name: "Create pull request" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Pull request title cannot be empty");
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Add login");
    expect(dialog.closed()).toBe(0);
  });

  it("Try again keeps fields edited meanwhile, and applies the new text to untouched ones", async () => {
    open();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    expect(screen.getByRole("button", { name: "Trying again…" })).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "my own words" } });
    reply('{"title": "Generated", "body": "Generated body"}');
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(EDITED_NOT_APPLIED);
    expect((screen.getByLabelText("Description") as HTMLTextAreaElement).value).toBe("my own words");

    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    reply('{"title": "Generated", "body": "Generated body"}');
    await settle();
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Generated");
    expect((screen.getByLabelText("Description") as HTMLTextAreaElement).value).toBe("Generated body");
    expect(screen.getByRole("alert").textContent).toBe("");
  });
});
