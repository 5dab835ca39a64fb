import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { ProjectImage, projectImagePath } from "./ProjectImage";

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0];
let bridge: FakeBridge;
beforeEach(() => {
  cleanup();
  bridge = new FakeBridge().install();
  URL.createObjectURL = vi.fn(() => "blob:project/1");
  bridge.handle("canonicalize_project_image_path", (args) => ({ root: "/w/app", path: (args as { path: string }).path }));
  bridge.handle("read_project_image_file", () => PNG);
});

describe("project images in chat", () => {
  it("resolves references against the project and keeps to it", () => {
    expect(projectImagePath("docs/a.png", "/w/app")).toBe("/w/app/docs/a.png");
    expect(projectImagePath("/w/app/a.png", "/w/app")).toBe("/w/app/a.png");
    expect(projectImagePath("/w/app-other/a.png", "/w/app")).toBeNull();
    expect(projectImagePath("/w/app/a.png", "remote://box/w/app")).toBeNull();
    expect(projectImagePath("/w/app/a.png", "  ")).toBeNull();
  });

  it("shows the image read through the core, else a fallback that opens the file", async () => {
    render(<ProjectImage source="/w/app/shot.png" cwd="/w/app" alt="shot" />);
    await act(() => flush());
    expect(document.querySelector("img")?.getAttribute("src")).toBe("blob:project/1");
    expect(bridge.commands("read_project_image_file")[0].args).toEqual({ path: "/w/app/shot.png", cwd: "/w/app" });

    // Outside the project nothing is read and only the alt text shows.
    cleanup();
    const open = vi.fn();
    render(<ProjectImage source="/elsewhere/x.png" cwd="/w/app" alt="x" onOpenFile={open} />);
    await act(() => flush());
    expect(screen.getByText("x").closest("[data-blocked-image-source]")).not.toBeNull();
    expect(screen.queryByText("Open file")).toBeNull();
    expect(bridge.commands("read_project_image_file")).toHaveLength(1);

    // A failed read inside the project shows the alt text with a button that opens the file.
    cleanup();
    bridge.handle("read_project_image_file", () => Promise.reject("No such file"));
    render(<ProjectImage source="/w/app/gone.png" cwd="/w/app" alt="gone" onOpenFile={open} />);
    await act(() => flush());
    fireEvent.click(screen.getByRole("button", { name: "Open gone" }));
    expect(open).toHaveBeenCalledWith("/w/app/gone.png");
  });
});
