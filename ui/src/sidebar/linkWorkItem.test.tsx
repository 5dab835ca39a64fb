import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { LinkedWorkItem } from "../workItems";
import { INVALID_LINK, LinkWorkItemDialog } from "./views/LinkWorkItemDialog";
import { sessionMenuEntries } from "./views/SessionSidebar";

afterEach(cleanup);

function dialog(initial: LinkedWorkItem | null = null) {
  const saved: (LinkedWorkItem | null)[] = [];
  let closed = 0;
  render(<LinkWorkItemDialog initial={initial} sessionTitle="Fix the parser" onSave={(i) => saved.push(i)} onClose={() => closed++} />);
  const field = screen.getByLabelText("Issue or pull request URL") as HTMLInputElement;
  const submit = (text: string) => {
    fireEvent.change(field, { target: { value: text } });
    fireEvent.submit(field.closest("form")!);
  };
  return { saved, closed: () => closed, field, submit };
}

describe("linking a chat to a GitHub issue or pull request", () => {
  it.each([
    "https://github.com/o/r/commit/0123abc",
    "https://github.com/o/r/discussions/5",
    "https://github.com/o/r/pull/7/files",
    "https://github.com/o/r/pull/0",
    "github.com/o/r/pull/7",
    "https://gitlab.com/o/r/pull/7",
  ])("refuses %s", (text) => {
    const d = dialog();
    d.submit(text);
    expect(screen.getByRole("alert").textContent).toBe(INVALID_LINK);
    expect(d.saved).toEqual([]);
    fireEvent.change(d.field, { target: { value: "x" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("saves the canonical address of a pull request or issue, and removes a link when editing", () => {
    const d = dialog();
    expect(screen.getByRole("heading").textContent).toBe("Link GitHub issue or PR");
    d.submit("  see https://GitHub.com/Octo/My.Repo/Pull/42?x=1  ");
    expect(d.saved).toEqual([{ kind: "pr", repo: "Octo/My.Repo", number: 42, url: "https://github.com/Octo/My.Repo/pull/42" }]);
    expect(d.closed()).toBe(1);
    cleanup();
    const edit = dialog({ kind: "issue", repo: "o/r", number: 3, url: "https://github.com/o/r/issues/3" });
    expect(screen.getByRole("heading").textContent).toBe("Edit GitHub link");
    expect(edit.field.value).toBe("https://github.com/o/r/issues/3");
    fireEvent.click(screen.getByRole("button", { name: "Remove link" }));
    expect(edit.saved).toEqual([null]);
  });

  it("the row menu offers the dialog for one chat when links can be saved", () => {
    const opened: string[] = [];
    const context = {
      sessions: [{ id: "s1", title: "A" }, { id: "s2", title: "B" }] as never,
      folders: [],
      actions: { linkWorkItem: () => undefined } as never,
      remote: false,
      pin: () => undefined,
      archive: () => undefined,
      deleteIds: () => undefined,
      rename: () => undefined,
      open: () => undefined,
      changeFolders: () => undefined,
      renameFolder: () => undefined,
      link: (id: string) => opened.push(id),
    };
    const entry = sessionMenuEntries(["s1"], context).find((e) => e.kind === "item" && e.label === "Link GitHub issue or PR…");
    expect(entry).toBeTruthy();
    if (entry?.kind === "item") entry.run?.();
    expect(opened).toEqual(["s1"]);
    expect(sessionMenuEntries(["s1", "s2"], context).some((e) => e.kind === "item" && e.label === "Link GitHub issue or PR…")).toBe(false);
  });
});
