// The project delete question as a person meets it.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { setHomeDirectory } from "../../lib/paths";
import { askDeleteProject, DELETE_PROJECT_TEXT, DeleteProjectDialog } from "./DeleteProjectDialog";

afterEach(() => setHomeDirectory(null));

describe("DeleteProjectDialog", () => {
  it.each([
    [0, null],
    [1, "1 saved conversation will be removed."],
    [3, "3 saved conversations will be removed."],
  ])("%i saved conversations: %s", async (n, line) => {
    setHomeDirectory("/home/ada");
    render(<DeleteProjectDialog name="shop" path="/home/ada/code/shop" count={Promise.resolve(n)} onAnswer={() => undefined} />);
    await act(async () => undefined);
    expect(screen.getByRole("dialog", { name: "Delete shop" })).toBeTruthy();
    expect(screen.getByRole("heading").textContent).toBe("Delete “shop”?");
    expect(screen.getByText(DELETE_PROJECT_TEXT)).toBeTruthy();
    expect(document.querySelector("[data-delete-project-count]")?.textContent ?? null).toBe(line);
    expect(screen.getByText("~/code/shop")).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Cancel");
  });

  it("a failed count shows no line; Escape, the backdrop and Cancel cancel, Delete confirms", async () => {
    const failing = Promise.reject(new Error("locked"));
    const answers: boolean[] = [];
    render(<DeleteProjectDialog name="shop" path="/srv/shop" count={failing} onAnswer={(a) => answers.push(a)} />);
    await act(async () => undefined);
    expect(document.querySelector("[data-delete-project-count]")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.pointerDown(document.querySelector("[data-delete-project]")!);
    fireEvent.pointerDown(screen.getByRole("dialog"));
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.click(screen.getByText("Delete"));
    expect(answers).toEqual([false, false, false, true]);
  });

  it("the asked dialog leaves the page once answered", async () => {
    const answer = askDeleteProject("shop", "/srv/shop", Promise.resolve(2));
    await act(async () => undefined);
    expect(await screen.findByText("2 saved conversations will be removed.")).toBeTruthy();
    fireEvent.click(screen.getByText("Delete"));
    expect(await answer).toBe(true);
    expect(document.querySelector("[data-delete-project]")).toBeNull();
  });
});
